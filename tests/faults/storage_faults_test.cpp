// The disk refusing writes, and the program dying in the middle of one: the
// previous preferences and history stay whole, and the log says what failed.
#include "storage/data_folders.h"
#include "storage/history_file.h"
#include "storage/preferences_file.h"
#include "tests/faults/log_capture.h"
#include "tests/support/test_env.h"
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/xml/xml.h>

namespace {
// A fixed day, so the history lands in a file with a known name: 5 March 2013 becomes
// 5_3_2013.xml, without leading zeros, and the tests below look for that name.
const wxDateTime kDay(5, wxDateTime::Mar, 2013, 10, 0, 0);

// Batch("a", 3) holds a0, a1 and a2, all with the same time stamp, so two batches differ only by
// prefix and count.
BarcodeList Batch(const std::string& prefix, int count)
{
    BarcodeList batch;
    for (int i = 0; i < count; ++i)
        batch.push_back({"05/03/13 10:00:00", prefix + std::to_string(i)});
    return batch;
}

// Keeps the data in its order and drops the time stamps, so a comparison made through it covers
// barcodes only.
std::vector<std::string> DataOf(const BarcodeList& records)
{
    std::vector<std::string> data;
    for (const BarcodeRecord& record : records)
        data.push_back(record.data);
    return data;
}

TEST(PreferencesFolderNotWritable, SaveFailsWithAMessageAndNothingCrashes)
{
    const wxString home = IsolateUserData();
    // a file where the folder should be stops root as well as anyone
    WriteFileBytes(home + "/Korvel scanner/preferences", "not a folder");
    UserPreferences prefs;
    prefs.username = "anna";
    LogCapture log;
    EXPECT_FALSE(WritePreferences(prefs));
    EXPECT_NE(log.text.Find("preferences"), wxNOT_FOUND) << log.text;
    EXPECT_EQ(ReadFileBytes(home + "/Korvel scanner/preferences"), "not a folder");
    // A fresh object rather than prefs, which already holds "anna" in memory: only what comes from
    // disk can fill this one.
    UserPreferences read;
    ReadPreferences(read);
    EXPECT_TRUE(read.username.empty());
}

TEST(HistoryFolderIsAFile, TheMessageSaysWhatWhereWhyAndWhatItMeans)
{
    const wxString home = IsolateUserData();
    const wxString history = home + "/Korvel scanner/history";
    WriteFileBytes(history, "not a folder");
    UserPreferences prefs;
    LogCapture log;
    EXPECT_FALSE(WriteHistoryAt(prefs, Batch("x", 2), kDay));
    EXPECT_NE(log.text.Find("Could not write the order history to '" + history + "/5_3_2013.xml'"), wxNOT_FOUND)
        << log.text;
    EXPECT_NE(log.text.Find("'" + history + "' is not a folder"), wxNOT_FOUND) << log.text;
    EXPECT_NE(log.text.Find("This order is not in the history on this computer."), wxNOT_FOUND) << log.text;
    EXPECT_EQ(ReadFileBytes(history), "not a folder");
    // The path of the last order is set only once a history has been written, so after a failure
    // the preferences do not name a file that was never made.
    EXPECT_TRUE(prefs.lastOrder.empty());
}

TEST(TemporaryName, ALinkAtTheOldFixedNameIsNeverFollowed)
{
    const wxString home = IsolateUserData();
    const wxString victim = MakeTempFolder("victim") + "/target";
    WriteFileBytes(victim, "someone else's file");
    UserPreferences prefs;
    prefs.username = "first";
    // The first save creates the folder, and the history write after it creates the day file's
    // folder, so the links planted below have somewhere to go.
    ASSERT_TRUE(WritePreferences(prefs));
    const wxString folder = wxFileName(PreferencesFilePath()).GetPath();
    const wxString dayFile = home + "/Korvel scanner/history/5_3_2013.xml";
    ASSERT_TRUE(WriteHistoryAt(prefs, Batch("a", 1), kDay));
    // A writer that opened the path plus ".tmp" would follow the link and overwrite the target.
    // Both writes below must succeed with the links in place and leave the target's bytes alone.
    for (const wxString& path : {PreferencesFilePath(), dayFile})
        ASSERT_EQ(symlink(victim.fn_str(), (path + ".tmp").fn_str()), 0);

    prefs.username = "second";
    EXPECT_TRUE(WritePreferences(prefs));
    EXPECT_TRUE(WriteHistoryAt(prefs, Batch("b", 1), kDay));
    EXPECT_EQ(ReadFileBytes(victim), "someone else's file");
    UserPreferences read;
    ReadPreferences(read);
    EXPECT_EQ(read.username, "second");
    // only the two links are left beside the files: every temporary of ours is gone
    wxArrayString left;
    wxDir::GetAllFiles(folder, &left, "*.tmp*", wxDIR_FILES);
    wxDir::GetAllFiles(wxFileName(dayFile).GetPath(), &left, "*.tmp*", wxDIR_FILES);
    // GetAllFiles appends to the array, so this is the total for both folders, one link in each.
    // The pattern also matches names that go on after ".tmp".
    EXPECT_EQ(left.size(), 2u);
}

TEST(DataFolderMode, AWiderFolderIsNarrowedToTheUser)
{
    const wxString home = IsolateUserData();
    const wxString data = home + "/Korvel scanner";
    for (const wxString& folder : {data, data + "/preferences", data + "/history"}) {
        wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
        // The mode given to Mkdir is cut down by the umask, but chmod's is not, so the folders
        // really start out open to the group.
        chmod(folder.fn_str(), 0775);
    }
    UserPreferences prefs;
    ASSERT_TRUE(WriteHistoryAt(prefs, Batch("a", 1), kDay));  // writes both files
    for (const wxString& folder : {data, data + "/preferences", data + "/history"}) {
        struct stat st;
        ASSERT_EQ(stat(folder.fn_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    struct stat st;
    ASSERT_EQ(stat(home.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder above ours is the user's business";
}

TEST(DataFolderMode, AHistoryLinkedToASharedFolderLeavesThatFolderAsItWas)
{
    const wxString data = IsolateUserData() + "/Korvel scanner";
    const wxString shared = MakeTempFolder("shared");
    // The setgid bit lies outside 0777, so the check at the end masks with 07777. With the
    // narrower mask a lost setgid bit would go unnoticed.
    ASSERT_EQ(chmod(shared.fn_str(), 02775), 0);  // a group's setgid folder
    ASSERT_TRUE(wxFileName::Mkdir(data, 0700, wxPATH_MKDIR_FULL));
    ASSERT_EQ(symlink(shared.fn_str(), (data + "/history").fn_str()), 0);
    UserPreferences prefs;
    ASSERT_TRUE(WriteHistoryAt(prefs, Batch("a", 1), kDay));  // through the link the user made
    struct stat st;
    ASSERT_EQ(stat(shared.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02775u) << "a folder reached through a link is not ours to narrow";
}

/// A user data folder on a 64 KiB tmpfs in a mount namespace of this process.
class DiskFull : public ::testing::Test
{
protected:
    // Each step that the machine may not allow skips the test instead of failing it. A skip
    // returns from here at once and the test body does not run, but TearDown still does.
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "mounting a small tmpfs needs root";
        if (unshare(CLONE_NEWNS) != 0)
            GTEST_SKIP() << "no private mount namespace: " << std::strerror(errno);
        // Where the root mount is shared, a new namespace still passes its mounts on to the old
        // one. Making the whole tree private first keeps the tmpfs out of the rest of the system.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "mounts cannot be made private: " << std::strerror(errno);
        home = MakeTempFolder("small-disk");
        if (mount("tmpfs", home.fn_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "tmpfs cannot be mounted: " << std::strerror(errno);
        // Set only after the mount has succeeded, so that TearDown does not unmount a folder where
        // nothing was mounted.
        mounted = true;
        wxSetEnv("XDG_DATA_HOME", home);
    }
    void TearDown() override
    {
        // MNT_DETACH takes the mount out of the tree even if something still holds a file open on
        // it; a plain unmount would fail as busy.
        if (mounted)
            umount2(home.fn_str(), MNT_DETACH);
    }

    // Must run after the files to be protected are written, since they need space too. At most 16
    // blocks of 4096 bytes fit in 64 KiB, so the loop is short.
    void FillTheDisk()
    {
        const int fd = open((home + "/filler").fn_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        // A short write still counts as progress; the loop ends when write returns -1 for a full
        // disk.
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }

    wxString home;
    bool mounted = false;
};

TEST_F(DiskFull, PreviousPreferencesAndHistoryStayIntact)
{
    UserPreferences prefs;
    prefs.username = "before";
    ASSERT_TRUE(WriteHistoryAt(prefs, Batch("old", 3), kDay));
    const wxString historyPath = prefs.lastOrder;
    // Raw bytes are kept, not parsed records, so even a partial rewrite that still parses would
    // show.
    const std::string historyBefore = ReadFileBytes(historyPath);
    const std::string prefsBefore = ReadFileBytes(PreferencesFilePath());
    ASSERT_NE(prefsBefore.find("before"), std::string::npos);

    FillTheDisk();
    LogCapture log;
    UserPreferences changed = prefs;
    // 2006 characters, so the new preferences are much larger than the old ones and cannot fit in
    // the space those take.
    changed.username = "after " + wxString('a', 2000);
    EXPECT_FALSE(WritePreferences(changed));
    EXPECT_FALSE(WriteHistoryAt(changed, Batch("new", 50), kDay));

    EXPECT_EQ(ReadFileBytes(PreferencesFilePath()), prefsBefore);
    EXPECT_EQ(ReadFileBytes(historyPath), historyBefore);
    // The failed history write must leave the last order pointing at the old file, which still
    // holds the old batch.
    EXPECT_EQ(changed.lastOrder, historyPath);
    EXPECT_NE(log.text.Find("disk"), wxNOT_FOUND) << log.text;
    BarcodeList recorded;
    ASSERT_EQ(ReadLastOrder(prefs, recorded), 0);
    EXPECT_EQ(DataOf(recorded), DataOf(Batch("old", 3)));
}

/// Every history file in the folder parses and holds one of the two batches.
void ExpectEveryHistoryWhole(const wxString& folder, const std::vector<std::vector<std::string>>& batches,
                             int round)
{
    wxArrayString files;
    wxDir::GetAllFiles(folder, &files, "*.xml", wxDIR_FILES);
    for (const wxString& file : files) {
        // ReadLastOrder reads whichever file lastOrder names, so a throwaway object is enough to
        // aim it at each file in turn.
        UserPreferences named;
        named.lastOrder = file;
        BarcodeList records;
        wxLogNull quiet;
        // A fatal failure here leaves only this helper; the calling test goes on with its round.
        ASSERT_EQ(ReadLastOrder(named, records), 0) << file << " is not a whole history, round " << round;
        const auto data = DataOf(records);
        EXPECT_TRUE(data == batches[0] || data == batches[1])
            << file << " holds " << data.size() << " records, round " << round;
    }
}

// A child process rewrites the day file over and over and is killed at a random moment, then the
// parent reads what is left. The two batches differ greatly in size, 3 records against 400, so a
// cut or mixed file would match neither.
TEST(KilledWhileWritingHistory, TheDayFileIsAlwaysTheOldOrTheNewOne)
{
    const wxString home = IsolateUserData();
    const BarcodeList small = Batch("a", 3), large = Batch("b", 400);
    const std::vector<std::vector<std::string>> batches = {DataOf(small), DataOf(large)};
    UserPreferences prefs;
    ASSERT_TRUE(WriteHistoryAt(prefs, small, kDay));
    const wxString dayFile = prefs.lastOrder;
    const wxString folder = wxFileName(dayFile).GetPath();

    std::mt19937 random(20130305);  // fixed: a failure repeats
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // If the test process itself dies, the child is killed with it rather than left
            // writing in the background.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            UserPreferences own = prefs;
            // Round 0 of the loop writes the large batch, so the child begins by replacing the
            // small one from the setup, then alternates.
            for (int i = 0; i < 1000; ++i)  // bounded, should the kill never come
                WriteHistoryAt(own, i % 2 ? small : large, kDay);
            // _exit skips the exit handlers and buffered output copied from the parent, and keeps
            // the child from running on into the rest of the test.
            _exit(0);
        }
        // Up to 4 ms, so the kill can fall before the first write, between two writes or inside
        // one.
        usleep(std::uniform_int_distribution<useconds_t>(0, 4000)(random));
        kill(child, SIGKILL);
        int status = 0;
        // The child must be gone before anything is read, or the checks would race with its
        // writes. How it ended does not matter, so status is not examined.
        ASSERT_EQ(waitpid(child, &status, 0), child);

        BarcodeList recorded;
        ASSERT_EQ(ReadLastOrder(prefs, recorded), 0) << "round " << round;
        ExpectEveryHistoryWhole(folder, batches, round);
        UserPreferences saved;
        ReadPreferences(saved);
        // Each history write saves the preferences as well, so the kill can also hit that file; it
        // must still load and name the day file.
        EXPECT_EQ(saved.lastOrder, dayFile) << "round " << round;
        // the copies of earlier uploads only grow the folder from here on
        wxArrayString files;
        // The day file, 5_3_2013.xml, has no hyphen, so this pattern spares it for the next round.
        wxDir::GetAllFiles(folder, &files, "*-*.xml", wxDIR_FILES);
        for (const wxString& file : files)
            wxRemoveFile(file);
    }
}
}  // namespace
