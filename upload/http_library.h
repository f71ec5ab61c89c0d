#pragma once
// libcurl's easy interface, loaded at the first upload rather than linked: it costs
// start-up time and memory, and most sessions never upload.
#include <curl/curl.h>
#include <wx/string.h>

/// The parts of libcurl's easy interface the upload uses.
struct HttpLibrary
{
    CURLcode (*globalInit)(long flags);
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL* handle);
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...);
    void (*easyCleanup)(CURL* handle);
    const char* (*easyStrerror)(CURLcode code);
    // the address parser, so the log reads an address exactly as the transfer does
    CURLU* (*urlNew)();
    CURLUcode (*urlSet)(CURLU* url, CURLUPart part, const char* content, unsigned int flags);
    CURLUcode (*urlGet)(CURLU* url, CURLUPart part, char** content, unsigned int flags);  // const from libcurl 8.0
    void (*urlCleanup)(CURLU* url);
    void (*free)(void* pointer);
};

/// The library, loaded at the first call and kept for the program's life.
/// nullptr when it cannot be loaded; whyNot then says why.
const HttpLibrary* LoadHttpLibrary(wxString& whyNot);
