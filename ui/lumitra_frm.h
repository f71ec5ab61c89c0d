#pragma once
#include "account/saved_account.h"
#include "orders/order_pipeline.h"
#include "scanner/barcode_record.h"
#include "scanner/device_monitor.h"
#include "scanner/scanner_library.h"
#include "scanner/scanner_port.h"
#include "storage/app_settings.h"
#include "storage/background_task.h"
#include <chrono>
#include <functional>
#include <memory>
#include <vector>
#include <wx/bitmap.h>
#include <wx/datetime.h>
#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/timer.h>
#include <wx/weakref.h>

class CTaskbarIcon;
class CCustomBitmapPanel;
class wxStaticBitmap;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
class wxHyperlinkCtrl;
class wxButton;
class wxHtmlWindow;
class wxComboBox;
class wxHyperlinkEvent;
class wxIconizeEvent;
class wxCloseEvent;
class COrderHistoryFrm;

/// The program's only window: account, information page, orders and settings.
class CLumitraFrm : public wxFrame, private OrderHost, private AccountHost
{
public:
    explicit CLumitraFrm(const wxString& title);
    ~CLumitraFrm() override;

    /// Creates the controls, fills them and puts the language on them, once;
    /// Show and a scan that found a scanner call it. Until then every control
    /// pointer is null.
    void BuildContents();
    bool Show(bool show = true) override;

    /// Find the scanner, read it, post the batch, record it, open the page.
    void ScanCycle();
    void ApplyLanguage();
    /// addition, when given, follows the catalogue's message in the same box.
    void ShowResultMessage(int code, const wxString& addition = wxString());

    /// False when the desktop has no notification area (or the icon could not
    /// be installed): the window is then the only way in, so it is shown at
    /// start and minimising leaves it on the taskbar.
    bool HasTrayIcon() const { return hasTrayIcon; }

    /// Exit from the tray: ends the program, answering an open question "Do not send".
    void RequestExit();

    /// Opens the order history window, or brings it to the front.
    void OpenOrderHistory();
    /// Posts records, the barcodes of the order listed, once more.
    void SendOrderAgain(const OrderSummary& listed, const BarcodeList& records);
    /// An upload runs: the history window offers no sending meanwhile.
    bool SendingOrder() const { return orders->Busy(); }
    /// Opens a new support information window, or brings it to the front.
    void OpenSupportInformation();
    /// Shows the count of orders not sent once the history has been read.
    void TakeNotSentCount();
    /// An optional catalogue text in the window's language (English when missing).
    wxString CatalogueText(const char* key) const;
    /// What the tray icon's tooltip says now.
    const wxString& TrayTooltip() const { return trayTooltip; }

#ifdef __WXMSW__
    WXLRESULT MSWWindowProc(WXUINT message, WXWPARAM wParam, WXLPARAM lParam) override;
#endif

    // Scanner link; tests replace these with fakes.
    std::unique_ptr<ScannerLibrary> scannerLibrary;
    std::function<int(std::vector<ScannerPort>&)> findScannerPorts;

    CTaskbarIcon* pTaskbarIcon = nullptr;
    CCustomBitmapPanel* pTopPanel = nullptr;
    CCustomBitmapPanel* pBottomPanel = nullptr;
    wxStaticBitmap* pLogoBitmap = nullptr;
    wxStaticBox* pAccountStaticBox = nullptr;
    wxStaticText* pAccountStaticText = nullptr;
    wxStaticText* pUnameStaticTxt = nullptr;
    wxTextCtrl* pUnameText = nullptr;
    wxStaticText* pPasswdStaticText = nullptr;
    wxTextCtrl* pPasswdText = nullptr;
    wxHyperlinkCtrl* pRegisterLink = nullptr;
    wxHyperlinkCtrl* pLostLink = nullptr;
    wxButton* pSaveAccountButton = nullptr;
    wxStaticBox* pOrderStaticBox = nullptr;
    wxStaticText* pOrderStaticText = nullptr;
    wxStaticBitmap* pResendBitmap = nullptr;
    wxHyperlinkCtrl* pResendLink = nullptr;
    wxHyperlinkCtrl* pHistoryLink = nullptr;
    wxHyperlinkCtrl* pSupportLink = nullptr;
    wxHtmlWindow* pInfoHtml = nullptr;
    wxStaticBox* pSettingStaticBox = nullptr;
    wxStaticText* pLanguageStaticText = nullptr;
    wxComboBox* pLanguageCombo = nullptr;
    wxStaticText* pComPortStaticText = nullptr;
    wxTextCtrl* pComPortText = nullptr;
    wxButton* pAutoscanButton = nullptr;
    wxButton* pSaveSettingsButton = nullptr;

    wxString lastArrivedPort;
    wxString redirectTarget;
    wxBitmap logoBitmap;
    wxBitmap resendBitmap;
    wxIcon appIcon;
    AppSettings settings{false};  // the keyring is asked in the background

    /// Reacts to a serial port that came or went (Linux udev, Windows messages).
    void OnPortEvent(PortEvent event, const wxString& port);

private:
    void LoadResources();
    void CreateControls();
    void CreateTrayIcon();
    void SetWindowIcons();
    void FillFromSettings();
    /// The saved port in the COM-port field, or the placeholder when none is saved.
    void ShowSavedPort();
    /// The language or the port shown is not the one saved: Save stays offered.
    bool SettingsDifferFromSaved() const;
    void FitToLabels();
    /// Moves the window back within its display's work area, its left and top edges kept visible first.
    void KeepOnDisplay();
    // what the order pipeline asks of the window
    void ShowScannerPort(const wxString& portText) override;
    void TakeAccount(wxString& username, wxString& password) override;
    /// Asks the user, since without scan times it cannot be known.
    bool AskSendTakenAgain(size_t count, const wxDateTime& sentAt) override;
    bool AskSendSentAgain(const OrderSummary& order) override;
    /// question in a box of the program's own that Exit can answer: wxID_YES,
    /// wxID_NO, or wxID_CANCEL when it was closed or Exit came.
    int AskInOwnBox(const wxString& question, const wxString& yesLabel, const wxString& noLabel, int defaultId);
    void ReportUpload(int code, const wxString& page, const wxString& addition) override;
    void OrdersChanged() override { RefreshNotSentCount(); }
    // both hosts' catalogue texts
    wxString Text(const char* key) const override { return CatalogueText(key); }
    bool Ending() const override { return IsBeingDeleted() || exitRequested; }
    void OrdersIdle() override;
    /// Runs the upload on a thread of its own; the window and the tray keep
    /// answering, and a notice says where the order goes when it takes a while.
    int WhileSending(const wxString& shop, const std::function<int()>& upload) override;
    // what the account asks of the window
    void EnteredAccount(wxString& username, wxString& password) override;
    void ShowSavedPassword(const wxString& password) override;
    void OfferSave(bool offered) override;
    void WaitingForKeyring(bool waiting) override;
    // both hosts' warning box
    void Warn(const wxString& text) override;
    /// Counts the orders not sent on a thread of its own, for the tooltip;
    /// lists the history window's rows again.
    void RefreshNotSentCount();
    void ShowNotSentCount(bool always);
    /// The order history's link and menu texts, the two Save buttons' names.
    void ApplyOrderHistoryTexts();
    void ColourTextsDark();

    void OnResendLastOrder(wxHyperlinkEvent& event);
    void OnSaveAccount(wxCommandEvent& event);
    void OnSaveSettings(wxCommandEvent& event);
    void OnAccountTextChanged(wxCommandEvent& event);
    void OnLanguageSelected(wxCommandEvent& event);
    void OnIconize(wxIconizeEvent& event);
    void OnShown(wxShowEvent& event);
    void OnOrderHistoryLink(wxHyperlinkEvent& event);
    void OnSupportLink(wxHyperlinkEvent& event);
    void OnShopLink(wxHyperlinkEvent& event);
    void OnClose(wxCloseEvent& event);

    std::unique_ptr<SavedAccount> account;

    std::unique_ptr<DeviceMonitor> deviceMonitor;
    std::unique_ptr<OrderPipeline> orders;
    bool hasTrayIcon = false;
    bool exitRequested = false;  // Exit came while an order was under way
    std::function<void()> endQuestion;  // answers the open "send again?" question "Do not send"
    std::chrono::steady_clock::time_point resendEnded;
    bool shownByProgram = false;  ///< what the program last asked: shown or hidden
    wxString trayTooltip;
    wxWeakRef<wxFrame> historyWindow;
    wxWeakRef<wxFrame> supportWindow;
    BackgroundTask<int> notSentCounting;
    std::unique_ptr<wxTimer> notSentPoll;
    bool countAgain = false;  // an outcome was recorded while counting
    int notSent = -1;         // not counted yet

    wxDECLARE_EVENT_TABLE();
};
