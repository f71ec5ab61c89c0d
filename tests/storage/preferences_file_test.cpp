#include "storage/preferences_file.h"
#include "tests/support/test_env.h"
#include "tests/storage/storage_test_util.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/utils.h>

namespace {
class PreferencesFileTest : public ::testing::Test
{
protected:
    void SetUp() override { dataHome = IsolateUserData(); }
    wxString dataHome;
};

TEST_F(PreferencesFileTest, FirstSaveCreatesPrivateFoldersAndFixedLayout)
{
    wxSetEnv("XDG_DATA_HOME", dataHome + "/fresh/.local/share");  // parents missing too
    UserPreferences prefs;
    prefs.username = "anna";
    ASSERT_TRUE(WritePreferences(prefs));

    const wxString path = PreferencesFilePath();
    EXPECT_EQ(path, dataHome + "/fresh/.local/share/Korvel scanner/preferences/preferences");
    EXPECT_EQ(ReadFileBytes(path),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Preferences>\n  <Username>anna</Username>\n"
              "  <Password></Password>\n  <Language></Language>\n  <Port></Port>\n  <LastOrder></LastOrder>\n"
              "</Preferences>\n");
    struct stat st;
    ASSERT_EQ(stat(path.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(wxFileName(path).GetPath().fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((dataHome + "/fresh/.local/share/Korvel scanner").fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PreferencesFileTest, RoundTripKeepsReservedCharacters)
{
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
        ReadCase{"malformed_gives_empty", "<P><Username>u</Username>", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreferencesFileTest, HandTypedPasswordIsStoredProtectedAtNextSave)
{
    WriteFileBytes(PreferencesFilePath(), "<Preferences><Password>hunter2-plain</Password></Preferences>");
    UserPreferences prefs;
    ReadPreferences(prefs);
    ASSERT_EQ(prefs.password, "hunter2-plain");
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
    chmod(wxFileName(PreferencesFilePath()).GetPath().fn_str(), 0500);
    prefs.username = "second";
    std::string log;
    EXPECT_FALSE(RunAsNobody([&] { return WritePreferences(prefs); }, &log));
    EXPECT_EQ(ReadFileBytes(PreferencesFilePath()), before);
    EXPECT_NE(log.find("Could not write your settings to '" + PreferencesFilePath().ToStdString() + "'"),
              std::string::npos) << log;
    EXPECT_NE(log.find("(Permission denied). Your settings were not saved."), std::string::npos) << log;
}
}  // namespace
