// The embedded pictures loaded through XRC, as the window does, against
// decoding the same three files straight from memory. Each load is the first
// in a fresh process, as at start-up; the figure is that thread's CPU time.
//   bench_resources [--runs N]          on an X display (xvfb-run -a)
#include "bench/bench_support.h"
#include "resources/embedded_resources.h"
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/xrc/xmlres.h>

#include "resources/app_icon_ico.inc"
#include "resources/logo_png.inc"
#include "resources/resend_png.inc"

namespace {
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

bool LoadThroughXrc()
{
    wxXmlResource* resources = wxXmlResource::Get();
    resources->InitAllHandlers();
    RegisterEmbeddedResources();
    const wxBitmap logo = resources->LoadBitmap("Logo");
    const wxBitmap resend = resources->LoadBitmap("Resend");
    const wxIcon icon = resources->LoadIcon("AppIcon");
    return logo.IsOk() && resend.IsOk() && icon.IsOk();
}

wxImage Decode(const unsigned char* bytes, size_t size, wxBitmapType type)
{
    wxMemoryInputStream stream(bytes, size);
    return wxImage(stream, type);
}

bool LoadDirectly()
{
    const wxBitmap logo(Decode(logo_png, sizeof logo_png, wxBITMAP_TYPE_PNG));
    const wxBitmap resend(Decode(resend_png, sizeof resend_png, wxBITMAP_TYPE_PNG));
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(Decode(app_icon_ico, sizeof app_icon_ico, wxBITMAP_TYPE_ICO)));
    return logo.IsOk() && resend.IsOk() && icon.IsOk();
}

class OneLoad : public wxApp
{
public:
    bool OnInit() override
    {
        wxImage::AddHandler(new wxPNGHandler);
        wxImage::AddHandler(new wxICOHandler);
        const bool xrc = argc > 2 && argv[2] == "xrc";
        const double start = ThreadCpuMs();
        const bool ok = xrc ? LoadThroughXrc() : LoadDirectly();
        const double spent = ThreadCpuMs() - start;
        std::printf("%f\n", ok ? spent : -1.0);
        return false;  // one load, then the process ends
    }
};

/// Milliseconds one fresh process spent on its load; negative on failure.
double FreshProcess(const char* self, const char* way)
{
    const std::string command = std::string("'") + self + "' --one " + way;
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return -1;
    double ms = -1;
    if (std::fscanf(child, "%lf", &ms) != 1)
        ms = -1;
    pclose(child);
    return ms;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::string(argv[1]) == "--one") {
        wxApp::SetInstance(new OneLoad);
        return wxEntry(argc, argv) == 0 ? 0 : 1;
    }
    const int runs = std::atoi(Option(argc, argv, "--runs", "5").c_str());
    const Pairs pairs = Interleave(
        runs, [&] { return FreshProcess(argv[0], "xrc"); }, [&] { return FreshProcess(argv[0], "direct"); });
    PrintRow("Embedded pictures through XRC (CPU)", pairs, "ms", "the same three files decoded directly");
    return 0;
}
