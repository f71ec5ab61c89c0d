// Every reader of outside XML against deep, large, truncated and binary input:
// it never crashes, refuses what is past its limits with the reader's usual
// empty result and a message naming the file, and reads what is within them.
#include "localisation/language_catalogue.h"
#include "storage/config_file.h"
#include "storage/history_file.h"
#include "storage/preferences_file.h"
#include "tests/faults/log_capture.h"
#include "tests/support/test_env.h"
#include "upload/upload_barcodes.h"
#include <functional>
#include <gtest/gtest.h>
#include <random>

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

}  // namespace
