/*
 * Runs the program's readers on fuzzer bytes and checks rules that must hold for whatever comes
 * out, often by writing the result, reading it back and comparing. A feed returns true when its
 * rules hold or the input leaves nothing to check, and false through Report, on which the fuzzer
 * entry aborts. Feeds for file readers go through WriteScratch into one temporary folder per
 * process; the redirect, request body and scanner feeds stay in memory. UseScratchUserData has to
 * run before the first feed, since preferences are read and written at the program's own path.
 * Scratch files and a few statics carry over from one input to the next, so feeds must not run in
 * parallel within a process.
 */
#include "fuzz/reader_feeds.h"
#include "localisation/language_catalogue.h"
#include "scanner/read_barcodes.h"
#include "storage/config_file.h"
#include "storage/history_file.h"
#include "storage/password_protection.h"
#include "storage/preferences_file.h"
#include "storage/xml_text.h"
#include "upload/upload_barcodes.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace {

// Makes the folder on the first call and gives the same path from then on. A failure aborts,
// because no file feed could work without it.
const wxString& ScratchFolder()
{
    static wxString folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/korvel-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder = wxString::FromUTF8(pattern);
        // A function-local static, so its destructor removes the folder at normal process exit.
        // std::abort runs no destructors: after a broken invariant the folder and the files that
        // led to it stay on disk. The error_code overload keeps a failed removal from throwing out
        // of the destructor.
        static struct Remove {
            std::string path;
            ~Remove() { std::error_code ignored; std::filesystem::remove_all(path, ignored); }
        } remove{pattern};
    }
    return folder;
}

// Replaces the file's content and returns the path, so that a call can stand directly as a
// reader's argument. Missing parent folders are created, open to the owner only.
wxString WriteScratch(const wxString& path, const uint8_t* data, size_t size)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    FILE* out = std::fopen(path.fn_str(), "wb");
    // The result of fclose counts too, because buffered bytes may reach the disk only there. An
    // empty input passes: fwrite returns 0, which equals size, and the reader gets an empty file.
    if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) {
        std::perror("scratch file");
        std::abort();
    }
    return path;
}

// Returns false so that a feed can report and leave in one statement.
bool Report(const char* broken)
{
    std::fprintf(stderr, "invariant broken: %s\n", broken);
    return false;
}

std::string Utf8(const wxString& text)
{
    // Takes the length from the buffer instead of searching for a terminator, so zero bytes inside
    // the text are kept.
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

bool SameService(const ServiceConfig& a, const ServiceConfig& b)
{
    return a.webserviceUrl == b.webserviceUrl && a.registerUrl == b.registerUrl &&
           a.lostPasswordUrl == b.lostPasswordUrl && a.redirectUrl == b.redirectUrl && a.deviceClean == b.deviceClean;
}

/// Reads a fuzzed config.xml, writes what was read as a config of its own and
/// reads that back: every field must come through unchanged.
bool FeedConfigFile(const uint8_t* data, size_t size)
{
    ServiceConfig service;
    // Malformed input is no finding here. Whatever the fields hold after this read, defaults
    // included, is what has to survive the second one.
    ReadConfigFrom(WriteScratch(ScratchFolder() + "/config.xml", data, size), service);

    std::string xml = "<c><URLS>";
    const std::pair<const char*, const wxString*> roles[] = {{"Webservice", &service.webserviceUrl},
                                                             {"Register", &service.registerUrl},
                                                             {"Password", &service.lostPasswordUrl},
                                                             {"Redirect", &service.redirectUrl}};
    for (const auto& role : roles) {
        xml += std::string("<u type=\"") + role.first + "\" link=\"";
        AppendEscapedAttribute(xml, Utf8(*role.second));
        xml += "\"/>";
    }
    // The CDATA branch takes only blanks, tabs and line ends, so its closing "]]>" cannot occur in
    // the value. Any other value, such as " 1", is escaped as ordinary text.
    xml += "</URLS><DEVICE><Clean>";
    // text made only of white space is no text in XML; CDATA keeps it
    if (!service.deviceClean.empty() && service.deviceClean.find_first_not_of(" \t\r\n") == wxString::npos)
        xml += "<![CDATA[" + Utf8(service.deviceClean) + "]]>";
    else
        AppendEscapedText(xml, Utf8(service.deviceClean));
    xml += "</Clean></DEVICE></c>";
    ServiceConfig back;
    // Read into a fresh ServiceConfig, so a field the reader fails to find shows up as a
    // difference instead of keeping its first value.
    ReadConfigFrom(WriteScratch(ScratchFolder() + "/config-again.xml", reinterpret_cast<const uint8_t*>(xml.data()),
                                xml.size()),
                   back);
    if (!SameService(service, back))
        return Report("what the config reader gives survives a write and a read");
    return true;
}

// Moves on by one character after each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool FeedLanguageCatalogue(const uint8_t* data, size_t size)
{
    LanguageList languages;
    const int result = LoadLanguagesFrom(WriteScratch(ScratchFolder() + "/languages.xml", data, size), languages);
    if (result != 0 && result != -1)
        return Report("LoadLanguagesFrom returns 0 or -1");
    if (result == -1 && !languages.empty())
        return Report("a catalogue that could not be read adds no language");
    // entities may write elements too, so count the tags only without a DTD
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The count is an upper bound, since "<Language" also matches the start of "<Languages".
    // "<Languages><Language/></Languages>" counts 2 and so allows two entries where one is
    // expected, which loosens the check but raises no false report.
    if (input.find("<!") == std::string::npos && languages.size() > Occurrences(input, "<Language"))
        return Report("at most one entry per Language element");
    for (const LanguageEntry& entry : languages) {
        if (entry.Name.empty())
            return Report("every language has a name");
        if (entry.AccountStaticText.Contains("~") || entry.OrderStaticText.Contains("~"))
            return Report("\"~\" in the explanatory texts becomes a line break");
    }
    return true;
}

/// A real protected value in the input wherever the fuzzer put the marker, so
/// the reader's unprotecting path is reached, not only its fallback.
std::string WithProtectedValues(std::string input)
{
    static const std::string marker = "@PROTECTED@";
    // Made on the first call and reused, so every marker in this process is replaced by the same
    // value.
    static const std::string value = Utf8(ProtectPassword("fuzzed secret"));
    // Searches from the front again after each replacement. This ends only because the value does
    // not itself contain the marker.
    for (size_t at; (at = input.find(marker)) != std::string::npos;)
        input.replace(at, marker.size(), value);
    return input;
}

/// Reads a fuzzed preferences file, saves what was read and reads it back:
/// all five fields must come through unchanged.
bool FeedPreferencesFile(const uint8_t* data, size_t size)
{
    const std::string input = WithProtectedValues(std::string(reinterpret_cast<const char*>(data), size));
    wxRemoveFile(PreferencesFilePath());
    WriteScratch(PreferencesFilePath(), reinterpret_cast<const uint8_t*>(input.data()), input.size());
    UserPreferences prefs;
    ReadPreferences(prefs);
    if (!WritePreferences(prefs))
        return Report("what was read can be saved");
    // an unreadable input was kept aside by the save: not needed here
    wxArrayString aside;
    // Without this, each unreadable input would leave one more file behind. wxDIR_FILES alone
    // keeps the search out of subfolders.
    wxDir::GetAllFiles(wxFileName(PreferencesFilePath()).GetPath(), &aside, "preferences.unreadable-*", wxDIR_FILES);
    for (const wxString& file : aside)
        wxRemoveFile(file);

    UserPreferences back;
    ReadPreferences(back);
    // text made only of white space is no text in XML: such a value reads back empty
    const auto stored = [](const wxString& value) {
        // Only a value made up entirely of white space becomes empty; " 1" is expected back with
        // its blank.
        return value.find_first_not_of(" \t\r\n") == wxString::npos ? wxString() : value;
    };
    // The password is compared as it is, without stored, so even one made only of white space must
    // come back exactly.
    if (back.username != stored(prefs.username) || back.password != prefs.password ||
        back.language != stored(prefs.language) || back.port != stored(prefs.port) ||
        back.lastOrder != stored(prefs.lastOrder))
        return Report("what the preferences reader gives survives a save and a read");
    return true;
}

/// Reads a fuzzed history file, then writes what it read as a history of its
/// own and reads that back: the barcode bytes must survive exactly.
bool FeedHistoryFile(const uint8_t* data, size_t size)
{
    UserPreferences fuzzed;
    fuzzed.lastOrder = WriteScratch(ScratchFolder() + "/last-order.xml", data, size);
    BarcodeList records;
    const int result = ReadLastOrder(fuzzed, records);
    if (result == -1 && !records.empty())
        return Report("a history that could not be read gives no records");
    for (const BarcodeRecord& record : records)
        if (!record.time.empty())
            return Report("records read back have no time");
    if (records.empty())
        return true;

    // Static, so lastOrder still names the file written for the previous input. It is empty on the
    // first call, when there is nothing to remove.
    static UserPreferences own;  // lastOrder stays put, so preferences are written once only
    if (!own.lastOrder.empty())
        wxRemoveFile(own.lastOrder);  // else every write keeps the previous one beside it
    // A fixed date keeps the outcome independent of the clock.
    const wxDateTime day(5, wxDateTime::Mar, 2013, 10, 0, 0);
    if (!WriteHistoryAt(own, records, day))
        return Report("a history of records read from a history can be written");
    BarcodeList back;
    // The equal sizes checked here are what make records[i] valid in the loop below.
    if (ReadLastOrder(own, back) != 0 || back.size() != records.size())
        return Report("the written history reads back whole");
    for (size_t i = 0; i < back.size(); ++i)
        if (back[i].data != records[i].data)
            return Report("barcode bytes survive a write and a read");
    return true;
}

bool FeedRedirectReply(const uint8_t* data, size_t size)
{
    const wxString preset = "https://shop.example/preset";
    wxString target = preset;
    // Only a false result is checked. The preset is a value the reply would hardly contain by
    // chance, so a changed target can be told from an untouched one.
    if (!ReadRedirectTarget(std::string(reinterpret_cast<const char*>(data), size), target) && target != preset)
        return Report("a reply that is not XML leaves the target alone");
    return true;
}

// Only ever clears ok and never sets it, so the caller starts it at true and one flag can cover
// many calls.
std::string FormDecode(const std::string& text, bool& ok)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+')
            out += ' ';
        else if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // "%41" becomes the single byte 0x41, "A"; skipping two more characters moves past the
            // digits. A "%" without two hex digits after it, as in "%4" at the end, does not get
            // here and clears ok.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("*-._", c))
            out += c;
        else
            ok = false;  // a byte that must have been encoded
    }
    return out;
}

std::string Utf8Of(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

/// Login, password and barcodes separated by zero bytes; the body must split
/// back into exactly those fields.
bool FeedRequestBody(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    bool ok = true;
    if (FormDecode(FormEncode(input), ok) != input || !ok)
        return Report("form encoding is reversible and uses only safe characters");

    std::vector<std::string> parts;
    size_t start = 0;
    // A zero byte ends a part, so "a", 0, "b", 0, "c" gives login "a", password "b" and one
    // barcode "c". The rest after the last zero byte is always added, even when empty.
    for (size_t end; (end = input.find('\0', start)) != std::string::npos; start = end + 1)
        parts.push_back(input.substr(start, end - start));
    parts.push_back(input.substr(start));
    // Input without a zero byte gives one part only; the padding makes parts[1] exist, as an empty
    // password.
    parts.resize(std::max<size_t>(parts.size(), 2));
    const wxString login = wxString::FromUTF8(parts[0].data(), parts[0].size());
    const wxString password = wxString::FromUTF8(parts[1].data(), parts[1].size());
    // wx decodes UTF-8 past U+10FFFF into characters no text field can hold; the
    // window only ever gives real characters, so such input is not the program's
    for (const wxString* field : {&login, &password})
        for (const wxUniChar c : *field)
            if (c.GetValue() > 0x10FFFF)
                return true;
    BarcodeList records;
    for (size_t i = 2; i < parts.size(); ++i)
        records.push_back({"", parts[i]});

    // Login and password are taken from the converted text, not from the raw input, so bytes that
    // the conversion to wxString drops do not count as lost in the body. Barcodes are compared as
    // raw bytes. For the example above the list is "login=a", "password=b", "barcode_number=1",
    // "barcodes[]=c", in that order.
    std::vector<std::string> expected = {"login=" + Utf8Of(login), "password=" + Utf8Of(password),
                                         "barcode_number=" + std::to_string(records.size())};
    for (const BarcodeRecord& record : records)
        expected.push_back("barcodes[]=" + record.data);

    const std::string body = BuildRequestBody(login, password, records);
    std::vector<std::string> fields;
    start = 0;
    // Splitting before decoding is what makes this work: an "&" inside a value must arrive
    // encoded, so each bare one separates two fields.
    for (size_t end; (end = body.find('&', start)) != std::string::npos; start = end + 1)
        fields.push_back(body.substr(start, end - start));
    fields.push_back(body.substr(start));
    if (fields.size() != expected.size())
        return Report("one body field per value");
    for (size_t i = 0; i < fields.size(); ++i) {
        const size_t equals = fields[i].find('=');
        if (equals == std::string::npos)
            return Report("every field has a name and a value");
        // The name is left undecoded and must match literally, brackets included; only the value
        // is decoded.
        const std::string decoded = fields[i].substr(0, equals + 1) + FormDecode(fields[i].substr(equals + 1), ok);
        if (decoded != expected[i] || !ok)
            return Report("every value arrives unchanged");
    }
    return true;
}

/// A scanner library that serves whatever the fuzzer says and checks that the
/// read-out never points it outside the packet it copied.
class FuzzedLibrary : public ScannerLibrary
{
public:
    // Keeps a pointer into the fuzzer's buffer without copying, so the data must outlive the
    // library.
    FuzzedLibrary(const uint8_t* data, size_t size) : in(data), left(size) {}

    // Set on the first call out of place and never reset, so one look after the read-out is
    // enough.
    bool broken = false;
    bool ended = false;
    bool cleared = false;
    int count = 0;

    bool IsLoaded() const override { return true; }
    int OpenScannerPort(const ScannerPort&) override { return 0; }
    // A zero byte, or no input at all, refuses the read-out, and begun then stays false.
    int BeginReadOut() override { return begun = Next() != 0; }
    // The signed cast gives -128 to 127, so negative counts reach the reader as well: byte 0xFF is
    // -1.
    int StoredBarcodeCount() override { return count = static_cast<signed char>(Next()); }
    int TextFlag() override { return Next() % 3; }
    int TimeStampFlag() override { return Next() % 3; }
    int CopyPacket(unsigned char* buffer, int, int size) override
    {
        CheckBegun();
        const uint8_t how = Next();
        if (left == 0 || how & 0x80) {
            return -static_cast<int>(how & 1);  // 0 or -1: both mean "skipped"
        }
        // A braced list is evaluated left to right, so left is read after Next has taken the
        // length byte off it. With 5 bytes left, a length byte of 200 and a large buffer, length
        // is 4.
        const size_t length = std::min<size_t>({Next(), left, static_cast<size_t>(size)});
        std::memcpy(buffer, in, length);
        in += length;
        left -= length;
        packet = buffer;
        // One more than the bytes copied, so that an empty packet is still distinct from the 0 and
        // -1 of a skipped one.
        return static_cast<int>(length) + 1;
    }
    int FormatTimeStamp(const unsigned char* packed, char* out, int size) override
    {
        // The packet's first byte gives the number of bytes after it. With 10 there, packed may
        // lie from packet + 2 to packet + 7, since its four bytes must end by packet + 11.
        CheckBegun();
        // the four bytes must lie inside the packet the last copy delivered
        if (!packet || packed < packet + 2 || packed + 4 > packet + packet[0] + 1)
            broken = true;
        // Between 0 and 39 characters, cut to the buffer. When the text fills the buffer no
        // terminating zero is written, so the reader must go by the returned length.
        const int length = std::min(Next() % 40, size);
        std::memset(out, 'T', static_cast<size_t>(length));
        if (length < size)
            out[length] = '\0';
        return length;
    }
    int ClearStoredBarcodes() override { return CheckBegun(), cleared = true; }
    int EndReadOut() override
    {
        CheckBegun();
        if (ended)
            broken = true;
        return ended = true;
    }

    // Gives zeros once the input is used up, so a short input still plays through a whole read-out
    // without reading past its end.
    uint8_t Next()
    {
        if (left == 0)
            return 0;
        --left;
        return *in++;
    }

private:
    // Marks the run as broken unless the call falls between a successful BeginReadOut and the
    // first EndReadOut.
    void CheckBegun()
    {
        if (!begun || ended)
            broken = true;
    }

    // Advances in step with left, so in + left stays the end of the input.
    const uint8_t* in;
    size_t left;
    bool begun = false;
    // The reader's own buffer from the last delivered copy; null until there is one, and unchanged
    // by a skipped packet.
    const unsigned char* packet = nullptr;
};

bool FeedScannerPackets(const uint8_t* data, size_t size)
{
    FuzzedLibrary library(data, size);
    // The first byte sets up the run and the rest plays the scanner. Bit 0 chooses the clean
    // setting and the bits above it the keep choice: 3 means "1" and stored, 5 means "1" and not
    // stored.
    const uint8_t options = library.Next();
    // " 1" is a near miss: only the exact text "1" may lead to clearing.
    const std::wstring deviceClean = options & 1 ? L"1" : L" 1";
    const int keepChoice = (options >> 1) % 3;  // none, stored, not stored
    bool keepCalled = false;
    KeepBatch keep;
    if (keepChoice != 0)
        keep = [&](const BarcodeList&) { return keepCalled = true, keepChoice == 1; };

    BarcodeList records;
    ReadBarcodes(library, deviceClean, records, keep);

    if (library.broken)
        return Report("library calls stay inside the read-out and the packet");
    // A negative count allows no records; without the max it would turn into a huge size_t and the
    // check could not fail.
    if (records.size() > static_cast<size_t>(std::max(library.count, 0)))
        return Report("at most one record per stored barcode");
    for (const BarcodeRecord& record : records)
        if (record.data.size() > 254 || record.time.size() > 30)
            return Report("record fields keep their limits");
    // a skipped packet does not hold the clearing back, but a read-out that got nothing does
    if (library.cleared &&
        (deviceClean != L"1" || (keepChoice == 2 && keepCalled) || (records.empty() && library.count > 0)))
        return Report("the scanner is cleared only when asked and nothing would be lost");
    if (keepChoice != 0 && keepCalled != !records.empty())
        return Report("the batch is offered for keeping exactly when something was read");
    return true;
}

}  // namespace

const std::vector<ReaderFeed>& ReaderFeeds()
{
    // Static, so the pointers FindReaderFeed hands out stay valid for as long as the process runs.
    static const std::vector<ReaderFeed> feeds = {
        {"config_file", FeedConfigFile},
        {"language_catalogue", FeedLanguageCatalogue},
        {"preferences_file", FeedPreferencesFile},
        {"history_file", FeedHistoryFile},
        {"redirect_reply", FeedRedirectReply},
        {"request_body", FeedRequestBody},
        {"scanner_packets", FeedScannerPackets},
    };
    return feeds;
}

// The name must match exactly; an unknown one gives nullptr, which the caller has to check.
const ReaderFeed* FindReaderFeed(const std::string& name)
{
    for (const ReaderFeed& feed : ReaderFeeds())
        if (name == feed.name)
            return &feed;
    return nullptr;
}

void UseScratchUserData()
{
    wxSetEnv("XDG_DATA_HOME", ScratchFolder() + "/data");
    // no desktop keyring: the password path uses the key file, at once
    wxSetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
}
