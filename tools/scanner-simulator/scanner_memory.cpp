#include "tools/scanner-simulator/scanner_memory.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace scanner_sim {

namespace {
const char kHeader[] = "# Korvel scanner simulator: the memory of one simulated scanner\n";
const size_t kTimeLength = 19;  // "YYYY-MM-DD HH:MM:SS"

bool ParseFlag(const std::string& value, int& flag)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || errno != 0 || parsed < -1000000 || parsed > 1000000)
        return false;
    flag = static_cast<int>(parsed);
    return true;
}

bool ParseSwitch(const std::string& value, bool& on)
{
    if (value != "0" && value != "1")
        return false;
    on = value == "1";
    return true;
}

bool ParseIndices(const std::string& value, std::set<int>& indices)
{
    indices.clear();
    if (value == "none" || value.empty())
        return true;
    std::stringstream list(value);
    std::string item;
    while (std::getline(list, item, ',')) {
        int index;
        if (!ParseFlag(item, index) || index < 0)
            return false;
        indices.insert(index);
    }
    return true;
}

bool ParseBarcode(const std::string& value, StoredBarcode& barcode)
{
    unsigned char packed[4];
    if (value.size() < kTimeLength || !PackTime(value.substr(0, kTimeLength), packed))
        return false;
    barcode.time = value.substr(0, kTimeLength);
    if (value.size() == kTimeLength) {
        barcode.data.clear();
        return true;
    }
    return value[kTimeLength] == ' ' && UnescapeBytes(value.substr(kTimeLength + 1), barcode.data);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}

std::string MemoryFolder()
{
    if (const char* dir = std::getenv("KORVEL_SCANNER_SIM_DIR"); dir && *dir)
        return dir;
#ifdef _WIN32
    const char* temp = std::getenv("TEMP");
    return std::string(temp && *temp ? temp : ".") + "\\korvel-scanner-sim";
#else
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/korvel-scanner-sim";
    return "/tmp/korvel-scanner-sim-" + std::to_string(getuid());
#endif
}

std::string MemoryPath(const std::string& device)
{
    const size_t slash = device.find_last_of("/\\");
    std::string name = slash == std::string::npos ? device : device.substr(slash + 1);
    // Windows keeps "COM3.anything" for the port itself, so no file can bear
    // that name; Linux and Windows builds use the same file.
    if (name.size() > 3 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "com") == 0) &&
        name.find_first_not_of("0123456789", 3) == std::string::npos)
        name += "-port";
    return MemoryFolder() + "/" + name + ".scanner";
}

std::string EscapeBytes(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c > 0x20 && c < 0x7f && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

bool UnescapeBytes(const std::string& text, std::string& bytes)
{
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
                   HexDigit(text[i + 3]) >= 0) {
            bytes += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

bool PackTime(const std::string& text, unsigned char packed[4])
{
    unsigned year, month, day, hour, minute, second;
    char tail;
    if (text.size() != kTimeLength ||
        std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &year, &month, &day, &hour, &minute, &second,
                    &tail) != 6)
        return false;
    if (year < 2000 || year > 2063 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    const unsigned long value = (static_cast<unsigned long>(year - 2000) << 26) | (month << 22) | (day << 17) |
                                (hour << 12) | (minute << 6) | second;
    packed[0] = static_cast<unsigned char>(value >> 24);
    packed[1] = static_cast<unsigned char>(value >> 16);
    packed[2] = static_cast<unsigned char>(value >> 8);
    packed[3] = static_cast<unsigned char>(value);
    return true;
}

std::string UnpackTime(const unsigned char packed[4])
{
    const unsigned long value = (static_cast<unsigned long>(packed[0]) << 24) | (packed[1] << 16) |
                                (packed[2] << 8) | packed[3];
    char text[32];
    std::snprintf(text, sizeof text, "%04lu-%02lu-%02lu %02lu:%02lu:%02lu", 2000 + (value >> 26),
                  (value >> 22) & 0xf, (value >> 17) & 0x1f, (value >> 12) & 0x1f, (value >> 6) & 0x3f,
                  value & 0x3f);
    return text;
}

std::string NowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

bool ApplySetting(ScannerMemory& memory, const std::string& name, const std::string& value)
{
    if (name == "text-flag")
        return ParseFlag(value, memory.textFlag);
    if (name == "time-stamp-flag")
        return ParseFlag(value, memory.timeStampFlag);
    if (name == "fail-open")
        return ParseSwitch(value, memory.failOpen);
    if (name == "fail-begin")
        return ParseSwitch(value, memory.failBegin);
    if (name == "fail-packets")
        return ParseIndices(value, memory.failPackets);
    return false;
}

bool LoadMemory(const std::string& path, ScannerMemory& memory, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": no such simulated scanner";
        return false;
    }
    memory = ScannerMemory();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        StoredBarcode barcode;
        bool ok;
        if (key != "barcode")
            ok = ApplySetting(memory, key, value);
        else if ((ok = ParseBarcode(value, barcode)))
            memory.barcodes.push_back(barcode);
        if (!ok) {
            error = path + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

bool SaveMemory(const std::string& path, const ScannerMemory& memory, std::string& error)
{
    std::string text = kHeader;
    text += "text-flag " + std::to_string(memory.textFlag) + "\n";
    text += "time-stamp-flag " + std::to_string(memory.timeStampFlag) + "\n";
    text += std::string("fail-open ") + (memory.failOpen ? "1" : "0") + "\n";
    text += std::string("fail-begin ") + (memory.failBegin ? "1" : "0") + "\n";
    std::string indices;
    for (int index : memory.failPackets)
        indices += (indices.empty() ? "" : ",") + std::to_string(index);
    text += "fail-packets " + (indices.empty() ? std::string("none") : indices) + "\n";
    for (const StoredBarcode& barcode : memory.barcodes) {
        text += "barcode " + barcode.time;
        if (!barcode.data.empty())
            text += " " + EscapeBytes(barcode.data);
        text += "\n";
    }

    // Written beside the file and renamed over it, so a reader sees either
    // the old memory or the new one.
#ifdef _WIN32
    const std::string temporary = path + ".tmp" + std::to_string(GetCurrentProcessId());
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const bool written = out.write(text.data(), static_cast<std::streamsize>(text.size())) && out.flush();
    out.close();
    if (!written || !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = path + ": cannot be written (error " + std::to_string(GetLastError()) + ")";
        DeleteFileA(temporary.c_str());
        return false;
    }
#else
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         fsync(fd) == 0;
    const int writeError = errno;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(written ? errno : writeError);
        unlink(temporary.c_str());
        return false;
    }
#endif
    return true;
}

}
