#pragma once
#include <wx/taskbar.h>

class CLumitraFrm;

/// The notification-area icon: double click or "Display..." brings the main
/// window back, "Exit" ends the program.
class CTaskbarIcon : public wxTaskBarIcon
{
public:
    CTaskbarIcon() = default;
    ~CTaskbarIcon() override = default;

    /// A new menu on every call; the base class shows and deletes it.
    wxMenu* CreatePopupMenu() override;

    bool SetIcon(const wxBitmapBundle& icon, const wxString& tooltip = wxString()) override;

    CLumitraFrm* pFrame = nullptr;  // not owned: the frame owns this icon

private:
    void OnTrayRestore(wxEvent& event);
    void OnTrayExit(wxCommandEvent& event);
    void OnTrayHistory(wxCommandEvent& event);
    void OnTraySupport(wxCommandEvent& event);
    void GuardHiddenWindow();

    bool hiddenWindowGuarded = false;

    wxDECLARE_EVENT_TABLE();
};
