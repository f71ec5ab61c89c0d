// The atomic save's Windows half: MoveFileExW replaces an existing file in one step.
#include "storage/file_replace.h"
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <windows.h>

namespace {
std::wstring ScratchFolder()
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"korvel-replace-" + std::to_wstring(GetCurrentProcessId());
}

std::wstring Scratch(const wchar_t* name)
{
    const std::wstring dir = ScratchFolder();
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir + L"\\" + name;
}

// The tests leave nothing in the user's temporary folder: a run that checks
// what an uninstall leaves behind shares it.
class RemoveScratchFolder : public ::testing::Environment
{
public:
    void TearDown() override
    {
        const std::wstring dir = ScratchFolder();
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring path = dir + L"\\" + found.cFileName;
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileW(path.c_str());
                else if (found.cFileName[0] != L'.')
                    RemoveDirectoryW(path.c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(dir.c_str());
    }
};
const ::testing::Environment* const removeScratchFolder = ::testing::AddGlobalTestEnvironment(new RemoveScratchFolder);

std::string Read(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int FilesBeside(const std::wstring& path)
{
    const std::wstring pattern = path.substr(0, path.rfind(L'\\')) + L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    int count = 0;
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ++count;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

TEST(FileReplace, ReplacesAnExistingFileAndLeavesNoTemporary)
{
    const std::wstring path = Scratch(L"preferences");
    const std::string cases[] = {"first version, longer than the next", "second", "", std::string(100000, 'x')};
    for (const std::string& bytes : cases) {
        int error = -1;
        ASSERT_EQ(ReplaceFileContents(bytes, path, 0600, error), ReplaceStep::Done) << "error " << error;
        EXPECT_EQ(Read(path), bytes);
        EXPECT_EQ(FilesBeside(path), 1);
    }
}

TEST(FileReplace, ATargetThatCannotBeReplacedKeepsEverythingAsItWas)
{
    const std::wstring folderTarget = Scratch(L"history");
    CreateDirectoryW(folderTarget.c_str(), nullptr);
    const std::wstring keep = Scratch(L"kept.xml");
    int error = 0;
    ASSERT_EQ(ReplaceFileContents("old", keep, 0600, error), ReplaceStep::Done);
    const int before = FilesBeside(keep);

    EXPECT_EQ(ReplaceFileContents("new", folderTarget, 0600, error), ReplaceStep::Rename);
    EXPECT_NE(error, 0);
    EXPECT_EQ(FilesBeside(keep), before) << "the temporary file was left behind";
    EXPECT_EQ(ReplaceFileContents("new", Scratch(L"missing\\x.xml"), 0600, error), ReplaceStep::Create);
    EXPECT_EQ(Read(keep), "old");
}
}  // namespace
