/*
 * Builds a window around a read-only text and puts that text on the clipboard on request. The
 * constructor fetches the labels through the callback once, so they stay as they were at that
 * moment, while OnCopy asks the stored callback again for its error text. The event table ties
 * both buttons to their handlers by id.
 */
#include "ui/support_info_frm.h"
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
enum { ID_COPY_SUPPORT_BUTTON = 7300 };
}

wxBEGIN_EVENT_TABLE(CSupportInfoFrm, wxFrame)
    EVT_BUTTON(ID_COPY_SUPPORT_BUTTON, CSupportInfoFrm::OnCopy)
    EVT_BUTTON(wxID_CLOSE, CSupportInfoFrm::OnCloseButton)
wxEND_EVENT_TABLE()

CSupportInfoFrm::CSupportInfoFrm(wxWindow* owner, const wxString& text, const std::function<wxString(const char*)>& texts)
    : wxFrame(owner, wxID_ANY, texts("SupportTitle"), wxDefaultPosition, wxSize(720, 560),
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT, "supportInformation"),
      texts(texts)
{
    // A frame stretches its only child over its whole client area, so the sizer goes to the panel
    // and the frame needs none.
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* description = new wxStaticText(panel, wxID_ANY, texts("SupportDescription"));
    description->Wrap(680);  // every language's sentence fits the window's width
    sizer->Add(description, 0, wxALL | wxEXPAND, 8);
    pInfoText = new wxTextCtrl(panel, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP, wxDefaultValidator,
                               texts("SupportTitle"));
    pInfoText->SetFont(wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT));
    // Proportion 1 gives the text all spare height; the rows with 0 keep their own.
    sizer->Add(pInfoText, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* copy = new wxButton(panel, ID_COPY_SUPPORT_BUTTON, texts("CopySupportButton"));
    buttons->Add(copy, 0, wxALL, 8);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(panel, wxID_CLOSE, texts("CloseButton")), 0, wxALL, 8);
    sizer->Add(buttons, 0, wxEXPAND);
    panel->SetSizer(sizer);
    copy->SetDefault();
    copy->SetFocus();
}

void CSupportInfoFrm::OnCopy(wxCommandEvent&)
{
    // Closes the clipboard again on every return, the early one included.
    wxClipboardLocker locker;
    if (!locker) {
        wxLogError("%s", texts("SupportNotCopied"));
        return;
    }
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(pInfoText->GetValue()));
    wxTheClipboard->Flush();  // still there after the program ends
    wxLogMessage("The support information was copied.");
}

void CSupportInfoFrm::OnCloseButton(wxCommandEvent&)
{
    Close();
}
