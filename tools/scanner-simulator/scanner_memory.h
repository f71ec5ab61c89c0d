#pragma once
// The memory of one simulated scanner, kept in a small text file per port so
// the demo, the tests and the library stand-in share it across processes.
#include <set>
#include <string>
#include <vector>

namespace scanner_sim {

struct StoredBarcode
{
    std::string time;  // "YYYY-MM-DD HH:MM:SS"
    std::string data;  // raw bytes
};

struct ScannerMemory
{
    int textFlag = 1;
    int timeStampFlag = 1;
    bool failOpen = false;        // the port cannot be opened
    bool failBegin = false;       // BeginReadOut fails
    std::set<int> failPackets;    // CopyPacket fails for these indices
    std::vector<StoredBarcode> barcodes;
};

/// KORVEL_SCANNER_SIM_DIR, else $XDG_RUNTIME_DIR/korvel-scanner-sim, else /tmp/korvel-scanner-sim-<uid>.
std::string MemoryFolder();

/// The file for a port: "/dev/ttyACM0" and "ttyACM0" both give <folder>/ttyACM0.scanner;
/// a Windows port "COM3" gives <folder>/COM3-port.scanner.
std::string MemoryPath(const std::string& device);

/// False when the file is missing or malformed; error then says why.
bool LoadMemory(const std::string& path, ScannerMemory& memory, std::string& error);

/// One switch or flag line of the file: text-flag, time-stamp-flag,
/// fail-open, fail-begin or fail-packets. False for another name or a bad value.
bool ApplySetting(ScannerMemory& memory, const std::string& name, const std::string& value);

/// Replaces the file whole, never leaving a half-written one.
bool SaveMemory(const std::string& path, const ScannerMemory& memory, std::string& error);

/// Printable ASCII stays; backslash, blanks, control and non-ASCII bytes become \xHH.
std::string EscapeBytes(const std::string& bytes);
/// Reverses EscapeBytes; also accepts \\ for one backslash. False on a bad escape.
bool UnescapeBytes(const std::string& text, std::string& bytes);

/// The 4-byte packed form: big-endian bits year-2000:6 month:4 day:5 hour:5 minute:6 second:6.
bool PackTime(const std::string& text, unsigned char packed[4]);
std::string UnpackTime(const unsigned char packed[4]);

/// The current local time in the memory file's form.
std::string NowText();

}
