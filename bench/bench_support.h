#pragma once
// What the benchmarks share: interleaved runs against a baseline, the table bench/run
// reads, and a demo shop on a free port.
#include "scanner/barcode_record.h"
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

/// One figure measured several times, ours and its baseline taking turns.
struct Pairs
{
    std::vector<double> ours, baseline;  // negative: that run failed
};

/// Measures ours and the baseline `runs` times each, interleaved; which of the
/// two goes first alternates, so a drift in the machine's load hits both alike.
Pairs Interleave(int runs, const std::function<double()>& ours, const std::function<double()>& baseline);

/// One line of the final table: min and median of ours, of the baseline and
/// of the per-run ratio ours/baseline; `goal` is the highest ratio wanted
/// (0: none). bench/run reads these lines; everything else a program prints is detail.
void PrintRow(const std::string& label, const Pairs& pairs, const std::string& unit, const std::string& baselineName,
              double goal = 0);

/// Wall-clock milliseconds per call of f, over `iterations` calls.
double TimeMs(const std::function<void()>& f, int iterations = 1);

/// The value of "--name VALUE" on the command line, or the fallback.
std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback);

/// korvel-demo-shop on a free port of 127.0.0.1, ended with the object.
class DemoShop
{
public:
    explicit DemoShop(const std::string& program);
    ~DemoShop();
    DemoShop(const DemoShop&) = delete;
    DemoShop& operator=(const DemoShop&) = delete;

    /// "http://127.0.0.1:PORT"; empty when the shop did not come up.
    const std::string& Address() const { return address; }

private:
    pid_t pid = -1;
    std::string address;
};

/// A fresh folder under /tmp, removed with the object.
class TempFolder
{
public:
    explicit TempFolder(const std::string& tag);
    ~TempFolder();
    const std::string& Path() const { return path; }

private:
    std::string path;
};

/// Barcode records as a scanner would hold them: EAN-13 digits and a time.
BarcodeList MakeRecords(int count);

/// Keeps the compiler from dropping a computation whose result is unused.
template <class T> inline void KeepAlive(const T& value)
{
    asm volatile("" : : "r"(&value) : "memory");
}
