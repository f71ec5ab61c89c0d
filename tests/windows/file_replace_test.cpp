// The atomic save's Windows half: MoveFileExW replaces an existing file in one step.
#include "storage/file_replace.h"
#include <fstream>
#include <io.h>
#include <gtest/gtest.h>
#include <sstream>
#include <windows.h>

namespace {
// Runs ReplaceFileContents on real files and checks the step it reports, the bytes left in the
// target and that no temporary file stays beside it. Scratch gives each test a folder named after
// it and removes the previous test's folder when the name changes; the global environment removes
// the last one. That hand-over rests on lastTest. The final test keeps the file open in a second
// thread during the replace.
std::wstring TempFolder()
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return folder;
}

/// Removes the files and empty folders in dir, and dir when it is left empty.
void Empty(const std::wstring& dir, bool removeDir)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring entry = dir + L"\\" + found.cFileName;
            // The search also returns "." and "..". The check on the first character skips them,
            // along with any other folder whose name starts with a dot. RemoveDirectoryW takes
            // only empty folders, so nested contents stay.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW(entry.c_str());
            else if (found.cFileName[0] != L'.')
                RemoveDirectoryW(entry.c_str());
        } while (FindNextFileW(search, &found));
        // An open search keeps a handle on the folder, so it is closed before the folder itself is
        // removed.
        FindClose(search);
    }
    if (removeDir) RemoveDirectoryW(dir.c_str());
}

std::wstring TestFolder(const std::string& test)
{
    // GetTempPathW's result ends in a backslash, so none is added here. Widening char by char is
    // enough for test names, which are plain identifiers.
    return TempFolder() + L"korvel-replace-" + std::wstring(test.begin(), test.end());
}

std::string lastTest;

/// A name in a folder of the running test's own, emptied when the test first asks:
/// wine reuses process ids, so a folder per process may hold an earlier run's files.
std::wstring Scratch(const wchar_t* name)
{
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::wstring dir = TestFolder(test);
    // Only a test's first call empties its folder. Later calls must not, or asking for a second
    // name would delete the files already made under the first.
    if (lastTest != test) {
        if (!lastTest.empty()) Empty(TestFolder(lastTest), true);
        lastTest = test;
        Empty(dir, false);
    }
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
        if (!lastTest.empty()) Empty(TestFolder(lastTest), true);
    }
};
// The variable exists so that the registration runs before main. GoogleTest takes ownership of the
// object, so nothing here deletes it.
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
    // The count includes the file at path itself, so 1 means that nothing else was left; folders
    // are not counted.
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
    // Each round replaces the file of the one before. The second text is shorter than the first,
    // so a leftover tail would show up in the comparison.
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

    // The target is a folder, so the new contents can be written but the final rename onto it
    // fails.
    EXPECT_EQ(ReplaceFileContents("new", folderTarget, 0600, error), ReplaceStep::Rename);
    EXPECT_NE(error, 0);
    EXPECT_EQ(FilesBeside(keep), before) << "the temporary file was left behind";
    // Scratch creates only the test's own folder, not "missing", so this already fails at creating
    // the file.
    EXPECT_EQ(ReplaceFileContents("new", Scratch(L"missing\\x.xml"), 0600, error), ReplaceStep::Create);
    EXPECT_EQ(Read(keep), "old");
}
struct HeldReader
{
    int fd;
    std::string read;
};

DWORD WINAPI ReadAfterAWhile(void* data)
{
    auto* reader = static_cast<HeldReader*>(data);
    Sleep(300);  // the history's count reads while the writer replaces
    char buffer[64];
    const int got = _read(reader->fd, buffer, sizeof buffer);
    if (got > 0) reader->read.assign(buffer, static_cast<size_t>(got));
    // The thread closes the descriptor that the test opened, so the test must not close it again.
    _close(reader->fd);
    return 0;
}

TEST(FileReplace, AReplaceWhileTheFileIsBeingReadSucceeds)
{
    const std::wstring path = Scratch(L"order.xml");
    int error = 0;
    ASSERT_EQ(ReplaceFileContents("old order", path, 0600, error), ReplaceStep::Done);
    HeldReader reader{OpenRegularForReading(path, error), {}};
    ASSERT_GE(reader.fd, 0) << "error " << error;
    HANDLE thread = CreateThread(nullptr, 0, ReadAfterAWhile, &reader, 0, nullptr);
    ASSERT_NE(thread, nullptr);

    // Expected rather than asserted: leaving the test here would destroy reader while the thread
    // still uses it.
    EXPECT_EQ(ReplaceFileContents("new order", path, 0600, error), ReplaceStep::Done) << "error " << error;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    // The descriptor was opened before the replace, so it still reads the old contents, while
    // opening the path anew gives the new ones.
    EXPECT_EQ(reader.read, "old order");
    EXPECT_EQ(Read(path), "new order");
    EXPECT_EQ(FilesBeside(path), 1) << "the temporary file was left behind";
}
}  // namespace
