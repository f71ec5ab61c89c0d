#include "resources/embedded_resources.h"
#include <memory>
#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/xrc/xmlres.h>

#include "resources/logo_png.inc"
#include "resources/resend_png.inc"
#include "resources/app_icon_ico.inc"
#include "resources/lumitra_app_xrc.inc"

namespace {
struct EmbeddedFile
{
    const char* name;
    const unsigned char* bytes;
    size_t size;
    const char* mimeType;
};

// Names as the XRC document refers to them, relative to its own memory path.
const EmbeddedFile embeddedFiles[] = {
    {"XRC_resource/resource$._resources_images_logo.png", logo_png, sizeof logo_png, "image/png"},
    {"XRC_resource/resource$._resources_images_resend.png", resend_png, sizeof resend_png, "image/png"},
    {"XRC_resource/resource$._resources_images_round-nobackground-9696.ico", app_icon_ico, sizeof app_icon_ico,
     "image/x-icon"},
    {"XRC_resource/resource$._LumitraApp.xrc", lumitra_app_xrc, sizeof lumitra_app_xrc, "text/xml"},
};

// Only installs the memory handler when no one has yet: a second handler would
// answer the same names twice.
void EnsureMemoryFileSystem()
{
    wxMemoryFSHandler::AddFile("XRC_resource/dummy_file", wxString("dummy one"));
    wxFileSystem fileSystem;
    std::unique_ptr<wxFSFile> probe(fileSystem.OpenFile("memory:XRC_resource/dummy_file"));
    wxMemoryFSHandler::RemoveFile("XRC_resource/dummy_file");
    if (!probe) wxFileSystem::AddHandler(new wxMemoryFSHandler);
}
}

void RegisterEmbeddedResources()
{
    // the memory file system refuses a name it already holds, with an error box
    static bool registered = false;
    if (registered) return;
    registered = true;

    EnsureMemoryFileSystem();
    for (const EmbeddedFile& file : embeddedFiles)
        wxMemoryFSHandler::AddFileWithMimeType(file.name, file.bytes, file.size, file.mimeType);
    wxXmlResource::Get()->Load("memory:XRC_resource/resource$._LumitraApp.xrc");
}
