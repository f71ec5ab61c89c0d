#include "upload/http_library.h"

#ifdef _WIN32

const HttpLibrary* LoadHttpLibrary(wxString&)
{
    static const HttpLibrary linked{&curl_global_init, &curl_easy_init,    &curl_easy_setopt, &curl_easy_perform,
                                    &curl_easy_getinfo, &curl_easy_cleanup, &curl_easy_strerror,
                                    &curl_url,          &curl_url_set,      &curl_url_get,
                                    &curl_url_cleanup,  &curl_free};
    return &linked;
}

#else

#include <dlfcn.h>
#include <mutex>

namespace
{
// The soname, not libcurl.so: that name exists only where the headers are installed.
const char* const kLibraryName = "libcurl.so.4";

struct Loaded
{
    HttpLibrary functions{};
    wxString whyNot;
};

template <typename Function>
bool Bind(void* library, const char* name, Function& function, wxString& whyNot)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        whyNot = wxString::Format("%s has no %s", kLibraryName, name);
    return function != nullptr;
}

Loaded Load()
{
    Loaded loaded;
    // Loaded here rather than linked: libcurl and its TLS libraries cost start-up time and
    // memory on every login, while most sessions never upload.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        const char* error = dlerror();
        loaded.whyNot = wxString::FromUTF8(error ? error : kLibraryName);
        return loaded;
    }
    HttpLibrary& f = loaded.functions;
    if (Bind(library, "curl_global_init", f.globalInit, loaded.whyNot) &&
        Bind(library, "curl_easy_init", f.easyInit, loaded.whyNot) &&
        Bind(library, "curl_easy_setopt", f.easySetopt, loaded.whyNot) &&
        Bind(library, "curl_easy_perform", f.easyPerform, loaded.whyNot) &&
        Bind(library, "curl_easy_getinfo", f.easyGetinfo, loaded.whyNot) &&
        Bind(library, "curl_easy_cleanup", f.easyCleanup, loaded.whyNot) &&
        Bind(library, "curl_easy_strerror", f.easyStrerror, loaded.whyNot) &&
        Bind(library, "curl_url", f.urlNew, loaded.whyNot) && Bind(library, "curl_url_set", f.urlSet, loaded.whyNot) &&
        Bind(library, "curl_url_get", f.urlGet, loaded.whyNot) &&
        Bind(library, "curl_url_cleanup", f.urlCleanup, loaded.whyNot) &&
        Bind(library, "curl_free", f.free, loaded.whyNot))
        return loaded;
    dlclose(library);
    return loaded;
}
}  // namespace

const HttpLibrary* LoadHttpLibrary(wxString& whyNot)
{
    static std::mutex guard;
    static HttpLibrary bound{};
    std::lock_guard<std::mutex> lock(guard);
    // Once bound, never unloaded: libcurl's global state lives as long as the program.
    // Until then each upload tries again, so installing the library needs no restart.
    if (!bound.easyInit)
    {
        Loaded loaded = Load();
        if (!loaded.whyNot.empty())
        {
            whyNot = loaded.whyNot;
            return nullptr;
        }
        bound = loaded.functions;
    }
    return &bound;
}

#endif
