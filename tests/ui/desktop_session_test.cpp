// The window and its tray icon on a desktop as users have it: a window manager
// (openbox) and a notification area (trayer) on a 1024x768 screen of their own,
// driven with real input (xdotool) and read back from the X server.
#include "app/app_log.h"
#include "storage/preferences_file.h"
#include "tests/support/test_env.h"
#include "tests/ui/desktop_round_trip.h"
#include "tests/ui/ui_test_support.h"
#include "ui/control_ids.h"
#include "ui/custom_bitmap_panel.h"
#include "ui/taskbar_icon.h"
#include <array>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/datetime.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/eventfilter.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/stattext.h>
#include <wx/time.h>
#include <wx/utils.h>

namespace {
/// Output of a shell command (the X tools), trailing newline removed.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

/// Runs the event loop until done() holds or seconds pass; true when it held.
bool PumpUntil(const std::function<bool()>& done, double seconds = 15)
{
    const wxLongLong end = wxGetLocalTimeMillis() + wxLongLong(seconds * 1000);
    while (wxGetLocalTimeMillis() < end) {
        Settle();
        if (done()) return true;
        wxMilliSleep(20);
    }
    Settle();
    return done();
}

void Pump(double seconds)
{
    PumpUntil([] { return false; }, seconds);
}

class Child
{
public:
    explicit Child(const std::vector<std::string>& argv)
    {
        pid = fork();
        if (pid == 0) {
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
};

// A window manager on the test's display, gone again at the end of the test.
class WindowManager
{
public:
    WindowManager() : child({"openbox"})
    {
        // openbox puts its pid on the root only once it has taken the screen. Its name on
        // the supporting window is no proof: the previous test's openbox, killed but not
        // yet cleaned up by the server, still shows it, and a request sent then is lost.
        const std::string own = " = " + std::to_string(child.Pid());
        std::string root;
        if (!PumpUntil([&] {
                root = Shell("xprop -root _OPENBOX_PID");
                return root.size() >= own.size() && root.compare(root.size() - own.size(), own.size(), own) == 0;
            }))
            ADD_FAILURE() << "openbox (pid " << child.Pid() << ") never took the screen: root says " << root;
    }

private:
    Child child;
};

// A notification area at the top left, as wide as its icons.
class Trayer
{
public:
    Trayer()
        : child({"trayer", "--edge", "top", "--align", "left", "--widthtype", "request", "--height", "24",
                 "--SetDockType", "true"})
    {
        if (!PumpUntil([] { return wxTaskBarIcon::IsAvailable(); }))
            ADD_FAILURE() << "no notification area came up; trayer's panel: '" << Panel() << "'";
    }
    /// The trayer panel window, which holds the icons.
    static std::string Panel() { return Shell("xdotool search --classname '^panel$' | head -n1"); }
    static bool HoldsAnIcon()
    {
        const std::string panel = Panel();
        // the embedded icon window carries this program's name
        const std::string self = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetFullName().ToStdString();
        return !panel.empty() && Shell("xwininfo -tree -id " + panel).find(self) != std::string::npos;
    }

private:
    Child child;
};

// What the X server says about the window.
struct XWindow
{
    std::string id;
    std::string Info(const std::string& key) const
    {
        const std::string line = Shell("xwininfo -id " + id + " | grep '" + key + "'");
        return line.substr(line.find(':') + 1);
    }
    bool Viewable() const { return Info("Map State").find("IsViewable") != std::string::npos; }
    bool HiddenByWm() const
    {
        return Shell("xprop -id " + id + " _NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") != std::string::npos;
    }
    /// "Normal", "Iconic", or empty once withdrawn.
    std::string WmState() const
    {
        const std::string out = Shell("xprop -id " + id + " WM_STATE | grep 'window state'");
        return out.empty() ? out : out.substr(out.find(':') + 2);
    }
    /// The outer rectangle on screen, window manager's frame excluded.
    wxRect Geometry() const
    {
        return wxRect(std::stoi(Info("Absolute upper-left X")), std::stoi(Info("Absolute upper-left Y")),
                      std::stoi(Info("Width")), std::stoi(Info("Height")));
    }
};

XWindow MainWindow()
{
    return XWindow{Shell("xdotool search --name '^Korvel Scanner$' | tail -n1")};
}

bool ShownOnScreen(CLumitraFrm* frame, const XWindow& x)
{
    return frame->IsShown() && !frame->IsIconized() && x.Viewable() && !x.HiddenByWm();
}

void ClickTray(const std::string& button, int clicks)
{
    Shell("xdotool mousemove --window " + Trayer::Panel() + " 12 12 click --repeat " + std::to_string(clicks) +
          " --delay 100 " + button);
}

/// Right click on the icon, then the item by its mnemonic, as on a keyboard.
/// Counts the tray menu's "Display..." choices as they reach the program.
class DisplayChoices : public wxEventFilter
{
public:
    DisplayChoices() { wxEvtHandler::AddFilter(this); }
    ~DisplayChoices() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_MENU && event.GetId() == ID_TRAY_DISPLAY)
            ++count;
        return Event_Skip;
    }
    int count = 0;
};

/// Waits generously for the menu: on a loaded machine it is slow to appear.
/// In the background: the menu runs a loop of its own until it closes, and the
/// caller's pumping is what lets it appear.
void ChooseFromTrayMenu(const std::string& mnemonic)
{
    Shell("(xdotool mousemove --window " + Trayer::Panel() + " 12 12 click 3 sleep 2 key " + mnemonic +
          ") >/dev/null 2>&1 &");
}

XWindow ShowAndFind(CLumitraFrm* frame)
{
    frame->Show();
    XWindow x;
    if (!PumpUntil([&] {
            x = MainWindow();
            return !x.id.empty() && x.Viewable();
        }))
        ADD_FAILURE() << "the shown window never became viewable: window '" << x.id << "', map state"
                      << (x.id.empty() ? std::string(" (none)") : x.Info("Map State")) << ", shown " << frame->IsShown();
    return x;
}

class DesktopSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsolateUserData();
        WriteTestConfig(ThreeLanguages());
    }
};

enum class Restore { DoubleClick, DisplayMenu };

class TrayRestore : public DesktopSession, public ::testing::WithParamInterface<Restore>
{
};
}

TEST_P(TrayRestore, AlwaysBringsAMinimisedWindowBack)
{
    WindowManager openbox;
    Trayer trayer;
    FrameUnderTest f;
    ASSERT_TRUE(f->HasTrayIcon());
    ASSERT_TRUE(PumpUntil(Trayer::HoldsAnIcon)) << "the icon never reached the notification area";
    const XWindow x = ShowAndFind(f.frame);
    ASSERT_TRUE(ShownOnScreen(f.frame, x));

    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        Shell("xdotool windowminimize " + x.id);
        ASSERT_TRUE(PumpUntil([&] { return !f->IsShown() && !x.Viewable(); })) << "minimising did not hide it: shown " << f->IsShown() << ", map state"
                                                                  << x.Info("Map State") << ", WM state " << x.WmState();
        EXPECT_EQ(x.WmState(), "") << "a minimised window leaves the desktop for the tray";

        if (GetParam() == Restore::DoubleClick) {
            ClickTray("1", 2);
        } else {
            // a key pressed before a slow menu opened is lost: only then try the gesture again
            DisplayChoices chosen;
            ASSERT_TRUE(PumpUntil([&] {
                Shell("xdotool key Escape");
                ChooseFromTrayMenu("d");
                return PumpUntil([&] { return chosen.count > 0; }, 5);
            }, 40)) << "the menu never delivered Display...";
        }
        PumpUntil([&] { return ShownOnScreen(f.frame, x); });
        // a wrong order would minimise it again once everything under way is handled
        ASSERT_TRUE(DesktopRoundTrip());
        ASSERT_TRUE(ShownOnScreen(f.frame, x)) << "map state" << x.Info("Map State") << ", WM state " << x.WmState();
        EXPECT_EQ(x.WmState(), "Normal");
    }
}

INSTANTIATE_TEST_SUITE_P(FromTheTray, TrayRestore, ::testing::Values(Restore::DoubleClick, Restore::DisplayMenu),
                         [](const ::testing::TestParamInfo<Restore>& info) {
                             return info.param == Restore::DoubleClick ? "DoubleClick" : "DisplayMenu";
                         });

namespace {
/// The labels of a menu's items, as the user reads them.
std::vector<wxString> Labels(const wxMenu& menu)
{
    std::vector<wxString> labels;
    for (const wxMenuItem* item : menu.GetMenuItems())
        labels.push_back(item->GetItemLabel());
    return labels;
}

/// Chooses the item with that label, delivered as wx delivers a tray menu's choice: to the icon.
void Choose(CLumitraFrm* frame, const wxMenu& menu, const wxString& label)
{
    wxCommandEvent choice(wxEVT_MENU, menu.FindItem(label));
    frame->pTaskbarIcon->ProcessEvent(choice);
}
}

// Each opening of the tray menu gets a menu of its own (wx deletes it once it
// closes), and each of its three choices does what it says. The same choices
// through the real menu on a real tray are in the tests beside this one.
TEST_F(DesktopSession, EachTrayMenuOffersDisplayHistorySupportAndExitAndEachDoesWhatItSays)
{
    FrameUnderTest f;
    ASSERT_FALSE(f->IsShown());
    const std::vector<wxString> offered = {"&Display...", "&Order history...", "&Support information...", "E&xit"};
    std::unique_ptr<wxMenu> first(f->pTaskbarIcon->CreatePopupMenu());
    EXPECT_EQ(Labels(*first), offered);
    Choose(f.frame, *first, "Display...");
    const auto open = [&] { return wxTopLevelWindows.Find(f.frame) && !f->IsBeingDeleted(); };
    ASSERT_TRUE(PumpUntil([&] { return open() && f->IsShown() && !f->IsIconized(); })) << "Display... showed nothing";

    std::unique_ptr<wxMenu> second(f->pTaskbarIcon->CreatePopupMenu());
    ASSERT_NE(first.get(), second.get()) << "wx deletes each menu once it closes";
    EXPECT_EQ(Labels(*second), offered);
    Choose(f.frame, *second, "Order history...");
    const auto history = [] {
        for (const wxWindow* window : wxTopLevelWindows)
            if (window->GetLabel() == "Order history" && window->IsShown())
                return true;
        return false;
    };
    EXPECT_TRUE(PumpUntil(history)) << "Order history... showed no history";

    std::unique_ptr<wxMenu> support(f->pTaskbarIcon->CreatePopupMenu());
    Choose(f.frame, *support, "Support information...");
    const auto supportShown = [] {
        for (const wxWindow* window : wxTopLevelWindows)
            if (window->GetLabel() == "Support information" && window->IsShown()) return true;
        return false;
    };
    EXPECT_TRUE(PumpUntil(supportShown)) << "Support information... showed nothing";

    std::unique_ptr<wxMenu> third(f->pTaskbarIcon->CreatePopupMenu());
    EXPECT_EQ(Labels(*third), offered);
    Choose(f.frame, *third, "Exit");
    EXPECT_TRUE(PumpUntil([&] { return !open(); })) << "Exit left the window";
}

TEST_F(DesktopSession, ExitFromTheTrayMenuClosesTheWindowAndRemovesTheIcon)
{
    WindowManager openbox;
    Trayer trayer;
    FrameUnderTest f;
    ASSERT_TRUE(PumpUntil(Trayer::HoldsAnIcon));
    ShowAndFind(f.frame);
    ChooseFromTrayMenu("x");
    EXPECT_TRUE(PumpUntil([&] { return wxTopLevelWindows.Find(f.frame) == nullptr; }));
    EXPECT_TRUE(PumpUntil([] { return !Trayer::HoldsAnIcon(); }));
    EXPECT_EQ(MainWindow().id, "");
}

TEST_F(DesktopSession, WithoutANotificationAreaAMinimisedWindowStaysOnTheDesktop)
{
    WindowManager openbox;
    ASSERT_FALSE(wxTaskBarIcon::IsAvailable()) << "this display should have no tray";
    FrameUnderTest f;
    EXPECT_FALSE(f->HasTrayIcon());
    const XWindow x = ShowAndFind(f.frame);
    Shell("xdotool windowminimize " + x.id);
    EXPECT_TRUE(PumpUntil([&] { return x.WmState() == "Iconic"; })) << x.WmState();
    ASSERT_TRUE(DesktopRoundTrip()) << "the program's answer to the minimising, if any, is handled";
    EXPECT_EQ(x.WmState(), "Iconic") << "the window manager still offers it";
    EXPECT_TRUE(f->IsShown());
}

TEST_F(DesktopSession, HiddenAtStartWhiteAndNeverSmallerThanItsContent)
{
    WindowManager openbox;
    FrameUnderTest f;
    ASSERT_TRUE(DesktopRoundTrip()) << "a window shown at start would now be on screen";
    EXPECT_EQ(Shell("xdotool search --onlyvisible --name '^Korvel Scanner$'"), "");

    const XWindow x = ShowAndFind(f.frame);
    const wxRect laidOut = x.Geometry();
    // a user drags it smaller: the window manager holds it at its laid-out size
    Shell("xdotool windowsize " + x.id + " 200 150");
    ASSERT_TRUE(DesktopRoundTrip()) << "the window manager has handled the drag";
    EXPECT_EQ(x.Geometry().GetSize(), laidOut.GetSize());

    // nothing is clipped: every control lies inside the window
    const wxRect client(f->ClientToScreen(wxPoint(0, 0)), f->GetClientSize());
    for (wxWindow* panel : {static_cast<wxWindow*>(f->pTopPanel), static_cast<wxWindow*>(f->pBottomPanel)})
        for (wxWindow* control : panel->GetChildren())
            EXPECT_TRUE(client.Contains(control->GetScreenRect())) << control->GetName() << " id " << control->GetId();

    // the strip left of the panels shows the window's own background
    wxBitmap strip(3, 3);
    {
        wxScreenDC screen;
        wxMemoryDC memory(strip);
        memory.Blit(0, 0, 3, 3, &screen, client.x + 1, client.y + client.height / 2);
    }
    const wxImage pixels = strip.ConvertToImage();
    EXPECT_EQ(wxColour(pixels.GetRed(1, 1), pixels.GetGreen(1, 1), pixels.GetBlue(1, 1)), *wxWHITE);
}

// Without a window manager nothing else keeps a growing window on screen. (Openbox
// moves it back by itself, so a run under it cannot tell; its popup list was also
// too slow to drive reliably on a loaded machine.)
TEST_F(DesktopSession, AGrowingWindowStaysOnTheScreen)
{
    // a Dutch orders text that needs a window far wider than the English one
    const std::string longText(40, 'w');
    WriteTestConfig("<Languages><Language><Name>English</Name></Language><Language><Name>Dutch</Name>"
                    "<OrderStaticText>" + longText + "</OrderStaticText></Language></Languages>");
    FrameUnderTest f;
    const XWindow x = ShowAndFind(f.frame);
    const wxRect screen = wxDisplay(0u).GetGeometry();
    ASSERT_EQ(screen.width, 1024);
    const wxRect before = x.Geometry();
    ASSERT_TRUE(screen.Contains(before)) << "at " << before.x << "," << before.y << " size " << before.width << "x"
                                         << before.height;

    // open the list with the mouse and pick the next entry with the keyboard
    const wxRect combo = f->pLanguageCombo->GetScreenRect();
    // a window just mapped may take the first click only as focus: try again, as a user would
    ASSERT_TRUE(PumpUntil(
        [&] {
            Shell("xdotool mousemove " + std::to_string(combo.GetRight() - 8) + " " +
                  std::to_string(combo.y + combo.height / 2) + " click 1");
            Pump(1.5);
            Shell("xdotool key Down Return");
            return PumpUntil([&] { return f->pOrderStaticText->GetLabel() == longText; }, 3);
        },
        40));
    ASSERT_TRUE(PumpUntil([&] { return x.Geometry().width > before.width + 100; }));
    ASSERT_TRUE(DesktopRoundTrip(false)) << "any move after the growth is handled";

    const wxRect after = x.Geometry();
    ASSERT_GT(after.width, before.width + 100) << "the labels should have grown the window";
    EXPECT_TRUE(screen.Contains(after)) << "at " << after.x << "," << after.y << " size " << after.width << "x"
                                        << after.height;
}

namespace {
/// Notes and answers every modal box, as a user reading it and pressing OK.
class BoxReader : public wxModalDialogHook
{
public:
    BoxReader() { Register(); }
    ~BoxReader() override { Unregister(); }
    std::vector<std::string> boxes;

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        boxes.push_back((box ? box->GetMessage() : "dialog " + dialog->GetTitle()).utf8_string());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

/// Clicks the middle of a control with the mouse.
void ClickOn(wxWindow* control)
{
    const wxRect r = control->GetScreenRect();
    Shell("xdotool mousemove " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2) +
          " click 1");
}
}

// The user's login was still readable in the truncated file: it is kept under
// a name the start-up message gives, and the new settings are saved beside it.
TEST_F(DesktopSession, SavingOverAnUnreadableSettingsFileKeepsItUnderTheNameTheMessageGave)
{
    const wxString path = PreferencesFilePath();
    const std::string truncated = "<Preferences><Username>anna</Username><Password>c2VjcmV0</Pas";
    WriteFileBytes(path, truncated);
    const wxString kept = path + ".unreadable-" + wxDateTime::Now().FormatISODate();

    WindowManager openbox;
    BoxReader reader;
    AppLog programLog;  // the program's log: an error becomes a box when the loop is idle
    wxLog* previousLog = wxLog::SetActiveTarget(&programLog);
    {
        FrameUnderTest f;
        const XWindow x = ShowAndFind(f.frame);
        ASSERT_FALSE(x.id.empty());
        ASSERT_EQ(reader.boxes.size(), 1u) << "no message about the unreadable file";
        EXPECT_NE(reader.boxes[0].find(path.utf8_string()), std::string::npos) << reader.boxes[0];
        // the name the file is kept under, whole, on a line of its own
        EXPECT_NE(reader.boxes[0].find("\n" + kept.utf8_string()), std::string::npos) << reader.boxes[0];
        EXPECT_EQ(ReadFileBytes(path), truncated) << "starting alone changed the file";

        // as a user does, click again until the field has the keyboard: a window
        // just mapped may not be focused by the window manager yet
        ASSERT_TRUE(PumpUntil([&] {
            ClickOn(f->pUnameText);
            return PumpUntil([&] { return wxWindow::FindFocus() == f->pUnameText; }, 1);
        })) << "the user name field never took the keyboard";
        Shell("xdotool key ctrl+a type --delay 50 bob");
        ASSERT_TRUE(PumpUntil([&] { return f->pUnameText->GetValue() == "bob" && f->pSaveAccountButton->IsEnabled(); }))
            << "typed: '" << f->pUnameText->GetValue() << "'";
        ClickOn(f->pSaveAccountButton);
        EXPECT_TRUE(PumpUntil([&] { return !f->pSaveAccountButton->IsEnabled(); })) << "Save was not pressed";
    }
    wxLog::SetActiveTarget(previousLog);

    EXPECT_EQ(ReadFileBytes(kept), truncated) << "the unreadable file was not kept intact";
    UserPreferences saved;
    ReadPreferences(saved);
    EXPECT_EQ(saved.username, "bob");
    EXPECT_EQ(reader.boxes.size(), 1u) << "the save showed a box: " << reader.boxes.back();
}
