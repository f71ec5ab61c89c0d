#pragma once
// The support information window: the text to copy, a Copy and a Close button,
// its words from the catalogue the main window gives.
#include <functional>
#include <wx/frame.h>

class wxButton;
class wxStaticText;
class wxTextCtrl;

/// Shows the support information and copies it, whole, with one button; its
/// words in the user's language, the text itself in English for the shop.
class CSupportInfoFrm : public wxFrame
{
public:
    /// texts: the catalogue's optional texts in the window's language.
    CSupportInfoFrm(wxWindow* owner, const wxString& text, const std::function<wxString(const char*)>& texts);

private:
    void OnCopy(wxCommandEvent& event);
    void OnCloseButton(wxCommandEvent& event);

    std::function<wxString(const char*)> texts;
    wxTextCtrl* pInfoText = nullptr;

    wxDECLARE_EVENT_TABLE();
};
