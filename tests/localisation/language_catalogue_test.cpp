/*
 * Checks how an XML catalogue becomes a list of languages and how an entry is then found by name.
 * Most tests pass a small XML string through Load, which writes it to a temporary file, has it
 * parsed and hands back the entries. Cases about which elements count as a language are rows of a
 * table, each pairing XML with the names expected from it. A result of -1 means the file could not
 * be read as XML, while 0 means it could, even if it lists nothing. The last test reads the
 * catalogue in the source tree, so an empty text there fails the run.
 */
#include "localisation/language_catalogue.h"
#include "tests/faults/log_capture.h"
#include "tests/support/test_env.h"
#include <gtest/gtest.h>

namespace {
// The list comes back whether or not loading worked, so an empty one is ambiguous: pass result to
// tell a failed load from a file without languages.
LanguageList Load(const std::string& xml, int* result = nullptr)
{
    const wxString path = MakeTempFolder("languages") + "/languages.xml";
    WriteFileBytes(path, xml);
    LanguageList list;
    const int r = LoadLanguagesFrom(path, list);
    if (result)
        *result = r;
    return list;
}

TEST(LanguageCatalogue, ReadsEveryFieldAndReplacesTildeOnlyInTheTwoTexts)
{
    const LanguageList list = Load(
        "<x><Language><Name>English</Name><Id>en</Id><AccountStaticbox>A~B</AccountStaticbox>"
        "<AccountStaticText>one~two</AccountStaticText><UsernameStaticText>U</UsernameStaticText>"
        "<PasswordStaticText>P</PasswordStaticText><RegisterLink>R</RegisterLink>"
        "<LostUsernamePasswordLink>L</LostUsernamePasswordLink><SaveUsernamePasswordButton>S</SaveUsernamePasswordButton>"
        "<OrderStaticBox>O</OrderStaticBox><OrderStaticText>a~b</OrderStaticText>"
        "<ResendLastOrderLink>Re~send</ResendLastOrderLink><SettingStaticBox>SB</SettingStaticBox>"
        "<LanguageStaticText>LS</LanguageStaticText><ComPortStaticText>C</ComPortStaticText>"
        "<AutoscanButton>AS</AutoscanButton><SaveSettingsButton>Save~</SaveSettingsButton>"
        "<ErrorsMsgs><DefaultError>d~e</DefaultError><Err206>206</Err206><Err401>401</Err401><Err403>403</Err403>"
        "<Err500>500</Err500><Err0>0</Err0></ErrorsMsgs></Language></x>");
    ASSERT_EQ(list.size(), 1u);
    const LanguageEntry& e = list[0];
    EXPECT_EQ(e.Name, "English");
    EXPECT_EQ(e.Id, "en");
    EXPECT_EQ(e.AccountStaticbox, "A~B");
    // This field and OrderStaticText are the two where a tilde becomes a line break; the box
    // title, link, button and error message that hold one here keep it.
    EXPECT_EQ(e.AccountStaticText, "one\ntwo");
    EXPECT_EQ(e.OrderStaticText, "a\nb");
    EXPECT_EQ(e.ResendLastOrderLink, "Re~send");
    EXPECT_EQ(e.SaveSettingsButton, "Save~");
    EXPECT_EQ(e.ComPortStaticText, "C");
    EXPECT_EQ(e.AutoscanButton, "AS");
    EXPECT_EQ(e.errors.DefaultError, "d~e");  // kept until shown
    EXPECT_EQ(e.errors.Err206, "206");
    EXPECT_EQ(e.errors.Err0, "0");
}

struct CatalogueCase {
    const char* name;
    const char* xml;
    // An empty list means that the XML must load without giving any entry.
    std::vector<const char*> names;  // Name of each entry, in order
};

class CatalogueStructure : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(CatalogueStructure, ListsTheRightEntries)
{
    const LanguageList list = Load(GetParam().xml);
    // Fatal on purpose: the loop below indexes names by the list's position and would run past its
    // end if the list were longer.
    ASSERT_EQ(list.size(), GetParam().names.size());
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].Name, wxString::FromUTF8(GetParam().names[i]));
}

// Together the rows set the rules: an entry is a Language element directly under the root, spelt
// with that case, with a Name that is not blank. In wrong_case_ignored the first element fails on
// "language" and the second on "name", so nothing is listed. A repeated Name within one element
// overwrites the earlier one, but two elements with the same Name stay two entries.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueStructure,
    ::testing::Values(
        CatalogueCase{"no_name_dropped", "<r><Language><Id>x</Id><RegisterLink>R</RegisterLink></Language></r>", {}},
        CatalogueCase{"two_names_last_wins", "<r><Language><Name>A</Name><Name>B</Name></Language></r>", {"B"}},
        CatalogueCase{"nested_language_ignored", "<r><g><Language><Name>A</Name></Language></g></r>", {}},
        CatalogueCase{"wrong_case_ignored", "<r><language><Name>A</Name></language><Language><name>B</name>"
                                            "</Language></r>", {}},
        CatalogueCase{"duplicates_both_kept", "<r><Language><Name>A</Name></Language><Language><Name>A</Name>"
                                              "</Language><Language><Name>C</Name></Language></r>", {"A", "A", "C"}},
        CatalogueCase{"whitespace_name_dropped", "<r><Language><Name>  </Name></Language></r>", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LanguageCatalogue, NothingCarriesOverAndPartialMessages)
{
    // A splits its messages over two ErrorsMsgs elements, which must add up rather than replace
    // each other. B has only a name, so any text found in it would have leaked from A.
    const LanguageList list = Load("<r><Language><Name>A</Name><RegisterLink>R</RegisterLink><ErrorsMsgs><Err401>x"
                                   "</Err401></ErrorsMsgs><ErrorsMsgs><Err0>y</Err0></ErrorsMsgs></Language>"
                                   "<Language><Name>B</Name></Language></r>");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].errors.Err401, "x");
    EXPECT_EQ(list[0].errors.Err0, "y");  // each ErrorsMsgs sets what it holds
    EXPECT_TRUE(list[0].errors.Err403.empty());
    EXPECT_TRUE(list[1].RegisterLink.empty());
    EXPECT_TRUE(list[1].errors.Err401.empty());
}

TEST(LanguageCatalogue, FindLanguageIsExactAndFirstWins)
{
    const LanguageList list = Load("<r><Language><Name>English</Name><Id>1</Id></Language>"
                                   "<Language><Name>English</Name><Id>2</Id></Language></r>");
    // Both entries are called English, and only the Id tells them apart: 1 shows that the earlier
    // one was returned.
    EXPECT_EQ(FindLanguage(list, "English").Id, "1");
    // A miss is not an error but an entry with empty fields, so callers can recognise it by its
    // empty Name. Case counts here, and so does the trailing space tried below.
    const LanguageEntry none = FindLanguage(list, "english");
    EXPECT_TRUE(none.Name.empty());
    EXPECT_TRUE(none.Id.empty());
    EXPECT_TRUE(FindLanguage(list, "English ").Name.empty());
}

TEST(LanguageCatalogue, MissingOrMalformedFileGivesMinusOne)
{
    int result = 0;
    // The closing tag of the root is left out. The Language inside is complete, yet it must not be
    // listed, because a file that does not parse gives nothing at all.
    EXPECT_TRUE(Load("<r><Language><Name>A</Name></Language>", &result).empty());
    EXPECT_EQ(result, -1);
    LanguageList list;
    EXPECT_EQ(LoadLanguagesFrom(MakeTempFolder("none") + "/languages.xml", list), -1);
    EXPECT_TRUE(list.empty());
}

TEST(LanguageCatalogue, WellFormedButWithoutLanguagesSaysSo)
{
    const wxString path = MakeTempFolder("languages") + "/languages.xml";
    // The lower-case element is valid XML but not a language, so the load succeeds with an empty
    // list. The log line naming the file is then what tells this apart from a normal load.
    WriteFileBytes(path, "<Languages><language><Name>English</Name></language></Languages>");
    LogCapture log;
    LanguageList list;
    EXPECT_EQ(LoadLanguagesFrom(path, list), 0);
    EXPECT_TRUE(list.empty());
    EXPECT_NE(log.text.Find(path), wxNOT_FOUND) << log.text;
}

TEST(LanguageCatalogue, ShippedCatalogueIsComplete)
{
    LanguageList list;
    ASSERT_EQ(LoadLanguagesFrom(KORVEL_SOURCE_DIR "/config/languages.xml", list), 0);
    // Checked before the loop and fatal, because the lines at the end index entries 1 and 2
    // directly. Adding a language to the catalogue means changing this count.
    ASSERT_EQ(list.size(), 3u);
    for (const LanguageEntry& e : list) {
        // Pointers let one check cover all these fields without copying them. A text field added
        // to LanguageEntry is covered only once it is added to this list too.
        for (const wxString* text : {&e.AccountStaticbox, &e.AccountStaticText, &e.UsernameStaticText,
                                     &e.PasswordStaticText, &e.RegisterLink, &e.LostUsernamePasswordLink,
                                     &e.SaveUsernamePasswordButton, &e.OrderStaticBox, &e.OrderStaticText,
                                     &e.ResendLastOrderLink, &e.SettingStaticBox, &e.LanguageStaticText,
                                     &e.ComPortStaticText, &e.AutoscanButton, &e.SaveSettingsButton,
                                     &e.errors.DefaultError, &e.errors.Err206, &e.errors.Err401,
                                     &e.errors.Err403, &e.errors.Err500, &e.errors.Err0,
                                     &e.errors.ErrNoAddress})
            EXPECT_FALSE(text->empty()) << e.Name;
    }
    // The position in the file is part of the check: Dutch must come second and French third.
    EXPECT_EQ(list[1].Name, "Dutch");
    EXPECT_EQ(list[2].Name, "French");
}
}  // namespace
