// History file of 10 000 barcodes: our writer against writing the very bytes
// it produces with write+fsync+rename, our reader against a bare expat parse
// of that file. Interleaved runs, wall-clock time.
//   bench_history [--runs N]
#include "bench/bench_support.h"
#include "storage/history_file.h"
#include <cstdio>
#include <cstdlib>
#include <expat.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/init.h>

namespace {
const int kCount = 10000;

wxDateTime Day() { return wxDateTime(1, wxDateTime::May, 2024, 10, 20, 30); }

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// What any safe replace of a file must do at least.
bool WriteSyncRename(const std::string& path, const std::string& bytes)
{
    const std::string temp = path + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    return ok && std::rename(temp.c_str(), path.c_str()) == 0;
}

/// The same, and the folder flushed so that the rename itself survives a power cut.
bool WriteSyncRenameSyncFolder(const std::string& folder, const std::string& path, const std::string& bytes)
{
    if (!WriteSyncRename(path, bytes))
        return false;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

void CountElement(void* count, const XML_Char*, const XML_Char**)
{
    ++*static_cast<long*>(count);
}

/// Reads the file and parses it with expat, handing each element to a counter.
long ExpatParse(const std::string& path)
{
    const std::string bytes = ReadAll(path);
    XML_Parser parser = XML_ParserCreate(nullptr);
    long elements = 0;
    XML_SetUserData(parser, &elements);
    XML_SetStartElementHandler(parser, &CountElement);
    const bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok ? elements : -1;
}
}  // namespace

int main(int argc, char** argv)
{
    const int runs = std::atoi(Option(argc, argv, "--runs", "5").c_str());
    TempFolder temp("history");
    const std::string dataHome = temp.Path();
    // the user data folder (history/ and preferences/) lands in the temporary folder
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    wxInitializer wx;

    const BarcodeList records = MakeRecords(kCount);
    UserPreferences prefs;
    // The day's first order each time: an existing file of the day would be kept aside first.
    const auto removeDayFile = [&prefs] {
        if (!prefs.lastOrder.empty())
            wxRemoveFile(prefs.lastOrder);
    };
    removeDayFile();
    if (!WriteHistoryAt(prefs, records, Day())) {
        std::fprintf(stderr, "bench_history: history not written\n");
        return 1;
    }
    const std::string historyPath = prefs.lastOrder.utf8_string();
    const std::string bytes = ReadAll(historyPath);
    const std::string rawPath = dataHome + "/raw.xml";
    std::fprintf(stderr, "history file: %zu bytes\n", bytes.size());

    bool failed = false;
    const auto writeOurs = [&] {
        removeDayFile();
        return TimeMs([&] { failed |= !WriteHistoryAt(prefs, records, Day()); });
    };
    const Pairs write = Interleave(runs, writeOurs, [&] {
        std::remove(rawPath.c_str());
        return TimeMs([&] { failed |= !WriteSyncRename(rawPath, bytes); });
    });
    const Pairs durableWrite = Interleave(
        runs, writeOurs,
        [&] {
            std::remove(rawPath.c_str());
            return TimeMs([&] { failed |= !WriteSyncRenameSyncFolder(dataHome, rawPath, bytes); });
        });
    const Pairs read = Interleave(
        runs,
        [&] {
            return TimeMs([&] {
                BarcodeList readBack;
                failed |= ReadLastOrder(prefs, readBack) != 0 || readBack.size() != records.size();
                KeepAlive(readBack);
            });
        },
        [&] { return TimeMs([&] { failed |= ExpatParse(historyPath) <= kCount; }); });
    if (failed) {
        std::fprintf(stderr, "bench_history: a write or read failed\n");
        return 1;
    }
    const std::string label = std::to_string(kCount / 1000) + " 000 barcodes";
    PrintRow("History write, " + label, write, "ms", "write+fsync+rename of the same bytes", 3);
    PrintRow("History write, " + label, durableWrite, "ms", "write+fsync+rename+fsync of the folder", 0);
    PrintRow("History read, " + label, read, "ms", "bare expat parse of the same file", 3);
    return 0;
}
