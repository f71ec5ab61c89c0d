#include "ui/taskbar_icon.h"
#include "ui/control_ids.h"
#include "ui/lumitra_frm.h"
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/window.h>

// One restore handler serves both the double click and the menu item.
// The menu's ids overlap the frame's (7000 is the language list); menu events
// stay with this handler and never reach the frame's table.
wxBEGIN_EVENT_TABLE(CTaskbarIcon, wxTaskBarIcon)
    EVT_CUSTOM(wxEVT_TASKBAR_LEFT_DCLICK, wxID_ANY, CTaskbarIcon::OnTrayRestore)
    EVT_MENU(ID_TRAY_EXIT, CTaskbarIcon::OnTrayExit)
    EVT_CUSTOM(wxEVT_MENU, ID_TRAY_DISPLAY, CTaskbarIcon::OnTrayRestore)
    EVT_MENU(ID_TRAY_HISTORY, CTaskbarIcon::OnTrayHistory)
    EVT_MENU(ID_TRAY_SUPPORT, CTaskbarIcon::OnTraySupport)
wxEND_EVENT_TABLE()

wxMenu* CTaskbarIcon::CreatePopupMenu()
{
    auto* menu = new wxMenu;
    menu->Append(ID_TRAY_DISPLAY, "&Display...", wxString());
    if (pFrame) {
        // the catalogue's words, with a mnemonic on their first letter
        const wxString history = pFrame->CatalogueText("OrderHistoryLink");
        menu->Append(ID_TRAY_HISTORY, history.Contains("&") ? history : "&" + history, wxString());
        const wxString support = pFrame->CatalogueText("SupportLink");
        menu->Append(ID_TRAY_SUPPORT, support.Contains("&") ? support : "&" + support, wxString());
    }
    menu->Append(ID_TRAY_EXIT, "E&xit", wxString());
    return menu;
}

void CTaskbarIcon::OnTrayRestore(wxEvent&)
{
    if (!pFrame) return;
    // Un-minimise first: a window shown while still marked minimised is mapped
    // minimised again, and minimising hides it at once.
    pFrame->Iconize(false);
    pFrame->Show(true);
    pFrame->Raise();
}

void CTaskbarIcon::OnTrayExit(wxCommandEvent&)
{
    if (!pFrame) return;
    wxLogMessage("Exit chosen from the tray.");
    // through the close handler, which lets a password still being stored finish;
    // an order under way is given up and an open question answered "Do not send"
    pFrame->RequestExit();
}

void CTaskbarIcon::OnTrayHistory(wxCommandEvent&)
{
    if (pFrame) pFrame->OpenOrderHistory();
}

void CTaskbarIcon::OnTraySupport(wxCommandEvent&)
{
    if (pFrame) pFrame->OpenSupportInformation();
}

bool CTaskbarIcon::SetIcon(const wxBitmapBundle& icon, const wxString& tooltip)
{
    const bool set = wxTaskBarIcon::SetIcon(icon, tooltip);
    GuardHiddenWindow();
    return set;
}

// On Windows the icon lives on a hidden frame of wx's own, a top-level window
// that a close request reaches too: taskkill /im, or an installer closing
// running programs, sends WM_CLOSE to every window. Destroyed by it, the
// frame would be deleted again with the icon at exit, a crash. The request
// goes to the main window instead, which ends the program and the icon with
// it; one that cannot be refused takes the icon down before its frame goes.
void CTaskbarIcon::GuardHiddenWindow()
{
#ifdef __WXMSW__
    if (hiddenWindowGuarded || !m_win) return;
    for (wxWindow* window : wxTopLevelWindows) {
        // wx's frame class is private to it; its address is all there is to know
        if (static_cast<void*>(window) != static_cast<void*>(m_win)) continue;
        window->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            if (event.CanVeto() && pFrame) {
                event.Veto();
                pFrame->Close();
                return;
            }
            RemoveIcon();
            m_win = nullptr;
            hiddenWindowGuarded = false;
            event.Skip();
        });
        hiddenWindowGuarded = true;
        return;
    }
#endif
}
