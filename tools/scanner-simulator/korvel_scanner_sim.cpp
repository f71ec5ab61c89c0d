// korvel-scanner-sim: creates, fills, shows and clears simulated scanners.
#include "tools/scanner-simulator/scanner_memory.h"
#include "tools/scanner-simulator/udev_testbed.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace scanner_sim;

namespace {
const char kUsage[] =
    "usage: korvel-scanner-sim COMMAND PORT [ARGUMENTS]\n"
    "  create PORT                     a scanner with an empty memory\n"
    "  add [--time \"YYYY-MM-DD HH:MM:SS\"] PORT BARCODE...\n"
    "                                  store barcodes (\\xHH writes any byte)\n"
    "  show PORT                       print the scanner's memory file\n"
    "  clear PORT                      forget the stored barcodes\n"
    "  set PORT SETTING VALUE          text-flag N, time-stamp-flag N, fail-open 0|1,\n"
    "                                  fail-begin 0|1, fail-packets 1,3|none\n"
    "  path PORT                       print the memory file's path\n"
    "  remove PORT                     delete the memory file\n"
    "  plug PORT                       the scanner appears in the umockdev testbed\n"
    "                                  $UMOCKDEV_DIR: a program running there sees it arrive\n"
    "  unplug PORT                     the scanner leaves the testbed again\n"
    "PORT is a device node or its name (/dev/ttyACM0 or ttyACM0). The folder is\n"
    "$KORVEL_SCANNER_SIM_DIR, else $XDG_RUNTIME_DIR/korvel-scanner-sim.\n";

int Fail(const std::string& message)
{
    std::cerr << "korvel-scanner-sim: " << message << "\n";
    return 1;
}

bool MakeFolder(std::string& error)
{
    const std::string folder = MemoryFolder();
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    error = "cannot create " + folder + ": " + std::strerror(errno);
    return false;
}

/// Loads the memory, or starts an empty one when allowed.
bool Load(const std::string& path, ScannerMemory& memory, bool createMissing, std::string& error)
{
    if (createMissing && access(path.c_str(), F_OK) != 0) {
        memory = ScannerMemory();
        return MakeFolder(error);
    }
    return LoadMemory(path, memory, error);
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    std::string time = NowText();
    if (command == "add" && args.size() >= 2 && args[0] == "--time") {
        time = args[1];
        unsigned char packed[4];
        if (!PackTime(time, packed))
            return Fail("time \"" + time + "\" is not YYYY-MM-DD HH:MM:SS between 2000 and 2063");
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    std::string error;
    if (command == "plug" || command == "unplug") {
        const std::string testbed = TestbedFolder();
        if (testbed.empty())
            return Fail(command + " needs UMOCKDEV_DIR: the umockdev testbed folder the program runs in "
                                  "(see docs/scanner-simulator.md)");
        const bool done = command == "plug" ? PlugScanner(testbed, args[0], error)
                                            : UnplugScanner(testbed, args[0], error);
        return done ? 0 : Fail(error);
    }
    const std::string path = MemoryPath(args[0]);
    ScannerMemory memory;

    if (command == "path") {
        std::cout << path << "\n";
        return 0;
    }
    if (command == "show") {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return Fail(path + ": no such simulated scanner");
        std::cout << in.rdbuf();
        return 0;
    }
    if (command == "remove") {
        if (unlink(path.c_str()) != 0)
            return Fail(path + ": " + std::strerror(errno));
        return 0;
    }
    if (command == "create" || command == "add") {
        if (!Load(path, memory, true, error))
            return Fail(error);
        for (size_t i = 1; i < args.size(); ++i) {
            StoredBarcode barcode{time, std::string()};
            if (!UnescapeBytes(args[i], barcode.data))
                return Fail("bad escape in \"" + args[i] + "\": write a byte as \\xHH, a backslash as \\\\");
            memory.barcodes.push_back(barcode);
        }
    } else if (command == "clear") {
        if (!Load(path, memory, false, error))
            return Fail(error);
        memory.barcodes.clear();
    } else if (command == "set") {
        if (args.size() != 3)
            return Fail("set needs PORT SETTING VALUE");
        if (!Load(path, memory, true, error))
            return Fail(error);
        if (!ApplySetting(memory, args[1], args[2]))
            return Fail("cannot set " + args[1] + " to \"" + args[2] + "\"");
    } else {
        std::cerr << kUsage;
        return 2;
    }
    if (!SaveMemory(path, memory, error))
        return Fail(error);
    return 0;
}
