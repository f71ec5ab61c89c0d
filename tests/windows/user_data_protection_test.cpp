// The stored password's protection through CryptProtectData (current user).
#include "storage/user_data_protection.h"
#include <gtest/gtest.h>

namespace {
TEST(UserDataProtection, RoundTripsWithoutTheClearTextInTheBlob)
{
    const std::string cases[] = {
        "correct horse battery staple",
        "p\xC3\xA4ssw\xC3\xB6rd &<>\r\n",                   // UTF-8 and XML's reserved characters
        std::string("with\0nul", 8),
        std::string(4000, 'x'),
    };
    for (const std::string& clear : cases) {
        std::string blob;
        ASSERT_TRUE(ProtectForUser(clear, blob));
        EXPECT_EQ(std::string::npos, blob.find(clear.substr(0, 8)));
        std::string back;
        ASSERT_TRUE(UnprotectForUser(blob, back));
        EXPECT_EQ(clear, back);
    }
}

TEST(UserDataProtection, EmptyPasswordRoundTrips)
{
    std::string blob;
    ASSERT_TRUE(ProtectForUser("", blob));
    std::string back = "stale";
    ASSERT_TRUE(UnprotectForUser(blob, back));
    EXPECT_EQ("", back);
}

TEST(UserDataProtection, RejectsTamperedTruncatedAndForeignBlobs)
{
    std::string blob;
    ASSERT_TRUE(ProtectForUser("s3cret-password", blob));

    // Any change to the encrypted bytes or their signature at the blob's end
    // must be caught. (Wine, unlike Windows, leaves the header's fields such
    // as the description unchecked, so only the tail is tampered with here.)
    for (size_t i = blob.size() - 48; i < blob.size(); ++i) {
        std::string tampered = blob;
        tampered[i] ^= 0x01;
        std::string clear = "untouched";
        EXPECT_FALSE(UnprotectForUser(tampered, clear)) << "byte " << i << " of " << blob.size();
    }
    const std::string rejected[] = {
        blob.substr(0, blob.size() - 1),
        "s3cret-password",  // typed into the preferences file by hand
        "",
    };
    for (const std::string& bad : rejected) {
        std::string clear = "untouched";
        EXPECT_FALSE(UnprotectForUser(bad, clear)) << "blob of " << bad.size() << " bytes";
    }
}
}
