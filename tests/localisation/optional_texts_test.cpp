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

namespace {
struct FillInCase
{
    const char* text;
    const char* problem;
    const char* kept;
    const char* filled;
};

class FillInOnce : public ::testing::TestWithParam<FillInCase>
{
};

TEST_P(FillInOnce, PutsEachValueInAsItIs)
{
    const wxString filled = FillIn(wxString::FromUTF8(GetParam().text),
                                   {{"problem", wxString::FromUTF8(GetParam().problem)},
                                    {"kept", wxString::FromUTF8(GetParam().kept)}});
    EXPECT_EQ(std::string(filled.utf8_str()), GetParam().filled);
}

// A history file may be named anything, "{problem}{kept}.xml" too.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillInOnce,
    ::testing::Values(
        FillInCase{"{problem}: kept in {kept}.", "unclosed token", "/h/{problem}{kept}.xml",
                   "unclosed token: kept in /h/{problem}{kept}.xml."},
        FillInCase{"{kept} then {problem}", "/h/{kept}.xml", "/o/{problem}.xml", "/o/{problem}.xml then /h/{kept}.xml"},
        FillInCase{"{problem}{problem} {other} {", "a", "b", "aa {other} {"},
        FillInCase{"no places", "a", "b", "no places"}));
}  // namespace
