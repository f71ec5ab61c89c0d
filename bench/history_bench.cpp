// History file of 10 000 barcodes, written and read back, next to the same
// bytes written and read raw.
#include "bench/bench_support.h"
#include "storage/history_file.h"
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/init.h>

namespace {
const int kCount = 10000;
std::string dataHome;

const BarcodeList& Records()
{
    static const BarcodeList records = MakeRecords(kCount);
    return records;
}

std::string RawBytes()
{
    std::string bytes;
    for (const BarcodeRecord& record : Records()) bytes += record.time + record.data;
    return bytes;
}

wxDateTime Day() { return wxDateTime(1, wxDateTime::May, 2024, 10, 20, 30); }

// The day's first order: an existing file of the day would be kept aside first.
void RemoveDayFile(const UserPreferences& prefs)
{
    if (!prefs.lastOrder.empty()) wxRemoveFile(prefs.lastOrder);
}

void BM_WriteHistory(benchmark::State& state)
{
    UserPreferences prefs;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveDayFile(prefs);
        state.ResumeTiming();
        if (!WriteHistoryAt(prefs, Records(), Day())) {
            state.SkipWithError("history not written");
            break;
        }
    }
}

void BM_ReadLastOrder(benchmark::State& state)
{
    UserPreferences prefs;
    RemoveDayFile(prefs);
    WriteHistoryAt(prefs, Records(), Day());
    for (auto _ : state) {
        BarcodeList records;
        if (ReadLastOrder(prefs, records) != 0 || records.size() != Records().size()) {
            state.SkipWithError("history not read");
            break;
        }
        benchmark::DoNotOptimize(records.data());
    }
}

std::string RawPath() { return dataHome + "/raw.bin"; }

void BM_RawWrite(benchmark::State& state)
{
    const std::string bytes = RawBytes();
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(RawPath().c_str());
        state.ResumeTiming();
        FILE* out = std::fopen(RawPath().c_str(), "wb");
        const bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (out) std::fclose(out);
        if (!ok) {
            state.SkipWithError("raw write failed");
            break;
        }
    }
}

// The history writer makes its file durable before renaming it into place:
// the same steps, raw, show what that costs by itself.
void BM_RawWriteSyncRename(benchmark::State& state)
{
    const std::string bytes = RawBytes();
    const std::string temp = RawPath() + ".tmp";
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(RawPath().c_str());
        state.ResumeTiming();
        FILE* out = std::fopen(temp.c_str(), "wb");
        bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0 &&
                  fsync(fileno(out)) == 0;
        if (out) ok = std::fclose(out) == 0 && ok;
        ok = ok && std::rename(temp.c_str(), RawPath().c_str()) == 0;
        if (!ok) {
            state.SkipWithError("raw write failed");
            break;
        }
    }
}

void BM_RawRead(benchmark::State& state)
{
    const std::string bytes = RawBytes();
    FILE* out = std::fopen(RawPath().c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    std::string buffer(bytes.size(), '\0');
    for (auto _ : state) {
        FILE* in = std::fopen(RawPath().c_str(), "rb");
        const bool ok = in && std::fread(&buffer[0], 1, buffer.size(), in) == buffer.size();
        if (in) std::fclose(in);
        if (!ok) {
            state.SkipWithError("raw read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
}

BENCHMARK(BM_WriteHistory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadLastOrder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWriteSyncRename)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TempFolder temp("history");
    dataHome = temp.Path();
    // the user data folder (history/ and preferences/) lands in the temporary folder
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    wxInitializer wx;

    MedianCollector collector;
    RunBenchmarks(collector);
    const std::string label = std::to_string(kCount) + " barcodes";
    PrintRow("History write, " + label, collector.Seconds("BM_WriteHistory") * 1e3,
             collector.Seconds("BM_RawWrite") * 1e3, "ms", "raw fwrite of the same bytes");
    PrintRow("History write, " + label, collector.Seconds("BM_WriteHistory") * 1e3,
             collector.Seconds("BM_RawWriteSyncRename") * 1e3, "ms", "raw fwrite+fsync+rename");
    PrintRow("History read, " + label, collector.Seconds("BM_ReadLastOrder") * 1e3,
             collector.Seconds("BM_RawRead") * 1e3, "ms", "raw fread of the same bytes");
    return 0;
}
