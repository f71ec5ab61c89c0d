// The notification-area icon, and how the window behaves with and without a
// notification area. Runs on a display of its own: a tray started here must
// not leak into other tests.
#include "tests/support/test_env.h"
#include "tests/ui/ui_test_support.h"
#include "ui/control_ids.h"
#include "ui/taskbar_icon.h"
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/utils.h>

namespace {
// trayer on the test's display; the tray is usable once it owns the selection.
class Trayer
{
public:
    Trayer()
    {
        pid = fork();
        if (pid == 0) {
            execlp("trayer", "trayer", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int tries = 0; tries < 100 && !wxTaskBarIcon::IsAvailable(); ++tries) wxMilliSleep(50);
    }
    ~Trayer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }

private:
    pid_t pid = -1;
};

class TrayIcon : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsolateUserData();
        WriteTestConfig(ThreeLanguages());
    }
};

void SendToTray(CTaskbarIcon* tray, wxEventType type, int id)
{
    if (type == wxEVT_MENU) {
        wxCommandEvent event(type, id);
        tray->ProcessEvent(event);
    } else {
        wxTaskBarIconEvent event(type, tray);
        tray->ProcessEvent(event);
    }
}
}

TEST_F(TrayIcon, MenuIsBuiltAfreshWithExactlyTwoItems)
{
    FrameUnderTest f;
    std::unique_ptr<wxMenu> first(f->pTaskbarIcon->CreatePopupMenu());
    std::unique_ptr<wxMenu> second(f->pTaskbarIcon->CreatePopupMenu());
    ASSERT_NE(first.get(), second.get());
    for (wxMenu* menu : {first.get(), second.get()}) {
        ASSERT_EQ(menu->GetMenuItemCount(), 2u);
        const wxMenuItem* display = menu->FindItemByPosition(0);
        const wxMenuItem* exit = menu->FindItemByPosition(1);
        EXPECT_EQ(display->GetId(), 6999);
        EXPECT_EQ(display->GetItemLabel(), "&Display...");
        EXPECT_EQ(display->GetKind(), wxITEM_NORMAL);
        EXPECT_EQ(display->GetHelp(), "");
        EXPECT_EQ(exit->GetId(), 7000);
        EXPECT_EQ(exit->GetItemLabel(), "E&xit");
        EXPECT_EQ(exit->GetKind(), wxITEM_NORMAL);
        EXPECT_EQ(menu->GetTitle(), "");
    }
}

class TrayRestore : public TrayIcon, public ::testing::WithParamInterface<bool>
{
};

TEST_P(TrayRestore, ShowsTheHiddenWindow)
{
    FrameUnderTest f;
    ASSERT_FALSE(f->IsShown());
    if (GetParam())
        SendToTray(f->pTaskbarIcon, wxEVT_TASKBAR_LEFT_DCLICK, wxID_ANY);
    else
        SendToTray(f->pTaskbarIcon, wxEVT_MENU, ID_TRAY_DISPLAY);
    EXPECT_TRUE(f->IsShown());
    EXPECT_FALSE(f->IsIconized());
}

INSTANTIATE_TEST_SUITE_P(DoubleClickOrDisplay, TrayRestore, ::testing::Bool());

TEST_F(TrayIcon, MenuCommandsNeverReachTheWindow)
{
    FrameUnderTest f;
    int reachedWindow = 0;
    f->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++reachedWindow; });
    SendToTray(f->pTaskbarIcon, wxEVT_MENU, ID_TRAY_DISPLAY);
    EXPECT_EQ(reachedWindow, 0);
    // 7000 is also the language list: its handler would enable the settings' Save
    EXPECT_FALSE(f->pSaveSettingsButton->IsEnabled());
    SendToTray(f->pTaskbarIcon, wxEVT_MENU, ID_TRAY_EXIT);
    EXPECT_EQ(reachedWindow, 0);
    EXPECT_FALSE(f->pSaveSettingsButton->IsEnabled());
}

TEST_F(TrayIcon, ExitDestroysTheWindow)
{
    FrameUnderTest f;
    SendToTray(f->pTaskbarIcon, wxEVT_MENU, ID_TRAY_EXIT);
    EXPECT_TRUE(wxPendingDelete.Member(f.frame));  // deleted when the loop is next idle
    Settle();
    EXPECT_EQ(wxTopLevelWindows.Find(f.frame), nullptr);
}

TEST_F(TrayIcon, WithoutANotificationAreaTheWindowStaysReachable)
{
    ASSERT_FALSE(wxTaskBarIcon::IsAvailable()) << "this display should have no tray";
    FrameUnderTest f;
    EXPECT_FALSE(f->HasTrayIcon());
    f->Show();
    Minimise(f.frame);
    EXPECT_TRUE(f->IsShown());
}

TEST_F(TrayIcon, WithANotificationAreaMinimisingHides)
{
    Trayer trayer;
    ASSERT_TRUE(wxTaskBarIcon::IsAvailable()) << "trayer did not take the tray";
    FrameUnderTest f;
    EXPECT_TRUE(f->HasTrayIcon());
    f->Show();
    Minimise(f.frame);
    EXPECT_FALSE(f->IsShown());
    SendToTray(f->pTaskbarIcon, wxEVT_MENU, ID_TRAY_DISPLAY);
    EXPECT_TRUE(f->IsShown());
}
