#pragma once
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

/// One line of the final table: ours against a baseline from the same run.
/// bench/run reads these lines; everything else a program prints is detail.
void PrintRow(const std::string& label, double ours, double baseline, const std::string& unit,
              const std::string& baselineName);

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

/// Console output as usual, and the median (or the single run) of each
/// benchmark kept in seconds for the table.
class MedianCollector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    /// Seconds; negative when the benchmark did not run or failed.
    double Seconds(const std::string& name) const;

private:
    std::map<std::string, double> medians;
    std::map<std::string, double> singles;
};

/// Runs the benchmarks given on the command line and returns the collector.
void RunBenchmarks(MedianCollector& collector);

/// Barcode records as a scanner would hold them: EAN-13 digits and a time.
#include "scanner/barcode_record.h"
BarcodeList MakeRecords(int count);
