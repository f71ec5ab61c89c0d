#include "support/library_versions.h"
#include <dlfcn.h>
#include <expat.h>

wxString HttpLibraryVersion()
{
    // the library an upload loads, asked without binding the program to it
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return "libcurl.so.4 not loadable";
    using VersionFunction = const char* (*)();
    auto version = reinterpret_cast<VersionFunction>(dlsym(library, "curl_version"));
    const wxString text = version ? wxString::FromUTF8(version()) : wxString("libcurl.so.4 (no curl_version)");
    dlclose(library);
    return text;
}

wxString XmlLibraryVersion()
{
    return wxString::FromUTF8(XML_ExpatVersion());
}
