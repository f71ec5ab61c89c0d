// Every reader of outside XML against deep, large, truncated and binary input:
// it never crashes, refuses what is past its limits with the reader's usual
// empty result and a message naming the file, and reads what is within them.
#include "localisation/language_catalogue.h"
#include "storage/config_file.h"
#include "storage/history_file.h"
#include "storage/preferences_file.h"
#include "tests/faults/log_capture.h"
#include "tests/support/test_env.h"
#include "storage/xml_text.h"
#include "upload/upload_barcodes.h"
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <wx/file.h>

namespace {

struct Reader
{
    const char* name;
    size_t limit;             // bytes the reader accepts
    const char* before;       // a document holding the value "known", up to where extra input goes
    const char* after;        // and its end
    bool file;                // reads a file (and so names it in its messages)
    // Reads path (or the bytes, for the reply); true when "known" came through.
    std::function<bool(const wxString& path, const std::string& bytes)> readsKnown;
};

void PrintTo(const Reader& reader, std::ostream* out) { *out << reader.name; }

const Reader kReaders[] = {
    {"config", 1024 * 1024, "<c><URLS><u type='Webservice' link='known'/></URLS>", "</c>", true,
     [](const wxString& path, const std::string&) {
         ServiceConfig service;
         ReadConfigFrom(path, service);
         return service.webserviceUrl == "known";
     }},
    {"preferences", 1024 * 1024, "<Preferences><Username>known</Username>", "</Preferences>", true,
     [](const wxString&, const std::string&) {
         UserPreferences prefs;
         ReadPreferences(prefs);
         return prefs.username == "known";
     }},
    {"catalogue", 4 * 1024 * 1024, "<L><Language><Name>known</Name></Language>", "</L>", true,
     [](const wxString& path, const std::string&) {
         LanguageList list;
         return LoadLanguagesFrom(path, list) == 0 && !list.empty() && list[0].Name == "known";
     }},
    {"history", 64 * 1024 * 1024, "<Barcodes><Barcode time='' data='known'/>", "</Barcodes>", true,
     [](const wxString& path, const std::string&) {
         UserPreferences prefs;
         prefs.lastOrder = path;
         BarcodeList records;
         return ReadLastOrder(prefs, records) == 0 && !records.empty() && records[0].data == "known";
     }},
    {"reply", 1024 * 1024, "<r><redirecturl>known</redirecturl>", "</r>", false,
     [](const wxString&, const std::string& bytes) {
         wxString target = "preset";
         const bool read = ReadRedirectTarget(bytes, target);
         EXPECT_TRUE(read || target == "preset") << "a refused reply leaves the page alone";
         return read && target == "known";
     }},
};

std::string Nested(int levels)
{
    std::string xml;
    for (int i = 0; i < levels; ++i)
        xml += "<a>";
    for (int i = 0; i < levels; ++i)
        xml += "</a>";
    return xml;
}

std::string Document(const Reader& r, const std::string& extra) { return r.before + extra + r.after; }

/// A document of exactly `size` bytes: the known value, then one long text.
std::string OfSize(const Reader& r, size_t size)
{
    const size_t frame = Document(r, "<x></x>").size();
    return Document(r, "<x>" + std::string(size - frame, 'v') + "</x>");
}

struct Input
{
    const char* name;
    std::function<std::string(const Reader&)> make;
    bool read;             // within the limits: the value comes through
    const char* message;   // for a refused file: a part of the message besides its name
};

const Input kInputs[] = {
    {"nested_to_the_limit", [](const Reader& r) { return Document(r, Nested(15)); }, true, nullptr},
    {"nested_past_the_limit", [](const Reader& r) { return Document(r, Nested(16)); }, false, "16 levels"},
    // once crashed the readers: 200 000 unclosed levels, under even the reply's 1 MiB
    {"deep_200000_levels",
     [](const Reader& r) {
         std::string open;
         for (int i = 0; i < 200000; ++i)
             open += "<a>";
         return Document(r, open);
     },
     false, "16 levels"},
    {"as_long_as_the_limit", [](const Reader& r) { return OfSize(r, r.limit); }, true, nullptr},
    {"one_byte_past_the_limit", [](const Reader& r) { return OfSize(r, r.limit + 1); }, false, "longer than"},
    {"huge_value", [](const Reader& r) { return OfSize(r, std::max<size_t>(50u << 20, r.limit + (1u << 20))); },
     false, "longer than"},
    {"truncated",
     [](const Reader& r) {
         const std::string whole = Document(r, "<x>tail</x>");
         return whole.substr(0, whole.size() - 6);
     },
     false, "line 1"},
    {"binary",
     [](const Reader&) {
         std::mt19937 random(13);  // fixed: a failure repeats
         std::string bytes(4096, '\0');
         for (char& c : bytes)
             c = static_cast<char>(random());
         return "\x89PNG\r\n\x1a\n" + bytes;
     },
     false, "line "},
    {"entities_expanding_to_gigabytes",
     [](const Reader& r) {
         std::string dtd = "<!DOCTYPE d [<!ENTITY e0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
         for (int i = 1; i < 10; ++i) {
             dtd += "<!ENTITY e" + std::to_string(i) + " '";
             for (int j = 0; j < 10; ++j)
                 dtd += "&e" + std::to_string(i - 1) + ";";
             dtd += "'>";
         }
         return dtd + "]>" + Document(r, "<x t='&e9;'>&e9;</x>");
     },
     false, "line 1"},
};

class HostileInput : public ::testing::TestWithParam<std::tuple<Reader, Input>>
{
};

TEST_P(HostileInput, IsReadWithinTheLimitsAndRefusedPastThem)
{
    const Reader& reader = std::get<0>(GetParam());
    const Input& input = std::get<1>(GetParam());
    IsolateUserData();
    const wxString path = std::string(reader.name) == "preferences" ? PreferencesFilePath()
                                                                     : MakeTempFolder(reader.name) + "/input.xml";
    const std::string bytes = input.make(reader);
    if (reader.file)
        WriteFileBytes(path, bytes);

    LogCapture log;
    EXPECT_EQ(reader.readsKnown(path, bytes), input.read);
    if (reader.file && !input.read) {
        EXPECT_NE(log.text.Find(path), wxNOT_FOUND) << log.text;
        EXPECT_NE(log.text.Find(input.message), wxNOT_FOUND) << log.text;
    }
    if (reader.file && input.read)
        EXPECT_TRUE(log.text.empty()) << log.text;
}

INSTANTIATE_TEST_SUITE_P(Readers, HostileInput, ::testing::Combine(::testing::ValuesIn(kReaders),
                                                                   ::testing::ValuesIn(kInputs)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class FarPastTheLimit : public ::testing::TestWithParam<Reader>
{
};

// The outcome alone cannot tell a reader that stops at its limit from one that
// reads the whole file first; the bytes it consumed can.
TEST_P(FarPastTheLimit, IsReadNoFurtherThanTheLimit)
{
    const Reader& reader = GetParam();
    IsolateUserData();
    const wxString path = std::string(reader.name) == "preferences" ? PreferencesFilePath()
                                                                     : MakeTempFolder(reader.name) + "/input.xml";
    WriteSparseFile(path, reader.before, 2 * static_cast<uint64_t>(reader.limit) + (1u << 20));

    LogCapture log;
    const uint64_t before = BytesReadSoFar();
    EXPECT_FALSE(reader.readsKnown(path, std::string()));
    const uint64_t consumed = BytesReadSoFar() - before;
    EXPECT_LE(consumed, reader.limit + 64 * 1024);
    EXPECT_NE(log.text.Find("longer than"), wxNOT_FOUND) << log.text;
}

std::vector<Reader> FileReaders()
{
    std::vector<Reader> readers;
    for (const Reader& reader : kReaders)
        if (reader.file)
            readers.push_back(reader);
    return readers;
}

INSTANTIATE_TEST_SUITE_P(FileReaders, FarPastTheLimit, ::testing::ValuesIn(FileReaders()),
                         [](const auto& info) { return std::string(info.param.name); });

// A source with no size (a pipe, a device, a file still growing): the shared
// read stops one byte past the limit however much more the source offers.
TEST(BoundedRead, StopsOneBytePastTheLimitOfAnEndlessSource)
{
    const size_t limit = 1024 * 1024;
    const wxString fifo = MakeTempFolder("endless") + "/source";
    ASSERT_EQ(mkfifo(fifo.fn_str(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN);  // a write after the reader closed fails instead
    const size_t offered = 16 * limit;  // endless to a correct reader; one that reads it all still ends
    std::atomic<size_t> written{0};
    std::thread source([&] {
        const int fd = open(fifo.fn_str(), O_WRONLY);
        const std::string chunk(64 * 1024, 'v');
        while (fd >= 0 && written < offered) {
            const ssize_t n = write(fd, chunk.data(), chunk.size());
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        close(fd);
    });
    std::string bytes;
    bool read;
    {
        wxLogNull quiet;  // a pipe has no length to ask for
        wxFile in(fifo);
        read = ReadUpTo(in, limit, bytes);
    }
    source.join();
    EXPECT_TRUE(read);
    EXPECT_EQ(bytes.size(), limit + 1);
    // what the pipe holds and the write under way were taken from the source, not read
    EXPECT_LE(written.load(), limit + 1 + 4 * 64 * 1024);
}

}  // namespace
