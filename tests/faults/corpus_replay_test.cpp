// Every saved fuzzer input, seeds and past crashes alike, through its reader.
#include "fuzz/reader_feeds.h"
#include "tests/support/test_env.h"
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace {
class CorpusReplay : public ::testing::TestWithParam<ReaderFeed>
{
};

TEST_P(CorpusReplay, EveryInputIsReadSafely)
{
    IsolateUserData();
    const wxString folder = wxString(KORVEL_FUZZ_CORPUS) + "/" + GetParam().name;
    wxArrayString files;
    wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES);
    ASSERT_FALSE(files.empty()) << "no inputs in " << folder;
    wxLogNull quiet;  // the inputs are malformed on purpose
    for (const wxString& file : files) {
        const std::string bytes = ReadFileBytes(file);
        EXPECT_TRUE(GetParam().feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            << wxFileName(file).GetFullName();
    }
}

// The inputs that once crashed or hung the readers, too large to keep as files:
// 200 000 unclosed levels, 140 000 in a reply under its 1 MiB cap, a value past the size limit.
TEST_P(CorpusReplay, ReportedCrashInputsAreReadSafely)
{
    IsolateUserData();
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    const std::vector<std::string> inputs = {
        "<Preferences><Username>anna</Username>" + deep,
        "<r><redirecturl>http://a.test/</redirecturl>" + deep.substr(0, 3 * 140000),
        "<c><x>" + std::string(1024 * 1024, 'v') + "</x></c>",
    };
    wxLogNull quiet;
    for (const std::string& bytes : inputs)
        EXPECT_TRUE(GetParam().feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            << bytes.substr(0, 40);
}

INSTANTIATE_TEST_SUITE_P(Readers, CorpusReplay, ::testing::ValuesIn(ReaderFeeds()),
                         [](const ::testing::TestParamInfo<ReaderFeed>& info) { return std::string(info.param.name); });
}  // namespace
