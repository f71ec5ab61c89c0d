// What the window does when the user types, saves, chooses a language or resends.
#include "storage/data_folders.h"
#include "storage/history_file.h"
#include "storage/order_history.h"
#include "storage/preferences_file.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_test_support.h"
#include "ui/browser_launcher.h"
#include <gtest/gtest.h>
#include <httplib.h>
#include <algorithm>
#include <map>
#include <thread>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
// Each call reads the file again into a fresh UserPreferences, so a test compares with what is
// stored at that moment, not with what the window holds in memory.
UserPreferences SavedPreferences()
{
    UserPreferences prefs;
    ReadPreferences(prefs);
    return prefs;
}

// Gives each test its own user data and a configuration in three languages before any frame
// exists. A test that needs another configuration calls WriteTestConfig again before it builds its
// FrameUnderTest.
class FrameCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsolateUserData();
        WriteTestConfig(ThreeLanguages());
    }
};
}

// The parameter picks the field typed into: true is the user name, false the password.
class AccountField : public FrameCommands, public ::testing::WithParamInterface<bool>
{
};

TEST_P(AccountField, TypingEnablesSaveAndSavingWritesBothFieldsAndDisablesIt)
{
    FrameUnderTest f;
    wxTextCtrl* typedInto = GetParam() ? f->pUnameText : f->pPasswdText;
    // ChangeValue sends no text event, so filling the fields leaves Save disabled; only the typing
    // further down may enable it.
    f->pUnameText->ChangeValue("anna ");  // kept as typed, blanks included
    f->pPasswdText->ChangeValue("pw");
    ASSERT_FALSE(f->pSaveAccountButton->IsEnabled());

    Type(typedInto, "x");
    ASSERT_TRUE(f->pSaveAccountButton->IsEnabled());
    Click(f->pSaveAccountButton);
    // a new password is protected off the GUI thread, the file written after
    for (int i = 0; i < 1000 && !wxFileName::FileExists(PreferencesFilePath()); ++i) {
        // At most 1000 rounds of 10 ms, about ten seconds plus the time to settle. If the file
        // never appears the loop simply ends and the checks below fail.
        wxMilliSleep(10);
        Settle();
    }

    EXPECT_FALSE(f->pSaveAccountButton->IsEnabled());
    const UserPreferences saved = SavedPreferences();
    // With true, "anna " and the typed x give "anna x" while the password stays "pw". With false
    // the name keeps its trailing blank and the password becomes "pwx".
    EXPECT_EQ(saved.username, GetParam() ? "anna x" : "anna ");
    EXPECT_EQ(saved.password, GetParam() ? "pw" : "pwx");
    EXPECT_EQ(saved.port, "");  // the settings' fields wait for their own Save

    // One save must not use up the button: the next edit has to offer it again.
    Type(typedInto, "y");
    EXPECT_TRUE(f->pSaveAccountButton->IsEnabled());
}

INSTANTIATE_TEST_SUITE_P(UserNameOrPassword, AccountField, ::testing::Bool());

TEST_F(FrameCommands, PortEditAloneKeepsSaveDisabledLanguageChoiceEnablesItAndSaveStoresBoth)
{
    FrameUnderTest f;
    // SetValue, unlike ChangeValue, does send a text event, so the disabled button below shows
    // that the edit was noticed and did not count.
    f->pComPortText->SetValue("COM7");
    EXPECT_FALSE(f->pSaveSettingsButton->IsEnabled());

    ChooseLanguage(f->pLanguageCombo, "Dutch");
    EXPECT_EQ(f->pOrderStaticText->GetLabel(), "nl OrderStaticText");
    EXPECT_EQ(f->pSaveSettingsButton->GetLabel(), "nl SaveSettingsButton");
    EXPECT_TRUE(f->pSaveSettingsButton->IsEnabled());
    EXPECT_EQ(SavedPreferences().language, "");  // choosing alone saves nothing

    // This one press stores the port typed earlier too, although that edit alone did not enable
    // the button.
    Click(f->pSaveSettingsButton);
    EXPECT_FALSE(f->pSaveSettingsButton->IsEnabled());
    const UserPreferences saved = SavedPreferences();
    EXPECT_EQ(saved.language, "Dutch");
    EXPECT_EQ(saved.port, "COM7");
}

// A scan that finds no scanner must not drop a language chosen and shown but
// not saved yet; the saved language chosen again has nothing to save.
TEST_F(FrameCommands, AScanKeepsSaveOfferedWhileTheChosenLanguageIsNotTheSavedOne)
{
    UserPreferences prefs;
    prefs.port = "/dev/ttyACM0";
    ASSERT_TRUE(WritePreferences(prefs));
    FrameUnderTest f;
    // Takes the place of the real port search, so the result does not depend on what is plugged
    // into the machine: the list comes back empty and the return value is 0.
    f->findScannerPorts = [](std::vector<ScannerPort>& ports) {
        ports.clear();
        return 0;
    };
    for (int round = 0; round < 2; ++round) {  // the second: after going back and choosing it again
        ChooseLanguage(f->pLanguageCombo, "Dutch");
        ASSERT_TRUE(f->pSaveSettingsButton->IsEnabled());
        // Called directly, so that one scan runs exactly between the choice and the check.
        f->ScanCycle();
        EXPECT_TRUE(f->pSaveSettingsButton->IsEnabled()) << "round " << round;
        EXPECT_EQ(f->pLanguageCombo->GetValue(), "Dutch");
        ChooseLanguage(f->pLanguageCombo, "English");  // shown first when none is saved
        EXPECT_FALSE(f->pSaveSettingsButton->IsEnabled());
    }
    ChooseLanguage(f->pLanguageCombo, "Dutch");
    Click(f->pSaveSettingsButton);
    EXPECT_EQ(SavedPreferences().language, "Dutch");
    // The port was never edited here. Saving the language must carry over the stored one, even
    // though both scans found no scanner.
    EXPECT_EQ(SavedPreferences().port, "/dev/ttyACM0");
}

TEST_F(FrameCommands, LanguageChoiceKeepsAnEnabledAccountSaveEnabled)
{
    FrameUnderTest f;
    // Enables the account's Save first; the language choice then replaces that button's label and
    // must leave its state alone.
    Type(f->pUnameText, "a");
    ChooseLanguage(f->pLanguageCombo, "French");
    EXPECT_TRUE(f->pSaveAccountButton->IsEnabled());
    EXPECT_EQ(f->pSaveAccountButton->GetLabel(), "fr SaveUsernamePasswordButton");
}

TEST_F(FrameCommands, ResendWithoutALastOrderSendsAndShowsNothing)
{
    std::vector<wxString> opened;
    // Collects the addresses in place of starting a browser, so an empty list proves that no page
    // was opened.
    SetBrowserLauncherForTesting([&](const wxString& url) { opened.push_back(url); });
    FrameUnderTest f;
    wxHyperlinkEvent click(f->pResendLink, f->pResendLink->GetId(), f->pResendLink->GetURL());
    f->pResendLink->HandleWindowEvent(click);  // a box would throw from the test's assert handler
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(f->redirectTarget, "");
    // The launcher holds a reference to the local list, so it must be removed before the test
    // returns. The checks above are EXPECT for that reason too: an ASSERT would leave before this
    // line.
    SetBrowserLauncherForTesting(nullptr);
}

struct PageCase
{
    const char* language;
    const char* page;
};

class InformationPage : public FrameCommands, public ::testing::WithParamInterface<PageCase>
{
};

// Two of the names differ only in case: "Dutch" gets nl.htm, but "dutch" falls back to en.htm, as
// does German. A comparison that ignored case would show nl.htm for both.
TEST_P(InformationPage, FollowsTheExactLanguageName)
{
    WriteTestConfig("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Languages>\n" + LanguageXml("Dutch", "nl") +
                    LanguageXml("French", "fr") + LanguageXml("dutch", "lower") + LanguageXml("German", "de") +
                    "</Languages>\n");
    FrameUnderTest f;
    ChooseLanguage(f->pLanguageCombo, GetParam().language);
    EXPECT_EQ(f->pInfoHtml->ToText().Trim(), wxString("page ") + GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(Cases, InformationPage,
                         ::testing::Values(PageCase{"Dutch", "nl.htm"}, PageCase{"French", "fr.htm"},
                                           PageCase{"dutch", "en.htm"}, PageCase{"German", "en.htm"}));

TEST_F(FrameCommands, MissingPageKeepsThePreviousOneWhileTheLabelsChange)
{
    // Only en.htm is provided, so choosing Dutch finds labels but no page. The two are checked
    // separately because a failed page must not hold back the labels.
    WriteTestConfig(ThreeLanguages(), {"en.htm"});
    FrameUnderTest f;
    ASSERT_EQ(f->pInfoHtml->ToText().Trim(), "page en.htm");
    ChooseLanguage(f->pLanguageCombo, "Dutch");
    EXPECT_EQ(f->pInfoHtml->ToText().Trim(), "page en.htm");
    EXPECT_EQ(f->pRegisterLink->GetLabel(), "nl RegisterLink");
}

// The outcome alone cannot tell a reader that stops at its limit from one that
// reads the whole page first; the bytes it consumed can.
TEST_F(FrameCommands, APageFarPastItsLimitIsReadNoFurtherThanTheLimit)
{
    // 64u << 20 is 64 MiB. Being sparse, the file takes hardly any disk space, and it starts as
    // proper HTML so that its size is what keeps it from being shown.
    WriteSparseFile(GetConfigFolder() + "information/nl.htm", "<html><body>", 64u << 20);
    FrameUnderTest f;
    // Taken once the frame is up, so that what start-up reads is not counted.
    const uint64_t before = BytesReadSoFar();
    ChooseLanguage(f->pLanguageCombo, "Dutch");
    const uint64_t consumed = BytesReadSoFar() - before;
    EXPECT_EQ(f->pInfoHtml->ToText().Trim(), "page en.htm");
    // 1 MiB for the page and 64 KiB for whatever else the choice reads make 1114112 bytes, while
    // the whole page would be 67108864.
    EXPECT_LE(consumed, 1024 * 1024 + 64 * 1024);
}

struct CharsetCase
{
    // Becomes the end of the test's name, where gtest accepts only letters, digits and underscores
    // and wants each name once.
    const char* title;
    std::string bytes;  // the page file as a deployer saved it
    const char* shown;  // its text in the window
};

class PageCharacterSet : public FrameCommands, public ::testing::WithParamInterface<CharsetCase>
{
};

TEST_P(PageCharacterSet, IsTheOneThePageDeclares)
{
    // No pages are provided here, so the only one is the en.htm written next, byte for byte as the
    // case gives it.
    WriteTestConfig(ThreeLanguages(), {});
    WriteFileBytes(GetConfigFolder() + "information/en.htm", GetParam().bytes);
    FrameUnderTest f;
    EXPECT_EQ(f->pInfoHtml->ToText().Trim(), wxString::FromUTF8(GetParam().shown));
}

// "It’s 5 €" in windows-1252 and in UTF-8
const std::string cp1252Text = "It\x92s <b>5 \x80</b>";
// A hex escape in C++ runs on over every hex digit that follows. Here the s and the < end it, but
// a letter from a to f in their place would be swallowed.
const std::string utf8Text = "It\xE2\x80\x99s <b>5 \xE2\x82\xAC</b>";
const char* const shownText = "It\xE2\x80\x99s 5 \xE2\x82\xAC";

// Undeclared windows-1252 bytes are not valid UTF-8, since \x92 and \x80 can only continue a
// sequence, yet the text must still appear. The oversized page has 1100 * 1024 = 1126400 bytes of
// text, more than 1 MiB (1048576), so the built-in text stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageCharacterSet,
    ::testing::Values(
        CharsetCase{"MetaCharset", "<html><head><meta charset=\"windows-1252\"></head><body>" + cp1252Text +
                                       "</body></html>", shownText},
        CharsetCase{"HttpEquiv", "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                                 "charset=Windows-1252\"></HEAD><BODY>" + cp1252Text + "</BODY></HTML>", shownText},
        CharsetCase{"NoneDeclaredIsUtf8", "<html><body>" + utf8Text + "</body></html>", shownText},
        CharsetCase{"Utf8WithBom", "\xEF\xBB\xBF<html><head><meta charset='utf-8'></head><body>" + utf8Text +
                                       "</body></html>", shownText},
        CharsetCase{"UndeclaredWindowsBytesStillShow", "<html><body>" + cp1252Text + "</body></html>", shownText},
        CharsetCase{"UnknownCharsetReadAsUtf8", "<html><head><meta charset=\"x-no-such-set\"></head><body>" + utf8Text +
                                                   "</body></html>",
                    shownText},
        CharsetCase{"OversizedPageIsNotShown", "<html><body>" + std::string(1100 * 1024, 'x') + "</body></html>",
                    "Hello, world!"}),
    [](const ::testing::TestParamInfo<CharsetCase>& info) { return std::string(info.param.title); });

TEST_F(FrameCommands, WithoutAnyPageTheBuiltInTextStays)
{
    WriteTestConfig(ThreeLanguages(), {});
    FrameUnderTest f;
    EXPECT_EQ(f->pInfoHtml->ToText().Trim(), "Hello, world!");
}

TEST_F(FrameCommands, LongerLabelsGrowTheWindowSoNothingIsClipped)
{
    WriteTestConfig("<Languages><Language><Name>English</Name></Language>"
                    "<Language><Name>Dutch</Name></Language></Languages>");
    FrameUnderTest f;
    const wxSize before = f->GetSize();
    // Index 1 is Dutch, the second language in the configuration. The text must be set before the
    // choice, which is what brings it into the label.
    f->settings.languages[1].OrderStaticText = wxString('x', 60);
    ChooseLanguage(f->pLanguageCombo, "Dutch");
    EXPECT_GT(f->GetSize().x, before.x);
    // The best size is what the label needs for its whole text; anything narrower would cut it.
    EXPECT_GE(f->pOrderStaticText->GetSize().x, f->pOrderStaticText->GetBestSize().x);
}

namespace {
// A shop that answers every order with one status and keeps the last body.
class FakeShop
{
public:
    // The handler is registered and the port bound before the thread starts, so Url() is valid as
    // soon as the constructor returns.
    explicit FakeShop(int status)
    {
        server.Post("/api", [this, status](const httplib::Request& request, httplib::Response& response) {
            lastBody = request.body;
            response.status = status;
            response.set_content("<reply/>", "text/xml");
        });
        port = server.bind_to_any_port("127.0.0.1");  // listening from here on; connects queue
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~FakeShop()
    {
        // Stopping makes listen_after_bind return, which lets the join finish. Without the join,
        // destroying a running std::thread would end the program.
        server.stop();
        thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/api"; }

    // Written on the server's thread before the reply goes out, so read it only after the request
    // has been answered.
    std::string lastBody;

private:
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

// Answers the message box with OK in place of a user and hands its text to the test.
class CloseResultBox : public wxExpectModal<wxMessageDialog>
{
public:
    explicit CloseResultBox(wxString& message) : wxExpectModal<wxMessageDialog>(wxOK), message(&message) {}

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        *message = box->GetMessage();
        return wxID_OK;
    }

private:
    // Not owned: the caller's string must outlive the box. A pointer lets the const OnInvoked
    // write to it.
    wxString* message;
};

// The status the shop answers with, the full text expected in the box, and whether the order page
// opens afterwards.
struct ResendCase
{
    int status;
    std::string message;
    bool opensPage;
};

// added to a failed upload's box when the order is in the history
const std::string kKeptInHistory =
    "The order is kept in \"Order history...\": select it there and use \"Send again\" when the problem is solved.";
}

class Resend : public FrameCommands, public ::testing::WithParamInterface<ResendCase>
{
};

TEST_P(Resend, PostsTheLastOrderWithTheFieldsAsTheyStandThenReports)
{
    FakeShop shop(GetParam().status);
    // Replaces the fixture's configuration, because the address is known only once the shop has
    // its port.
    WriteTestConfig(ThreeLanguages(), {"en.htm"}, shop.Url());
    UserPreferences prefs;
    prefs.username = "anna";
    prefs.password = "saved-password";
    // Comes before WritePreferences, so that the stored preferences already refer to the order
    // just written.
    ASSERT_TRUE(WriteHistory(prefs, {{"t1", "111"}, {"t2", "222"}, {"t3", "333"}}));
    ASSERT_TRUE(WritePreferences(prefs));
    std::vector<wxString> opened;
    SetBrowserLauncherForTesting([&](const wxString& url) { opened.push_back(url); });

    FrameUnderTest f;
    f->pPasswdText->ChangeValue("new-password");  // typed, not saved
    wxHyperlinkEvent click(f->pResendLink, f->pResendLink->GetId(), f->pResendLink->GetURL());
    wxString shown;
    // Runs the click with the hook in place and fails the test if no message box appears.
    wxTEST_DIALOG(f->pResendLink->HandleWindowEvent(click), CloseResultBox(shown));
    SetBrowserLauncherForTesting(nullptr);

    EXPECT_NE(shop.lastBody.find("password=new-password"), std::string::npos) << shop.lastBody;
    // Three barcodes were written to the history, hence the count of 3 in the posted body.
    EXPECT_NE(shop.lastBody.find("barcode_number=3"), std::string::npos) << shop.lastBody;
    EXPECT_EQ(shown, GetParam().message);
    EXPECT_EQ(opened, GetParam().opensPage ? std::vector<wxString>{"http://shop.example/orders"}
                                           : std::vector<wxString>{});
    // a resend records nothing: the same order can go again
    EXPECT_EQ(SavedPreferences().lastOrder, prefs.lastOrder);
}

// 401 stands for a failure: its text, a blank line, the advice about the history, and no page. 206
// shows its text alone and opens the page.
INSTANTIATE_TEST_SUITE_P(Cases, Resend,
                         ::testing::Values(ResendCase{401, "en Err401\n\n" + kKeptInHistory, false}, ResendCase{206, "en Err206", true}));

namespace {
/// Every button of the window and every column header: what the user reads in it.
struct Clipped
{
    std::vector<std::string> found;
    // Goes through the window's children at every depth and only adds to found. A button 80 px
    // wide that needs 120 is noted as "80 px of 120".
    void Look(wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren()) {
            if (auto* button = dynamic_cast<wxButton*>(child)) {
                if (button->GetSize().x < button->GetBestSize().x)
                    found.push_back("button \"" + button->GetLabel().utf8_string() + "\" is " +
                                    std::to_string(button->GetSize().x) + " px of " +
                                    std::to_string(button->GetBestSize().x));
            } else if (auto* list = dynamic_cast<wxDataViewCtrl*>(child)) {
                for (unsigned i = 0; i < list->GetColumnCount(); ++i) {
                    const wxDataViewColumn* column = list->GetColumn(i);
                    // Compares with the bare width of the title, without any padding the header
                    // may add.
                    if (column->GetWidth() < list->GetTextExtent(column->GetTitle()).x)
                        found.push_back("column \"" + column->GetTitle().utf8_string() + "\" is " +
                                        std::to_string(column->GetWidth()) + " px");
                }
            }
            Look(child);
        }
    }
};
}

// Opened in one language, the history window takes another's longer texts
// without cutting them: its buttons and headers are laid out again.
TEST_F(FrameCommands, TheOpenHistoryWindowFitsTheTextsOfANewLanguage)
{
    FrameUnderTest f;
    f->Show();
    f->OpenOrderHistory();
    wxWindow* history = wxWindow::FindWindowByName("orderHistory");
    ASSERT_NE(history, nullptr);
    Settle();
    // Changed only after the history window has opened in English, so that window has to lay
    // itself out again for the longer texts.
    std::map<std::string, wxString>& dutch = f->settings.languages[1].optional;
    dutch["SendAgainButton"] = "Deze bestelling opnieuw versturen naar de webwinkel";
    dutch["CopyBarcodesButton"] = "Alle barcodes van deze bestelling kopiëren";
    dutch["CountColumn"] = "Aantal barcodes in de bestelling";
    dutch["BarcodeColumn"] = "Barcode zoals de scanner hem las, met scheidingstekens";
    ChooseLanguage(f->pLanguageCombo, "Dutch");
    // GTK gives the columns their new widths once it lays the list out, which a busy desktop delays
    Clipped clipped;
    for (int i = 0; i < 250; ++i) {
        Settle();
        // Starts afresh each round: Look never removes an entry, so one early finding would
        // otherwise keep the list from ever being empty.
        clipped = Clipped();
        clipped.Look(history);
        if (clipped.found.empty()) break;
        wxMilliSleep(20);
    }
    EXPECT_EQ(clipped.found, std::vector<std::string>{});
}

// A language's longer description of the selected order wraps within the
// window rather than running past its edge.
TEST_F(FrameCommands, TheDescriptionLineWrapsWithinTheHistoryWindow)
{
    UserPreferences prefs;
    // Saved before the frame is built, so the window starts in Dutch and uses the text set below.
    prefs.language = "Dutch";
    ASSERT_TRUE(WriteHistory(prefs, {{"t1", "111"}, {"t2", "222"}}));
    ASSERT_TRUE(WritePreferences(prefs));
    FrameUnderTest f;
    // Must be in place before the history window opens. The words in braces are filled in from the
    // order, so {count} becomes 2 here.
    f->settings.languages[1].optional["OrderDescription"] =
        "Bestelling van {date} om {time}, gelezen van de scanner en bewaard op deze computer: {count} barcode(s). "
        "Resultaat van de laatste verzending naar de webwinkel: {outcome}";
    f->Show();
    f->OpenOrderHistory();
    wxWindow* history = wxWindow::FindWindowByName("orderHistory");
    ASSERT_NE(history, nullptr);
    wxWindow* panel = history->GetChildren().front();
    wxStaticText* line = nullptr;
    // Waits up to 500 times 10 ms for the description. The panel may hold several static texts;
    // the last one among its children is taken as the line.
    for (int i = 0; i < 500 && !(line && line->GetLabel().Contains("2 barcode(s)")); ++i) {
        for (wxWindow* child : panel->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child)) line = text;
        wxMilliSleep(10);
        Settle();
    }
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->GetLabel().Contains("2 barcode(s)")) << line->GetLabel();
    Settle();
    // The best width of a wrapped label is that of its longest line, so a larger value than its
    // actual width means text is cut off.
    EXPECT_LE(line->GetBestSize().x, line->GetSize().x) << line->GetLabel();
    EXPECT_LE(line->GetRect().GetRight(), panel->GetClientSize().x) << line->GetLabel();
}

// The line under the orders describes the selected one in words, never by the file it lies in.
TEST_F(FrameCommands, TheHistoryWindowDescribesTheSelectedOrderWithoutItsPath)
{
    UserPreferences prefs;
    wxString id;
    // The order's own time, 09:05:07, differs from both barcode times, so the description shows
    // which of them it uses.
    ASSERT_TRUE(WriteHistoryAt(prefs, {{"16/12/26 08:55:12", "4711"}, {"16/12/26 08:55:40", "4712"}},
                               wxDateTime(16, wxDateTime::Dec, 2026, 9, 5, 7), &id));
    // A recorded status of 500 is what the description words as "Shop error".
    ASSERT_TRUE(RecordOutcome(id, prefs.lastOrder, 500, wxDateTime(16, wxDateTime::Dec, 2026, 9, 5, 8)));
    FrameUnderTest f;
    f->OpenOrderHistory();
    wxWindow* history = wxWindow::FindWindowByName("orderHistory");
    ASSERT_NE(history, nullptr);
    const wxString expected = "Order of 2026-12-16 at 09:05:07: 2 barcode(s). Outcome: Shop error";
    std::vector<wxString> texts;
    for (int i = 0; i < 500; ++i) {
        // Collected anew each round, since the labels can still change while the window fills.
        texts.clear();
        for (wxWindow* child : history->GetChildren().front()->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                wxString label = text->GetLabel();
                label.Replace("\n", " ");  // wrapped to the window's width
                texts.push_back(label);
            }
        if (std::find(texts.begin(), texts.end(), expected) != texts.end()) break;
        wxMilliSleep(10);
        Settle();
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end())
        << "texts: " << wxJoin(wxArrayString(texts.size(), texts.data()), '|');
}
