/*
 * Checks on disk that preferences are written in a fixed layout, read back leniently, and survive
 * failed saves and damaged files. A test either saves a UserPreferences and compares bytes, modes
 * or a second read, or plants hand-made bytes at PreferencesFilePath() and looks at what
 * ReadPreferences makes of them. The fixtures derive from one base whose SetUp isolates the user
 * data first, so a path must be asked for only after that. Tables of cases drive the reading,
 * character filtering and unreadable file tests.
 */
#include "storage/preferences_file.h"
#include "storage/user_data_protection.h"
#include "tests/support/test_env.h"
#include "tests/faults/log_capture.h"
#include "tests/storage/storage_test_util.h"
#include <wx/dir.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/utils.h>

namespace {
class PreferencesFileTest : public ::testing::Test
{
protected:
    void SetUp() override { dataHome = IsolateUserData(); }
    // Root that expected paths are built from; set anew before each test body runs.
    wxString dataHome;
};

TEST_F(PreferencesFileTest, FirstSaveCreatesPrivateFoldersAndFixedLayout)
{
    // Must come before the first PreferencesFilePath() call of the test, since the expected path
    // below lies under this new root, not under the one SetUp chose.
    wxSetEnv("XDG_DATA_HOME", dataHome + "/fresh/.local/share");  // parents missing too
    UserPreferences prefs;
    prefs.username = "anna";
    ASSERT_TRUE(WritePreferences(prefs));

    const wxString path = PreferencesFilePath();
    EXPECT_EQ(path, dataHome + "/fresh/.local/share/Korvel scanner/preferences/preferences");
    // Compared byte for byte: empty fields still get an opening and a closing tag, and an empty
    // password is written as an empty element rather than as a protected value.
    EXPECT_EQ(ReadFileBytes(path),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Preferences>\n  <Username>anna</Username>\n"
              "  <Password></Password>\n  <Language></Language>\n  <Port></Port>\n  <LastOrder></LastOrder>\n"
              "</Preferences>\n");
    struct stat st;
    ASSERT_EQ(stat(path.fn_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving just the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(wxFileName(path).GetPath().fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((dataHome + "/fresh/.local/share/Korvel scanner").fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PreferencesFileTest, RoundTripKeepsReservedCharacters)
{
    // The values go by position: user name, password, language, port, last order. Reordering the
    // fields would shift them here and in the case tables without a compile error, as all five are
    // strings.
    UserPreferences prefs{"a&b<c>", "pa&ss<word>", "Dutch", "COM3 & more", "/x/5_3_2013.xml"};
    ASSERT_TRUE(WritePreferences(prefs));
    UserPreferences read;
    ReadPreferences(read);
    EXPECT_EQ(read.username, prefs.username);
    EXPECT_EQ(read.password, prefs.password);
    EXPECT_EQ(read.language, prefs.language);
    EXPECT_EQ(read.port, prefs.port);
    EXPECT_EQ(read.lastOrder, prefs.lastOrder);
}

struct ReadCase {
    const char* name;
    const char* xml;
    UserPreferences expected;
};

// The base already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base and make the fixture ambiguous.
class PreferencesReadTest : public PreferencesFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PreferencesReadTest, ReadsKnownChildrenOfAnyRoot)
{
    WriteFileBytes(PreferencesFilePath(), GetParam().xml);
    UserPreferences read;
    ReadPreferences(read);
    const UserPreferences& e = GetParam().expected;
    EXPECT_EQ(read.username, e.username);
    EXPECT_EQ(read.password, e.password);
    EXPECT_EQ(read.language, e.language);
    EXPECT_EQ(read.port, e.port);
    EXPECT_EQ(read.lastOrder, e.lastOrder);
}

// Text is never trimmed, but text made of whitespace alone counts as empty: "  COM1 " keeps its
// spaces while " \t\n " gives "". Only the first piece of text in an element counts, so COM1, a
// comment and COM2 give COM1, and a CDATA section followed by "tail" gives just the section. A
// missing </P> discards even the user name that was already complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreferencesReadTest,
    ::testing::Values(
        ReadCase{"other_root_other_order_extras",
                 "<preferences><Port>COM4</Port><Extra>x</Extra><Username>u</Username><LastOrder>/h.xml</LastOrder>"
                 "<Other>/no.xml</Other></preferences>",
                 {"u", "", "", "COM4", "/h.xml"}},
        ReadCase{"wrong_case_ignored", "<P><username>u</username><LANGUAGE>x</LANGUAGE></P>", {}},
        ReadCase{"last_one_wins", "<P><Language>English</Language><Language>French</Language></P>",
                 {"", "", "French", "", ""}},
        ReadCase{"whitespace_only_is_empty", "<P><Username> \t\n </Username><Port>  COM1 </Port></P>",
                 {"", "", "", "  COM1 ", ""}},
        ReadCase{"hand_typed_password_taken_as_is", "<P><Password>secret&amp;1</Password></P>",
                 {"", "secret&1", "", "", ""}},
        ReadCase{"malformed_gives_empty", "<P><Username>u</Username>", {}},
        ReadCase{"text_kept_whole_around_line_breaks", "<P><Username>  \n  anna \n</Username></P>",
                 {"  \n  anna \n", "", "", "", ""}},
        ReadCase{"cdata_entities_and_first_text_only",
                 "<!DOCTYPE P [<!ENTITY co 'Korvel &amp; Co'>]><P><Username>&co;</Username>"
                 "<Language><![CDATA[<Dutch>]]>tail</Language><Port>COM1<!--c-->COM2</Port></P>",
                 {"Korvel & Co", "", "<Dutch>", "COM1", ""}},
        ReadCase{"declared_single_byte_encoding",
                 "<?xml version=\"1.0\" encoding=\"windows-1252\"?><P><Username>\x80 caf\xE9</Username></P>",
                 {L"\u20AC caf\u00E9", "", "", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesFileTest, HandTypedPasswordIsStoredProtectedAtNextSaveWithAKeyAtHand)
{
    WriteFileBytes(PreferencesFilePath(), "<Preferences><Password>hunter2-plain</Password></Preferences>");
    UserPreferences prefs;
    ReadPreferences(prefs);
    ASSERT_EQ(prefs.password, "hunter2-plain");
    // the writer never asks the keyring itself: the key must be at hand already
    std::string blob;
    // The blob itself is not used; the call matters for its effect on the key, so it has to
    // precede the save.
    ASSERT_TRUE(ProtectForUser("any", blob));
    ASSERT_TRUE(WritePreferences(prefs));
    EXPECT_EQ(ReadFileBytes(PreferencesFilePath()).find("hunter2-plain"), std::string::npos);
    UserPreferences again;
    ReadPreferences(again);
    EXPECT_EQ(again.password, "hunter2-plain");
}

TEST_F(PreferencesFileTest, FailedSaveKeepsThePreviousFile)
{
    UserPreferences prefs{"first", "", "", "", ""};
    ASSERT_TRUE(WritePreferences(prefs));
    const std::string before = ReadFileBytes(PreferencesFilePath());
    GiveToNobody(dataHome);
    // Without the write bit no entry can be created or renamed in the folder, while the file's own
    // mode stays as it was.
    chmod(wxFileName(PreferencesFilePath()).GetPath().fn_str(), 0500);
    prefs.username = "second";
    std::string log;
    // The save runs as another user because root is not held back by permission bits and would
    // succeed.
    EXPECT_FALSE(RunAsNobody([&] { return WritePreferences(prefs); }, &log));
    EXPECT_EQ(ReadFileBytes(PreferencesFilePath()), before);
    EXPECT_NE(log.find("Could not write your settings to '" + PreferencesFilePath().ToStdString() + "'"),
              std::string::npos) << log;
    EXPECT_NE(log.find("(Permission denied). Your settings were not saved."), std::string::npos) << log;
}
struct UnstorableCase {
    const char* name;
    const wchar_t* typed;
    const wchar_t* stored;  // what reads back
};

class UnstorableCharacters : public PreferencesFileTest, public ::testing::WithParamInterface<UnstorableCase> {};

// Characters XML 1.0 cannot carry are left out with a warning; the file always reads back.
TEST_P(UnstorableCharacters, AreLeftOutAndTheFileStaysReadable)
{
    // The typed text goes into two fields to show that both are filtered; the password and last
    // order are ordinary values that must come through untouched.
    UserPreferences prefs{wxString(GetParam().typed), "pw", "English", wxString(GetParam().typed),
                          "/h/1_1_2024.xml"};
    LogCapture log;
    ASSERT_TRUE(WritePreferences(prefs));
    UserPreferences read;
    ReadPreferences(read);
    EXPECT_EQ(read.username, wxString(GetParam().stored));
    EXPECT_EQ(read.port, wxString(GetParam().stored));
    EXPECT_EQ(read.password, "pw");
    EXPECT_EQ(read.lastOrder, "/h/1_1_2024.xml");
    // The wstring makes this a comparison of contents, not of pointers. A warning is required
    // exactly when something was dropped: "an\x01na" against "anna" needs one, while the tab, CR
    // and LF case must stay silent.
    const bool dropped = std::wstring(GetParam().typed) != GetParam().stored;
    EXPECT_EQ(log.text.Find("user name") != wxNOT_FOUND, dropped) << log.text;
}

// The literal is split before the last b because \x1F would otherwise take it in as another hex
// digit. Only the escape character itself goes, so "[31m" stays in the name. XML parsers turn a
// bare CR into LF, so the CR case also shows that it is not written bare.
INSTANTIATE_TEST_SUITE_P(
    Values, UnstorableCharacters,
    ::testing::Values(UnstorableCase{"pasted_soh", L"an\x01na", L"anna"},
                      UnstorableCase{"escape_sequence", L"\x1B[31manna", L"[31manna"},
                      UnstorableCase{"every_c0_control", L"a\x02\x03\x04\x05\x06\x07\x08\x0B\x0C\x0E\x0F\x10\x1F" L"b", L"ab"},
                      UnstorableCase{"noncharacters", L"a\uFFFE\uFFFFb", L"ab"},
                      UnstorableCase{"tab_cr_lf_kept", L"a\tb\rc\nd", L"a\tb\rc\nd"},
                      UnstorableCase{"delete_and_astral_kept", L"a\x7F\U0001F600", L"a\x7F\U0001F600"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnreadableCase {
    const char* name;
    // A std::string, since the binary case contains NUL bytes that would end a plain C string; its
    // length of 18 is given explicitly for the same reason.
    std::string bytes;
};

// Gives opening tags only, with nothing to close them: 2 yields "<a><a>".
std::string Opened(int levels)
{
    std::string xml;
    for (int i = 0; i < levels; ++i)
        xml += "<a>";
    return xml;
}

class UnreadableFile : public PreferencesFileTest, public ::testing::WithParamInterface<UnreadableCase> {};

// The next save keeps the user's file aside instead of overwriting it.
TEST_P(UnreadableFile, IsKeptAsideBeforeTheNextSave)
{
    const wxString path = PreferencesFilePath();
    WriteFileBytes(path, GetParam().bytes);
    const wxString aside = path + ".unreadable-" + wxDateTime::Now().FormatISODate();
    WriteFileBytes(aside, "an earlier one");  // the name is taken: the next one is used

    UserPreferences prefs;
    {
        // Scoped so that only messages from the read are captured, not those of the later saves.
        LogCapture log;
        ReadPreferences(prefs);
        EXPECT_NE(log.text.Find(path), wxNOT_FOUND) << log.text;
        // The read already announces the name the file will get, although the move waits for the
        // save. The closing quote pins the end of the name, so a suffix such as -21 would not
        // match.
        EXPECT_NE(log.text.Find(aside + "-2'"), wxNOT_FOUND) << log.text;
    }
    EXPECT_TRUE(prefs.username.empty());
    EXPECT_EQ(ReadFileBytes(path), GetParam().bytes) << "reading alone changes nothing";

    prefs.username = "new";
    ASSERT_TRUE(WritePreferences(prefs));
    EXPECT_EQ(ReadFileBytes(aside + "-2"), GetParam().bytes);
    EXPECT_EQ(ReadFileBytes(aside), "an earlier one");
    UserPreferences read;
    ReadPreferences(read);
    EXPECT_EQ(read.username, "new");

    prefs.username = "newer";  // only the first save after the failed read moves a file
    ASSERT_TRUE(WritePreferences(prefs));
    wxArrayString kept;
    wxDir::GetAllFiles(wxFileName(path).GetPath(), &kept, "preferences.unreadable-*");
    // The planted earlier file and the "-2" one. A third would mean that the second save had moved
    // a good file aside.
    EXPECT_EQ(kept.size(), 2u);
}

// The control character case shows why the writer leaves such characters out: a single raw 0x01
// makes the whole file unreadable, not just its field.
INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableFile,
    ::testing::Values(UnreadableCase{"truncated", "<Preferences><Username>anna</Username><Password>c2VjcmV0</Pas"},
                      UnreadableCase{"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18)},
                      UnreadableCase{"control_character", "<Preferences><Username>an\x01na</Username></Preferences>"},
                      UnreadableCase{"nested_too_deep", "<P><Username>anna</Username>" + Opened(100) + "</P>"}),
    [](const auto& info) { return std::string(info.param.name); });
}  // namespace
