// Linux binding of the maker's library: a shared object "libcsp2.so" that
// exports the nine operations under their own names (the simulator is one).
#include "scanner/bound_scanner_library.h"
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>
#include <wx/log.h>
#include <wx/string.h>

namespace {
const char kLibraryName[] = "libcsp2.so";

std::string ExecutableFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

/// An empty or relative entry of LD_LIBRARY_PATH makes the loader look in the
/// folder the program was started from, where anything may lie.
bool SearchPathHasRelativeFolder()
{
    const char* path = std::getenv("LD_LIBRARY_PATH");
    if (!path)
        return false;
    const std::string folders = std::string(path) + ":";
    for (size_t at = 0, end; (end = folders.find_first_of(":;", at)) != std::string::npos; at = end + 1)
        if (folders[at] != '/')
            return true;
    return false;
}

class LinuxScannerLibrary : public BoundScannerLibrary<const char*>
{
public:
    LinuxScannerLibrary() { Load(); }
    ~LinuxScannerLibrary() override
    {
        if (handle)
            dlclose(handle);
    }

    std::string LibraryName() const override { return kLibraryName; }

private:
    void Load()
    {
        // The copy installed with the program wins over any system one: beside
        // it (build tree, unpacked archive), then in its own library folder.
        std::string tried;  // dlerror of each place, for the log
        std::string places;
        const std::string folder = ExecutableFolder();
        if (!folder.empty()) {
            // <prefix>/bin -> <prefix>/lib/korvel-scanner, named plainly for the user
            libraryFolder = folder.substr(0, folder.rfind('/')) + "/" KORVEL_LIBRARY_SUBDIR;
            places = folder + ", " + libraryFolder + " and ";
            for (const std::string& candidate : {folder + "/" + kLibraryName, libraryFolder + "/" + kLibraryName}) {
                handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (handle)
                    break;
                const char* reason = dlerror();
                tried += (tried.empty() ? "" : "; ") + std::string(reason ? reason : candidate);
            }
        }
        if (!handle) {
            const bool unsafe = SearchPathHasRelativeFolder();
            handle = unsafe ? nullptr : dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* reason = unsafe ? "not looked for in the system's search path: LD_LIBRARY_PATH names "
                                              "the current folder (an empty or relative entry)"
                                            : dlerror();
                tried += (tried.empty() ? "" : "; ") + std::string(reason ? reason : kLibraryName);
                whyNotLoaded = std::string("The scanner cannot be read: the scanner maker's library ") + kLibraryName +
                               " was not found in " + places + "the system's library search path. Install " +
                               kLibraryName + " in one of these places and start the program again.";
                Fail(tried);
                return;
            }
        }
        if (!Bind(openPort, "OpenScannerPort") || !Bind(beginReadOut, "BeginReadOut") ||
            !Bind(storedBarcodeCount, "StoredBarcodeCount") || !Bind(textFlag, "TextFlag") ||
            !Bind(timeStampFlag, "TimeStampFlag") || !Bind(copyPacket, "CopyPacket") ||
            !Bind(formatTimeStamp, "FormatTimeStamp") ||
            !Bind(clearStoredBarcodes, "ClearStoredBarcodes") || !Bind(endReadOut, "EndReadOut"))
            return;
        loaded = true;
    }

    template <typename Function>
    bool Bind(Function& function, const char* name)
    {
        dlerror();
        function = reinterpret_cast<Function>(dlsym(handle, name));
        if (function)
            return true;
        link_map* map = nullptr;
        const std::string path =
            dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name ? map->l_name
                                                                                            : kLibraryName;
        wrongFile = path;
        whyNotLoaded = std::string("The scanner cannot be read: ") + path + " has no function " + name +
                       ", so it is not the scanner maker's " + kLibraryName + ". Replace it with that one and start "
                       "the program again.";
        Fail(std::string("the function ") + name + " is missing from " + kLibraryName);
        return false;
    }

    void Fail(const std::string& detail) const
    {
        // A note at start; the user is told in a box once a scanner is plugged in.
        wxLogMessage("%s (%s)", wxString::FromUTF8(whyNotLoaded.c_str()), wxString::FromUTF8(detail.c_str()));
    }

    const char* Argument(const ScannerPort& port) const override { return port.device.c_str(); }

    void* handle = nullptr;
};
}

std::unique_ptr<ScannerLibrary> LoadScannerLibrary()
{
    return std::make_unique<LinuxScannerLibrary>();
}
