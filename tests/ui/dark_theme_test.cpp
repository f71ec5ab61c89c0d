// The window under a dark GTK theme (this binary runs with GTK_THEME=Adwaita:dark):
// the white background stays, so its texts must be drawn dark to be readable.
#include "tests/support/test_env.h"
#include "tests/ui/ui_test_support.h"
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace {
/// The control's pixels as they are on screen.
wxImage OnScreen(wxWindow* control)
{
    const wxRect r = control->GetScreenRect();
    wxBitmap shot(r.GetSize());
    {
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    return shot.ConvertToImage();
}

/// Pixels whose brightness is far from white: the strokes of dark letters.
int DarkPixels(const wxImage& image)
{
    int dark = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 255 - 300) ++dark;
    return dark;
}
}

TEST(DarkTheme, LabelsOnTheWhiteBackgroundAreDrawnDark)
{
    IsolateUserData();
    WriteTestConfig(ThreeLanguages());
    FrameUnderTest f;
    f->Show();
    for (int i = 0; i < 20; ++i) {
        Settle();
        wxMilliSleep(20);
    }
    for (wxStaticText* label : {f->pAccountStaticText, f->pUnameStaticTxt, f->pPasswdStaticText,
                                f->pOrderStaticText, f->pLanguageStaticText, f->pComPortStaticText}) {
        const wxImage pixels = OnScreen(label);
        EXPECT_GT(DarkPixels(pixels), 20) << "'" << label->GetLabel() << "' is not readable on its background";
        EXPECT_EQ(wxColour(pixels.GetRed(0, 0), pixels.GetGreen(0, 0), pixels.GetBlue(0, 0)), *wxWHITE)
            << "'" << label->GetLabel() << "' lost the white background";
    }
}
