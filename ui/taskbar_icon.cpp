#include "ui/taskbar_icon.h"
#include "ui/control_ids.h"
#include "ui/lumitra_frm.h"
#include <wx/menu.h>

// One restore handler serves both the double click and the menu item.
// The menu's ids overlap the frame's (7000 is the language list); menu events
// stay with this handler and never reach the frame's table.
wxBEGIN_EVENT_TABLE(CTaskbarIcon, wxTaskBarIcon)
    EVT_CUSTOM(wxEVT_TASKBAR_LEFT_DCLICK, wxID_ANY, CTaskbarIcon::OnTrayRestore)
    EVT_MENU(ID_TRAY_EXIT, CTaskbarIcon::OnTrayExit)
    EVT_CUSTOM(wxEVT_MENU, ID_TRAY_DISPLAY, CTaskbarIcon::OnTrayRestore)
    EVT_MENU(ID_TRAY_HISTORY, CTaskbarIcon::OnTrayHistory)
wxEND_EVENT_TABLE()

wxMenu* CTaskbarIcon::CreatePopupMenu()
{
    auto* menu = new wxMenu;
    menu->Append(ID_TRAY_DISPLAY, "&Display...", wxString());
    if (pFrame) {
        // the catalogue's words, with a mnemonic on their first letter
        const wxString history = pFrame->CatalogueText("OrderHistoryLink");
        menu->Append(ID_TRAY_HISTORY, history.Contains("&") ? history : "&" + history, wxString());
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
    // through the close handler, which lets a password still being stored finish
    pFrame->Close(true);
}

void CTaskbarIcon::OnTrayHistory(wxCommandEvent&)
{
    if (pFrame) pFrame->OpenOrderHistory();
}
