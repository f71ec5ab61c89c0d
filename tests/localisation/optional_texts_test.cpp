#include "localisation/optional_texts.h"
#include "tests/support/test_env.h"
#include <gtest/gtest.h>

namespace {
LanguageList Load(const std::string& xml)
{
    const wxString path = MakeTempFolder("optional") + "/languages.xml";
    WriteFileBytes(path, xml);
    LanguageList list;
    EXPECT_EQ(LoadLanguagesFrom(path, list), 0);
    return list;
}

struct FallbackCase
{
    const char* language;
    const char* shown;
};

class OptionalTextFallback : public ::testing::TestWithParam<FallbackCase>
{
};
}

// A catalogue written before the text existed still shows it: its own, else English's, else built in.
TEST_P(OptionalTextFallback, OwnThenEnglishThenBuiltIn)
{
    const LanguageList list = Load(
        "<L><Language><Name>English</Name><SendAgainButton>Post again</SendAgainButton></Language>"
        "<Language><Name>Dutch</Name><SendAgainButton>Opnieuw~versturen</SendAgainButton></Language>"
        "<Language><Name>French</Name><SendAgainButton></SendAgainButton></Language></L>");
    EXPECT_EQ(OptionalText(list, GetParam().language, "SendAgainButton"), GetParam().shown);
    EXPECT_EQ(OptionalText(LanguageList(), GetParam().language, "SendAgainButton"), "Send again");
}

INSTANTIATE_TEST_SUITE_P(Languages, OptionalTextFallback,
                         ::testing::Values(FallbackCase{"Dutch", "Opnieuw\nversturen"},
                                           FallbackCase{"French", "Post again"},
                                           FallbackCase{"German", "Post again"}),
                         [](const auto& info) { return std::string(info.param.language); });

TEST(ShippedCatalogue, GivesEveryOptionalTextInEveryLanguage)
{
    LanguageList list;
    ASSERT_EQ(LoadLanguagesFrom(KORVEL_SOURCE_DIR "/config/languages.xml", list), 0);
    ASSERT_EQ(list.size(), 3u);
    for (const LanguageEntry& entry : list)
        for (const std::string& key : OptionalTextKeys())
            EXPECT_TRUE(entry.optional.count(key) && !entry.optional.at(key).empty()) << entry.Name << " lacks " << key;
}
