// Stand-in for the scanner maker's CSP2.dll: serves packets the test chose
// and logs every call with its arguments, so a test can check what the
// program's ordinal binding really passes across the DLL boundary.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {
// One global Scanner holds the results that the FakeCsp2 functions set and the scanner operations
// hand out. A test resets it, chooses the return values and adds packets; each operation the
// program then calls logs itself before it answers. ClearStoredBarcodes drops only the packets,
// while FakeCsp2Reset also restores the default results and empties the log.
struct Scanner {
    int openResult = 0;
    int beginResult = 1;
    int textFlag = 1;
    int timeStampFlag = 1;
    std::vector<std::vector<unsigned char>> packets;
    std::set<int> failingCopies;
    std::string calls;
};
Scanner scanner;

// The attribute lets the compiler check arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this place on a definition.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    scanner.calls += line;
    scanner.calls += '\n';
}
}

extern "C" {
int OpenScannerPort(int port)
{
    Log("OpenScannerPort(%d)", port);
    return scanner.openResult;
}

int BeginReadOut(void)
{
    Log("BeginReadOut()");
    return scanner.beginResult;
}

int StoredBarcodeCount(void)
{
    Log("StoredBarcodeCount()");
    return static_cast<int>(scanner.packets.size());
}

int TextFlag(void)
{
    Log("TextFlag()");
    return scanner.textFlag;
}

int TimeStampFlag(void)
{
    Log("TimeStampFlag()");
    return scanner.timeStampFlag;
}

int CopyPacket(unsigned char* buffer, int index, int size)
{
    // Logged before the checks, so refused copies appear in the log too.
    Log("CopyPacket(%d,%d)", index, size);
    if (index < 0 || index >= static_cast<int>(scanner.packets.size()) || scanner.failingCopies.count(index))
        return 0;
    const std::vector<unsigned char>& packet = scanner.packets[index];
    // A packet longer than the buffer is cut: 10 bytes with a size of 4 copy 4 and return 4.
    const int n = std::min(size, static_cast<int>(packet.size()));
    std::memcpy(buffer, packet.data(), n);
    return n;
}

// The real format is the maker's secret; this one shows which four bytes arrived.
int FormatTimeStamp(const unsigned char* packed, char* out, int size)
{
    Log("FormatTimeStamp(%d)", size);
    // Bytes 12 0A FF 00 give "120AFF00", which needs a size of 9 with the terminator; a smaller
    // one cuts the text.
    std::snprintf(out, size, "%02X%02X%02X%02X", packed[0], packed[1], packed[2], packed[3]);
    return 0;
}

int ClearStoredBarcodes(void)
{
    Log("ClearStoredBarcodes()");
    scanner.packets.clear();
    return 0;
}

int EndReadOut(void)
{
    Log("EndReadOut()");
    return 0;
}

void FakeCsp2Reset(void)
{
    scanner = Scanner();
}

void FakeCsp2Serve(int openResult, int beginResult, int textFlag, int timeStampFlag)
{
    scanner.openResult = openResult;
    scanner.beginResult = beginResult;
    scanner.textFlag = textFlag;
    scanner.timeStampFlag = timeStampFlag;
}

void FakeCsp2AddPacket(const unsigned char* packet, int size)
{
    // Copies the bytes, so the caller's buffer need not outlive the call.
    scanner.packets.emplace_back(packet, packet + size);
}

void FakeCsp2FailCopy(int index)
{
    scanner.failingCopies.insert(index);
}

int FakeCsp2Calls(char* out, int size)
{
    // With size 0 nothing is written and out may be null, which lets a caller ask for the length
    // first. The result is the full length even when the text was cut, and it leaves out the
    // terminator.
    if (size > 0) {
        const int n = std::min(size - 1, static_cast<int>(scanner.calls.size()));
        std::memcpy(out, scanner.calls.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(scanner.calls.size());
}
}
