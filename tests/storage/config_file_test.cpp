/*
 * Writes small XML documents to a temporary folder, reads them with ReadConfigFrom and compares
 * the service settings that come out. Each case pairs a document with the complete expected
 * result, so a setting that should have been ignored fails the test just as a missing one does. A
 * separate test covers a path where no file exists.
 */
#include "storage/config_file.h"
#include "tests/support/test_env.h"
#include <gtest/gtest.h>

namespace {
struct ConfigCase {
    // Becomes part of the GoogleTest test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    const char* xml;
    ServiceConfig expected;
};

// Builds the expected result by position, in the order the ServiceConfig fields are initialised.
// An empty string stands for a setting the document must not provide.
ServiceConfig Service(const char* web, const char* reg, const char* lost, const char* redirect, const char* clean)
{
    return ServiceConfig{wxString::FromUTF8(web), wxString::FromUTF8(reg), wxString::FromUTF8(lost),
                         wxString::FromUTF8(redirect), wxString::FromUTF8(clean)};
}

class ConfigFileTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFileTest, ReadsWhatTheFileSays)
{
    const ConfigCase& c = GetParam();
    // The folder is made for this case, and the file is written before the read below.
    const wxString path = MakeTempFolder("config") + "/config.xml";
    WriteFileBytes(path, c.xml);
    ServiceConfig read;
    ReadConfigFrom(path, read);
    // Comparing field by field makes a failure name the setting that differs.
    EXPECT_EQ(read.webserviceUrl, c.expected.webserviceUrl);
    EXPECT_EQ(read.registerUrl, c.expected.registerUrl);
    EXPECT_EQ(read.lostPasswordUrl, c.expected.lostPasswordUrl);
    EXPECT_EQ(read.redirectUrl, c.expected.redirectUrl);
    EXPECT_EQ(read.deviceClean, c.expected.deviceClean);
}

// Groups count only as direct children of the root, whose own name is free, and element names and
// types must match in letter case. Later values replace earlier ones, even with nothing: a
// Redirect link 'x' followed by '' ends up empty. Clean keeps its text as written, so " 1" stays "
// 1", but text of whitespace alone reads as empty. A document that breaks off yields nothing, not
// even the Webservice link that came before the break.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFileTest,
    ::testing::Values(
        ConfigCase{"all_roles_any_root_name",
                   "<anything><URLS><a type='Webservice' link='http://w/'/><b type='Register' link='http://r/'/>"
                   "<c type='Password' link='http://p/'/><d type='Redirect' link='http://o/'/></URLS>"
                   "<DEVICE><Clean>1</Clean></DEVICE></anything>",
                   Service("http://w/", "http://r/", "http://p/", "http://o/", "1")},
        ConfigCase{"last_one_wins_across_groups",
                   "<r><URLS><u type='Webservice' link='first'/></URLS><URLS><u type='Webservice' link='second'/>"
                   "</URLS><DEVICE><Clean>1</Clean></DEVICE><DEVICE><Clean>0</Clean></DEVICE></r>",
                   Service("second", "", "", "", "0")},
        ConfigCase{"wrong_case_and_missing_type_ignored",
                   "<r><URLS><u type='webservice' link='x'/><u link='y'/></URLS><urls><u type='Register' "
                   "link='z'/></urls><device><Clean>1</Clean></device></r>",
                   Service("", "", "", "", "")},
        ConfigCase{"nested_urls_ignored",
                   "<r><group><URLS><u type='Webservice' link='x'/></URLS></group></r>", Service("", "", "", "", "")},
        ConfigCase{"values_verbatim_and_escaped",
                   "<r><URLS><u type='Webservice' link=' http://h/a?x=1&amp;y=&lt;2 '/></URLS>"
                   "<DEVICE><Clean> 1</Clean></DEVICE></r>",
                   Service(" http://h/a?x=1&y=<2 ", "", "", "", " 1")},
        ConfigCase{"whitespace_only_clean_reads_empty", "<r><DEVICE><Clean>  \n </Clean></DEVICE></r>",
                   Service("", "", "", "", "")},
        ConfigCase{"empty_link_empties_field",
                   "<r><URLS><u type='Redirect' link='x'/><u type='Redirect' link=''/></URLS></r>",
                   Service("", "", "", "", "")},
        ConfigCase{"malformed_gives_nothing_even_before_error",
                   "<r><URLS><u type='Webservice' link='x'/></URLS><DEVICE>", Service("", "", "", "", "")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigFile, MissingFileLeavesFieldsEmpty)
{
    // Only the folder is created, so the reader meets a path without a file and must leave the
    // settings empty.
    ServiceConfig read;
    ReadConfigFrom(MakeTempFolder("config") + "/config.xml", read);
    EXPECT_TRUE(read.webserviceUrl.empty());
    EXPECT_TRUE(read.deviceClean.empty());
}
}  // namespace
