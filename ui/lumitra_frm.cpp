#include "ui/lumitra_frm.h"
#include "localisation/optional_texts.h"
#include "resources/embedded_resources.h"
#include "scanner/port_discovery.h"
#include "storage/data_folders.h"
#include "storage/history_file.h"
#include "storage/preferences_file.h"
#include "ui/browser_launcher.h"
#include "ui/control_ids.h"
#include "ui/custom_bitmap_panel.h"
#include "ui/default_icons.h"
#include "ui/missing_setting.h"
#include "ui/taskbar_icon.h"
#include "upload/upload_barcodes.h"
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/hyperlink.h>
#include <wx/iconbndl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>
#include <algorithm>

namespace {
const int border = 5;
const int linkStyle = wxHL_CONTEXTMENU | wxHL_ALIGN_LEFT | wxNO_BORDER;
const char* const windowIconFile = "round-nobackground-9696.ico";
// the port field when no port is saved yet
const char* const kNoPortText = "NO COM port selected";

wxString ShopHostName(const wxString& webserviceUrl)
{
    const wxString host = ShopHost(webserviceUrl);
    return host.empty() ? wxString("web shop") : host;
}

wxFont LinkFont()
{
    return wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, true, "MS Sans Serif");
}

wxHyperlinkCtrl* NewLink(wxWindow* parent, wxWindowID id, const wxString& label)
{
    auto* link = new wxHyperlinkCtrl(parent, id, label, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     linkStyle, "hyperlink");
    link->SetFont(LinkFont());
    link->SetURL(wxEmptyString);  // wx takes the label as the address when none is given
    return link;
}

wxStaticText* NewText(wxWindow* parent, wxWindowID id, const wxString& label, const wxString& name)
{
    return new wxStaticText(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, name);
}

wxTextCtrl* NewField(wxWindow* parent, wxWindowID id, long style = 0)
{
    return new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator,
                          "text");
}

wxButton* NewDisabledButton(wxWindow* parent, wxWindowID id, const wxString& label)
{
    auto* button = new wxButton(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    button->Disable();
    return button;
}

wxStaticBox* NewGroupBox(wxWindow* parent, const wxString& label)
{
    return new wxStaticBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "groupBox");
}

wxBoxSizer* Row(wxWindow* left, int leftProportion, int leftFlags, wxWindow* right, int rightProportion,
                int rightFlags)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(left, leftProportion, leftFlags, border);
    row->Add(right, rightProportion, rightFlags, border);
    return row;
}
}

wxBEGIN_EVENT_TABLE(CLumitraFrm, wxFrame)
    EVT_HYPERLINK(ID_RESEND_LINK, CLumitraFrm::OnResendLastOrder)
    EVT_BUTTON(ID_SAVE_ACCOUNT_BUTTON, CLumitraFrm::OnSaveAccount)
    EVT_BUTTON(ID_SAVE_SETTINGS_BUTTON, CLumitraFrm::OnSaveSettings)
    EVT_TEXT(ID_UNAME_TEXT, CLumitraFrm::OnAccountTextChanged)
    EVT_TEXT(ID_PASSWD_TEXT, CLumitraFrm::OnAccountTextChanged)
    EVT_COMBOBOX(ID_LANGUAGE_COMBO, CLumitraFrm::OnLanguageSelected)
    EVT_ICONIZE(CLumitraFrm::OnIconize)
    EVT_SHOW(CLumitraFrm::OnShown)
    EVT_HYPERLINK(ID_HISTORY_LINK, CLumitraFrm::OnOrderHistoryLink)
    EVT_HYPERLINK(ID_SUPPORT_LINK, CLumitraFrm::OnSupportLink)
    EVT_HYPERLINK(ID_REGISTER_LINK, CLumitraFrm::OnShopLink)
    EVT_HYPERLINK(ID_LOST_LINK, CLumitraFrm::OnShopLink)
    EVT_CLOSE(CLumitraFrm::OnClose)
wxEND_EVENT_TABLE()

CLumitraFrm::CLumitraFrm(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame")
{
    // boxes shown before the window's language is applied speak the saved one
    SetShownLanguage(settings.languages, settings.preferences.language);
    AccountHost& accountHost = *this;
    account = std::make_unique<SavedAccount>(accountHost, settings.preferences);
    LoadResources();
    CreateTrayIcon();
    SetWindowIcons();
    // The controls of the hidden window wait until it is first shown or a
    // scanner needs them: creating and measuring them, with the information
    // page, took a quarter of the start's CPU.

    scannerLibrary = LoadScannerLibrary();
    findScannerPorts = FindScannerPorts;
    OrderHost& host = *this;
    orders = std::make_unique<OrderPipeline>(host, settings, scannerLibrary, findScannerPorts);
#ifndef __WXMSW__
    deviceMonitor = StartDeviceMonitor([this](PortEvent e, const wxString& p) { OnPortEvent(e, p); });
#endif
    // once the loop runs: reading the history's heads is no part of start-up
    CallAfter(&CLumitraFrm::RefreshNotSentCount);
}

CLumitraFrm::~CLumitraFrm()
{
    // the count reads the history through wx, which must not be torn down under it
    notSentCounting.Take(std::chrono::seconds(10));
    delete pTaskbarIcon;
}

void CLumitraFrm::BuildContents()
{
    if (pTopPanel) return;
    CreateControls();
    FillFromSettings();
    ApplyLanguage();
    // the catalogue's labels change the size the layout needs; start at exactly that size
    GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    pRegisterLink->SetURL(settings.service.registerUrl);
    pLostLink->SetURL(settings.service.lostPasswordUrl);
}

bool CLumitraFrm::Show(bool show)
{
    if (show) BuildContents();
    shownByProgram = show;
    return wxFrame::Show(show);
}

void CLumitraFrm::LoadResources()
{
    wxXmlResource* resources = wxXmlResource::Get();
    resources->InitAllHandlers();
    RegisterEmbeddedResources();
    logoBitmap = resources->LoadBitmap("Logo");
    resendBitmap = resources->LoadBitmap("Resend");
    appIcon = resources->LoadIcon("AppIcon");
}

void CLumitraFrm::CreateControls()
{
    const wxString host = ShopHostName(settings.service.webserviceUrl);
    const int expandAll = wxEXPAND | wxALL;
    const int centreAll = wxALL | wxALIGN_CENTER;

    auto* windowSizer = new wxBoxSizer(wxVERTICAL);
    pTopPanel = new CCustomBitmapPanel(this, ID_TOP_PANEL);
    auto* topSizer = new wxBoxSizer(wxHORIZONTAL);
    auto* leftColumn = new wxBoxSizer(wxVERTICAL);
    topSizer->Add(leftColumn, 1, expandAll, border);

    // the displayed logo is the installed file, not the embedded copy
    pLogoBitmap = new wxStaticBitmap(pTopPanel, ID_LOGO_BITMAP,
                                     wxBitmap(GetConfigFolder() + "logo.png", wxBITMAP_TYPE_PNG), wxDefaultPosition,
                                     wxDefaultSize, 0, "staticBitmap");
    leftColumn->Add(pLogoBitmap, 0, wxALL, border);

    pAccountStaticBox = NewGroupBox(pTopPanel, host + " account");
    auto* accountSizer = new wxStaticBoxSizer(pAccountStaticBox, wxVERTICAL);
    leftColumn->Add(accountSizer, 0, expandAll, border);
    pAccountStaticText =
        NewText(pTopPanel, ID_ACCOUNT_STATIC_TEXT, "Please fill in your " + host + " username\nand password", "staticText");
    accountSizer->Add(pAccountStaticText, 0, expandAll, border);

    pUnameStaticTxt = NewText(pTopPanel, ID_UNAME_STATIC_TXT, "Website username:", "pUnameStaticTxt");
    pUnameText = NewField(pTopPanel, ID_UNAME_TEXT);
    accountSizer->Add(Row(pUnameStaticTxt, 1, expandAll, pUnameText, 1, expandAll), 0, expandAll, border);

    pPasswdStaticText = NewText(pTopPanel, ID_PASSWD_STATIC_TEXT, "Website password:", "pPasswdStaticText");
    pPasswdText = NewField(pTopPanel, ID_PASSWD_TEXT, wxTE_PASSWORD);
    accountSizer->Add(Row(pPasswdStaticText, 1, centreAll, pPasswdText, 1, centreAll), 0, expandAll, border);

    pRegisterLink = NewLink(pTopPanel, ID_REGISTER_LINK, "Register");
    pLostLink = NewLink(pTopPanel, ID_LOST_LINK, "Lost Username or Password");
    auto* linkRow = Row(pRegisterLink, 0, expandAll, pLostLink, 1, expandAll);
    pSaveAccountButton = NewDisabledButton(pTopPanel, ID_SAVE_ACCOUNT_BUTTON, "Save");
    linkRow->Add(pSaveAccountButton, 0, centreAll, border);
    accountSizer->Add(linkRow, 0, expandAll, border);

    pInfoHtml = new wxHtmlWindow(pTopPanel, ID_INFO_HTML, wxDefaultPosition, wxDefaultSize, wxSUNKEN_BORDER,
                                 "htmlWindow");
    topSizer->Add(pInfoHtml, 1, expandAll, border);
    pInfoHtml->SetPage("<html><body>Hello, world!</body></html>");

    pTopPanel->SetSizer(topSizer);
    windowSizer->Add(pTopPanel, 0, wxEXPAND | wxTOP | wxLEFT, border);

    pBottomPanel = new CCustomBitmapPanel(this, ID_BOTTOM_PANEL);
    auto* bottomSizer = new wxBoxSizer(wxHORIZONTAL);

    pOrderStaticBox = NewGroupBox(pBottomPanel, "Orders");
    auto* orderSizer = new wxStaticBoxSizer(pOrderStaticBox, wxVERTICAL);
    bottomSizer->Add(orderSizer, 1, expandAll, border);
    pOrderStaticText = NewText(pBottomPanel, ID_ORDER_STATIC_TEXT, "View your order history or resend the last order.",
                               "staticText");
    orderSizer->Add(pOrderStaticText, 0, expandAll, border);
    pResendBitmap = new wxStaticBitmap(pBottomPanel, ID_RESEND_BITMAP, resendBitmap, wxDefaultPosition,
                                       wxDefaultSize, 0, "staticBitmap");
    pResendLink = NewLink(pBottomPanel, ID_RESEND_LINK, "Resend Last Order");
    pHistoryLink = NewLink(pBottomPanel, ID_HISTORY_LINK, "Order history...");
    auto* resendRow = Row(pResendBitmap, 0, expandAll, pResendLink, 1, expandAll);
    resendRow->Add(pHistoryLink, 0, expandAll, border);
    orderSizer->Add(resendRow, 1, expandAll, border);
    pSupportLink = NewLink(pBottomPanel, ID_SUPPORT_LINK, "Support information...");
    orderSizer->Add(pSupportLink, 0, expandAll, border);

    pSettingStaticBox = NewGroupBox(pBottomPanel, "Settings");
    auto* settingSizer = new wxStaticBoxSizer(pSettingStaticBox, wxVERTICAL);
    bottomSizer->Add(settingSizer, 1, expandAll, border);
    pLanguageStaticText = NewText(pBottomPanel, ID_LANGUAGE_STATIC_TEXT, "Language:", "staticText");
    pLanguageCombo = new wxComboBox(pBottomPanel, ID_LANGUAGE_COMBO, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    0, nullptr, 0, wxDefaultValidator, "comboBox");
    settingSizer->Add(Row(pLanguageStaticText, 0, expandAll, pLanguageCombo, 1, expandAll), 0, expandAll, border);
    pComPortStaticText = NewText(pBottomPanel, ID_COM_PORT_STATIC_TEXT, "COM Port:", "staticText");
    pComPortText = NewField(pBottomPanel, ID_COM_PORT_TEXT);
    settingSizer->Add(Row(pComPortStaticText, 0, expandAll, pComPortText, 1, expandAll), 0, expandAll, border);
    pAutoscanButton = NewDisabledButton(pBottomPanel, ID_AUTOSCAN_BUTTON, "Auto Scan");
    pSaveSettingsButton = NewDisabledButton(pBottomPanel, ID_SAVE_SETTINGS_BUTTON, "Save");
    settingSizer->Add(Row(pAutoscanButton, 1, wxALL, pSaveSettingsButton, 1, wxALL), 0, expandAll, border);

    pBottomPanel->SetSizer(bottomSizer);
    windowSizer->Add(pBottomPanel, 0, wxEXPAND | wxTOP | wxLEFT, border);

    SetSizer(windowSizer);
    windowSizer->SetSizeHints(this);
    SetBackgroundColour(wxColour(255, 255, 255));
    ColourTextsDark();
    Centre(wxBOTH);
}

void CLumitraFrm::CreateTrayIcon()
{
    pTaskbarIcon = new CTaskbarIcon;
    pTaskbarIcon->pFrame = this;
    // Without a notification area SetIcon still "succeeds", but nobody could
    // ever click the icon, so the window must stay reachable on its own.
    trayTooltip = "Korvel scanner";
    if (appIcon.IsOk())
        hasTrayIcon = pTaskbarIcon->SetIcon(appIcon, trayTooltip) && wxTaskBarIcon::IsAvailable();
}

void CLumitraFrm::SetWindowIcons()
{
    // One bundle, so the small file icon serves the title bar and the large
    // embedded one the switcher; a missing file is normal outside Windows.
    wxIconBundle icons;
    if (wxFileName::FileExists(windowIconFile)) {
        wxIcon fromFile(windowIconFile, wxBITMAP_TYPE_ICO);
        if (fromFile.IsOk()) icons.AddIcon(fromFile);
    }
    if (appIcon.IsOk()) icons.AddIcon(appIcon);
    if (icons.IsEmpty()) return;
    SetIcons(icons);
    SetDefaultWindowIcons(icons);
}

void CLumitraFrm::FillFromSettings()
{
    const UserPreferences& prefs = settings.preferences;
    pUnameText->ChangeValue(prefs.username);
    pPasswdText->ChangeValue(prefs.password);
    ShowSavedPort();

    // one call: appending item by item costs GTK time per item already listed
    wxArrayString names;
    names.reserve(settings.languages.size());
    for (const LanguageEntry& entry : settings.languages)
        if (!entry.Name.empty()) names.push_back(entry.Name);
    if (names.empty()) names.push_back("English");
    pLanguageCombo->Set(names);

    const int saved = prefs.language.empty() ? wxNOT_FOUND : pLanguageCombo->FindString(prefs.language, false);
    pLanguageCombo->SetSelection(saved == wxNOT_FOUND ? 0 : saved);
}

void CLumitraFrm::ShowSavedPort()
{
    // the placeholder goes in with a change notification, a saved port without
    if (!settings.preferences.port.empty())
        pComPortText->ChangeValue(settings.preferences.port);
    else
        pComPortText->SetValue(kNoPortText);
}

void CLumitraFrm::FitToLabels()
{
    // Catalogue labels are often longer than the built-in ones; grow the
    // window so none is clipped, but never shrink what the user sized.
    wxSizer* sizer = GetSizer();
    if (!sizer) return;
    SetMinSize(wxDefaultSize);
    const wxSize needed = sizer->ComputeFittingWindowSize(this);
    SetSizeHints(needed);
    const wxSize current = GetSize();
    if (current.x < needed.x || current.y < needed.y)
        SetSize(wxSize(std::max(current.x, needed.x), std::max(current.y, needed.y)));
    Layout();
    pTopPanel->Layout();
    pBottomPanel->Layout();
    KeepOnDisplay();
}

void CLumitraFrm::KeepOnDisplay()
{
    // a window grown to the right of its display would be cut off there
    const int index = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    wxPoint position = GetPosition();
    const wxSize size = GetSize();
    position.x = std::max(area.x, std::min(position.x, area.GetRight() + 1 - size.x));
    position.y = std::max(area.y, std::min(position.y, area.GetBottom() + 1 - size.y));
    if (position != GetPosition()) Move(position);
}

void CLumitraFrm::OnShopLink(wxHyperlinkEvent& event)
{
    if (event.GetURL().empty()) {
        const bool isRegister = event.GetId() == ID_REGISTER_LINK;
        TellLinkNotSet(this, (isRegister ? pRegisterLink : pLostLink)->GetLabel(), isRegister ? "Register" : "Password",
                       CatalogueText("LinkNotSet"));
        return;
    }
    // wx's own launch would fail with a line on standard error only
    OpenInBrowser(event.GetURL(), PageKind::Other);
}

void CLumitraFrm::OnResendLastOrder(wxHyperlinkEvent&)
{
    // The second click of a double click, or one made while the resend ran and
    // delivered only after it, is not a new request.
    const int doubleClick = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC, this);
    if (std::chrono::steady_clock::now() - resendEnded < std::chrono::milliseconds(doubleClick > 0 ? doubleClick : 500)) {
        wxLogMessage("Resend Last Order was ignored: the click came with the one before it.");
        return;
    }
    orders->ResendLastOrder();
    resendEnded = std::chrono::steady_clock::now();
}

void CLumitraFrm::OnSaveAccount(wxCommandEvent&)
{
    account->Save();
}

void CLumitraFrm::EnteredAccount(wxString& username, wxString& password)
{
    username = pUnameText->GetValue();
    password = pPasswdText->GetValue();
}

void CLumitraFrm::ShowSavedPassword(const wxString& password)
{
    // what the user typed meanwhile stays in the field; fields not built yet take it when they are
    if (pPasswdText && pPasswdText->GetValue().empty())
        pPasswdText->ChangeValue(password);
}

void CLumitraFrm::OfferSave(bool offered)
{
    pSaveAccountButton->Enable(offered);
}

void CLumitraFrm::WaitingForKeyring(bool waiting)
{
    if (waiting)
        wxBeginBusyCursor();
    else
        wxEndBusyCursor();
}

void CLumitraFrm::Warn(const wxString& text)
{
    wxMessageBox(text, "Korvel Scanner", wxOK | wxICON_WARNING);
}

void CLumitraFrm::OnSaveSettings(wxCommandEvent&)
{
    settings.preferences.language = pLanguageCombo->GetValue();
    settings.preferences.port = pComPortText->GetValue();
    if (WritePreferences(settings.preferences)) pSaveSettingsButton->Disable();
}

void CLumitraFrm::OnAccountTextChanged(wxCommandEvent&)
{
    pSaveAccountButton->Enable();
}

void CLumitraFrm::OnLanguageSelected(wxCommandEvent&)
{
    ApplyLanguage();
    pSaveSettingsButton->Enable(SettingsDifferFromSaved());
}

bool CLumitraFrm::SettingsDifferFromSaved() const
{
    // a language chosen and shown stays to be saved whatever a scan does meanwhile;
    // compared with what the window shows for the saved values (FillFromSettings)
    const UserPreferences& prefs = settings.preferences;
    const int savedLanguage = prefs.language.empty() ? wxNOT_FOUND : pLanguageCombo->FindString(prefs.language, false);
    const bool languageDiffers = pLanguageCombo->GetSelection() != (savedLanguage == wxNOT_FOUND ? 0 : savedLanguage);
    const wxString port = pComPortText->GetValue();
    const bool portDiffers = prefs.port.empty() ? !port.empty() && port != kNoPortText : port != prefs.port;
    return languageDiffers || portDiffers;
}

void CLumitraFrm::OnClose(wxCloseEvent& event)
{
    account->FinishBeforeExit(std::chrono::seconds(10));
    event.Skip();
}

void CLumitraFrm::OnIconize(wxIconizeEvent& event)
{
    if (event.IsIconized() && hasTrayIcon) Hide();
}

void CLumitraFrm::OnShown(wxShowEvent& event)
{
    // On a busy desktop GTK can hand over the map of an earlier show only after a
    // minimise hid the window; wx then counts the hidden window as shown, and
    // "Display..." would find nothing to show. Only the program shows it.
    if (event.IsShown() && !shownByProgram) wxFrame::Show(false);
    event.Skip();
}
