// Every saved fuzzer input, seeds and past crashes alike, through its reader.
// The crashes too large to keep as files (deep nesting, oversized values) are
// rows of the hostile-input table beside the readers' tests.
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

INSTANTIATE_TEST_SUITE_P(Readers, CorpusReplay, ::testing::ValuesIn(ReaderFeeds()),
                         [](const ::testing::TestParamInfo<ReaderFeed>& info) { return std::string(info.param.name); });
}  // namespace
