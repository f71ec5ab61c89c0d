// Runs twice: inside a private D-Bus session with a keyring (key in the Secret
// Service), and with no session bus (key file). KORVEL_KEY_SOURCE says which.
#include "storage/password_protection.h"
#include "storage/preferences_file.h"
#include "storage/user_data_protection.h"
#include "tests/support/test_env.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
class PasswordProtectionTest : public ::testing::Test
{
protected:
    void SetUp() override { dataHome = IsolateUserData(); }
    bool KeyFileExpected() const { return std::string(getenv("KORVEL_KEY_SOURCE") ?: "") == "file"; }
    wxString KeyFile() const { return dataHome + "/Korvel scanner/key"; }
    wxString dataHome;
};

TEST_F(PasswordProtectionTest, RoundTripNeverStoresTheClearPassword)
{
    const char* passwords[] = {"hunter2", "p&ss<w>rd \xC3\xA9", "xylophone9"};
    for (const char* clear : passwords) {
        UserPreferences prefs;
        prefs.password = wxString::FromUTF8(clear);
        ASSERT_TRUE(WritePreferences(prefs));
        const std::string file = ReadFileBytes(PreferencesFilePath());
        EXPECT_EQ(file.find(clear), std::string::npos);
        EXPECT_EQ(file.find("hunter"), std::string::npos);
        UserPreferences read;
        ReadPreferences(read);
        EXPECT_EQ(read.password, prefs.password);
    }
}

TEST_F(PasswordProtectionTest, KeyLivesWhereExpected)
{
    ASSERT_FALSE(ProtectPassword("secret").empty());
    struct stat st;
    if (KeyFileExpected()) {
        ASSERT_EQ(stat(KeyFile().fn_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    } else {
        EXPECT_NE(stat(KeyFile().fn_str(), &st), 0) << "the Secret Service should hold the key";
    }
}

TEST_F(PasswordProtectionTest, TamperedOrForeignValuesAreNotAccepted)
{
    std::string blob;
    ASSERT_TRUE(ProtectForUser("secret", blob));
    std::string clear;
    ASSERT_TRUE(UnprotectForUser(blob, clear));
    EXPECT_EQ(clear, "secret");

    std::string tampered = blob;
    tampered[tampered.size() - 1] ^= 1;
    EXPECT_FALSE(UnprotectForUser(tampered, clear));
    EXPECT_FALSE(UnprotectForUser(blob.substr(0, 10), clear));

    std::string decoded;
    EXPECT_FALSE(DecodeProtectedPassword("aGVsbG8gd29ybGQ=", decoded));  // base64, but not ours
    EXPECT_FALSE(DecodeProtectedPassword("plain text", decoded));
    UserPreferences prefs;
    TakeStoredPassword(prefs, "", true);
    EXPECT_TRUE(prefs.storedPasswordKnown);
    EXPECT_TRUE(prefs.password.empty());
}

// A value in our protected form that no key here opens (another key, a keyring
// not answering yet) is written back byte for byte by a save that did not
// change the password, such as a scan's record of its last order.
TEST_F(PasswordProtectionTest, AStoredValueThatCannotBeReadIsWrittenBackByteForByte)
{
    std::string blob;
    ASSERT_TRUE(ProtectForUser("secret", blob));
    blob.back() ^= 1;
    const std::string stored = EncodePasswordBlob(blob).utf8_string();
    for (const bool keyring : {true, false}) {
        SCOPED_TRACE(keyring ? "read with the keyring" : "read before asking the keyring");
        WriteFileBytes(PreferencesFilePath(),
                       "<Preferences><Username>anna</Username><Password>" + stored + "</Password></Preferences>");
        UserPreferences prefs;
        ReadPreferences(prefs, keyring);
        ASSERT_FALSE(prefs.storedPasswordKnown);
        prefs.lastOrder = "/home/anna/1_5_2024.xml";
        ASSERT_TRUE(WritePreferences(prefs));
        const std::string file = ReadFileBytes(PreferencesFilePath());
        EXPECT_NE(file.find("<Password>" + stored + "</Password>"), std::string::npos) << file;
        EXPECT_NE(file.find("1_5_2024.xml"), std::string::npos) << file;
    }
}
}  // namespace
