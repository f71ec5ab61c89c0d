// The scanner simulator built as CSP2.dll, bound by the program's ordinal
// binding: it serves a simulated scanner's memory file written in the same
// text form the Linux tool korvel-scanner-sim writes.
#include "scanner/read_barcodes.h"
#include "scanner/scanner_library.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <windows.h>

namespace {
// Binary mode keeps line ends as they are in the file; a file that cannot be opened reads as an
// empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SimulatorCsp2, ExportsOrdinalsOnlyAndServesTheMemoryFileOfThePort)
{
    char folder[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
    // GetTempPathA returns a path ending in a backslash, so the name is simply appended. The
    // process id keeps runs at the same time apart.
    const std::string memoryFolder = std::string(folder) + "korvel-sim-test-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(memoryFolder.c_str(), nullptr);
    // msvcrt's own environment, which the DLL's getenv reads
    const std::string setting = "KORVEL_SCANNER_SIM_DIR=" + memoryFolder;
    ASSERT_EQ(0, _putenv(setting.c_str()));
    const std::string memory = memoryFolder + "\\COM7-port.scanner";
    std::ofstream file(memory, std::ios::binary);
    // The doubled backslashes put the escapes into the file as text, \x20 and \xFF; the read-out
    // must turn them into a space and the byte 0xFF.
    file << "text-flag 1\ntime-stamp-flag 1\nfail-open 0\nfail-begin 0\nfail-packets none\n"
            "barcode 2026-03-01 09:15:00 4006381333931\n"
            "barcode 2026-03-01 09:15:07 A\\x20B\\xFF\n";
    // Closing writes out the buffer before the DLL opens the file, and the check after it also
    // catches a failed write.
    file.close();
    ASSERT_TRUE(file) << memory;

    const auto library = LoadScannerLibrary();
    ASSERT_TRUE(library->IsLoaded());
    // Finds the module the binding has already loaded, without loading it again or adding a
    // reference.
    HMODULE module = GetModuleHandleW(L"CSP2.dll");
    ASSERT_NE(nullptr, module);
    for (const char* name : {"OpenScannerPort", "BeginReadOut", "CopyPacket", "FormatTimeStamp", "EndReadOut"})
        EXPECT_EQ(nullptr, reinterpret_cast<void*>(GetProcAddress(module, name))) << name << " exported by name";

    EXPECT_LT(library->OpenScannerPort(ScannerPort{8, "COM8"}), 0) << "no memory file for COM8";
    // Port 7 leads to COM7-port.scanner, the file written above.
    ASSERT_GE(library->OpenScannerPort(ScannerPort{7, "COM7"}), 0);
    BarcodeList records;
    const ReadOutcome outcome = ReadBarcodes(*library, L"1", records);
    EXPECT_EQ(2, outcome.stored);
    EXPECT_TRUE(outcome.cleared);
    const BarcodeList expected = {{"2026-03-01 09:15:00", "4006381333931"}, {"2026-03-01 09:15:07", "A B\xFF"}};
    EXPECT_EQ(expected, records);
    EXPECT_EQ(std::string::npos, ReadFile(memory).find("barcode")) << "cleared after the read-out";

    // The file goes first because RemoveDirectoryA removes only an empty folder.
    DeleteFileA(memory.c_str());
    RemoveDirectoryA(memoryFolder.c_str());
}
}
