// Linux binding of the maker's library: a shared object "libcsp2.so" that
// exports the nine operations under their own names (the simulator is one).
#include "scanner/bound_scanner_library.h"
#include <climits>
#include <dlfcn.h>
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

class LinuxScannerLibrary : public BoundScannerLibrary<const char*>
{
public:
    LinuxScannerLibrary() { Load(); }
    ~LinuxScannerLibrary() override
    {
        if (handle)
            dlclose(handle);
    }

private:
    void Load()
    {
        // The copy installed with the program wins over any system one: beside
        // it (build tree, unpacked archive), then in its own library folder.
        std::string tried;
        const std::string folder = ExecutableFolder();
        if (!folder.empty()) {
            for (const std::string& candidate : {folder + "/" + kLibraryName,
                                                 folder + "/../" KORVEL_LIBRARY_SUBDIR "/" + kLibraryName}) {
                handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (handle)
                    break;
                const char* reason = dlerror();
                tried += (tried.empty() ? "" : "; ") + std::string(reason ? reason : candidate);
            }
        }
        if (!handle) {
            handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* reason = dlerror();
                Fail(tried + (tried.empty() ? "" : "; ") + (reason ? reason : kLibraryName));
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
        Fail(std::string("the function ") + name + " is missing from " + kLibraryName);
        return false;
    }

    static void Fail(const std::string& detail)
    {
        // Scanner trouble is never an error box: the program stays usable
        // for resending orders, and this note tells why nothing is read.
        wxLogMessage("The scanner cannot be read: its library %s could not be loaded (%s). "
                     "Install %s beside the program.",
                     kLibraryName, wxString::FromUTF8(detail.c_str()), kLibraryName);
    }

    const char* Argument(const ScannerPort& port) const override { return port.device.c_str(); }

    void* handle = nullptr;
};
}

std::unique_ptr<ScannerLibrary> LoadScannerLibrary()
{
    return std::make_unique<LinuxScannerLibrary>();
}
