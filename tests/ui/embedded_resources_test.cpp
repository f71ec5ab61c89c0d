// The pictures and the icon built into the program.
#include "resources/embedded_resources.h"
#include "tests/support/test_env.h"
#include <gtest/gtest.h>
#include <memory>
#include <wx/filesys.h>
#include <wx/filefn.h>
#include <wx/xrc/xmlres.h>

// Loads the logo, the resend picture and the icon by name through wxXmlResource while the working
// directory is an empty folder, so that no relative path can supply them. It then checks their
// sizes, the icon's transparent corner and opaque centre, and that the memory file system offers
// no dummy_file.
TEST(EmbeddedResources, LoadWithoutFilesOnDiskAtTheirSizes)
{
    const wxString previous = wxGetCwd();
    wxSetWorkingDirectory(MakeTempFolder("empty-cwd"));
    wxXmlResource::Get()->InitAllHandlers();
    RegisterEmbeddedResources();

    const wxBitmap logo = wxXmlResource::Get()->LoadBitmap("Logo");
    const wxBitmap resend = wxXmlResource::Get()->LoadBitmap("Resend");
    const wxIcon icon = wxXmlResource::Get()->LoadIcon("AppIcon");
    // Restored before the first ASSERT, which would return early and leave later tests in the
    // empty folder.
    wxSetWorkingDirectory(previous);

    ASSERT_TRUE(logo.IsOk());
    EXPECT_EQ(logo.GetSize(), wxSize(323, 78));
    ASSERT_TRUE(resend.IsOk());
    EXPECT_EQ(resend.GetSize(), wxSize(44, 51));
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetSize(), wxSize(96, 96));
    // the emblem sits on a transparent ground
    const wxImage iconImage = wxBitmap(icon).ConvertToImage();
    ASSERT_TRUE(iconImage.HasAlpha());
    EXPECT_EQ(iconImage.GetAlpha(0, 0), 0);
    EXPECT_EQ(iconImage.GetAlpha(48, 48), 255);

    wxFileSystem fileSystem;
    std::unique_ptr<wxFSFile> dummy(fileSystem.OpenFile("memory:XRC_resource/dummy_file"));
    EXPECT_EQ(dummy, nullptr);
}
