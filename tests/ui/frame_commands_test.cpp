// What the window does when the user types, saves, chooses a language or resends.
#include "storage/history_file.h"
#include "storage/preferences_file.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_test_support.h"
#include "ui/browser_launcher.h"
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
UserPreferences SavedPreferences()
{
    UserPreferences prefs;
    ReadPreferences(prefs);
    return prefs;
}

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

class AccountField : public FrameCommands, public ::testing::WithParamInterface<bool>
{
};

TEST_P(AccountField, TypingEnablesSaveAndSavingWritesBothFieldsAndDisablesIt)
{
    FrameUnderTest f;
    wxTextCtrl* typedInto = GetParam() ? f->pUnameText : f->pPasswdText;
    f->pUnameText->ChangeValue("anna ");  // kept as typed, blanks included
    f->pPasswdText->ChangeValue("pw");
    ASSERT_FALSE(f->pSaveAccountButton->IsEnabled());

    Type(typedInto, "x");
    ASSERT_TRUE(f->pSaveAccountButton->IsEnabled());
    Click(f->pSaveAccountButton);

    EXPECT_FALSE(f->pSaveAccountButton->IsEnabled());
    const UserPreferences saved = SavedPreferences();
    EXPECT_EQ(saved.username, GetParam() ? "anna x" : "anna ");
    EXPECT_EQ(saved.password, GetParam() ? "pw" : "pwx");
    EXPECT_EQ(saved.port, "");  // the settings' fields wait for their own Save

    Type(typedInto, "y");
    EXPECT_TRUE(f->pSaveAccountButton->IsEnabled());
}

INSTANTIATE_TEST_SUITE_P(UserNameOrPassword, AccountField, ::testing::Bool());

TEST_F(FrameCommands, PortEditAloneKeepsSaveDisabledLanguageChoiceEnablesItAndSaveStoresBoth)
{
    FrameUnderTest f;
    f->pComPortText->SetValue("COM7");
    EXPECT_FALSE(f->pSaveSettingsButton->IsEnabled());

    ChooseLanguage(f->pLanguageCombo, "Dutch");
    EXPECT_EQ(f->pOrderStaticText->GetLabel(), "nl OrderStaticText");
    EXPECT_EQ(f->pSaveSettingsButton->GetLabel(), "nl SaveSettingsButton");
    EXPECT_TRUE(f->pSaveSettingsButton->IsEnabled());
    EXPECT_EQ(SavedPreferences().language, "");  // choosing alone saves nothing

    Click(f->pSaveSettingsButton);
    EXPECT_FALSE(f->pSaveSettingsButton->IsEnabled());
    const UserPreferences saved = SavedPreferences();
    EXPECT_EQ(saved.language, "Dutch");
    EXPECT_EQ(saved.port, "COM7");
}

TEST_F(FrameCommands, LanguageChoiceKeepsAnEnabledAccountSaveEnabled)
{
    FrameUnderTest f;
    Type(f->pUnameText, "a");
    ChooseLanguage(f->pLanguageCombo, "French");
    EXPECT_TRUE(f->pSaveAccountButton->IsEnabled());
    EXPECT_EQ(f->pSaveAccountButton->GetLabel(), "fr SaveUsernamePasswordButton");
}

TEST_F(FrameCommands, ResendWithoutALastOrderSendsAndShowsNothing)
{
    std::vector<wxString> opened;
    SetBrowserLauncherForTesting([&](const wxString& url) { opened.push_back(url); });
    FrameUnderTest f;
    wxHyperlinkEvent click(f->pResendLink, f->pResendLink->GetId(), f->pResendLink->GetURL());
    f->pResendLink->HandleWindowEvent(click);  // a box would throw from the test's assert handler
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(f->redirectTarget, "");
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

TEST_P(InformationPage, FollowsTheExactLanguageName)
{
    WriteTestConfig("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Languages>\n" + LanguageXml("Dutch", "nl") +
                    LanguageXml("French", "fr") + LanguageXml("dutch", "lower") + LanguageXml("German", "de") +
                    "</Languages>\n");
    FrameUnderTest f;
    ChooseLanguage(f->pLanguageCombo, GetParam().language);
    EXPECT_EQ(wxFileName(f->pInfoHtml->GetOpenedPage()).GetFullName(), GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(Cases, InformationPage,
                         ::testing::Values(PageCase{"Dutch", "nl.htm"}, PageCase{"French", "fr.htm"},
                                           PageCase{"dutch", "en.htm"}, PageCase{"German", "en.htm"}));

TEST_F(FrameCommands, MissingPageKeepsThePreviousOneWhileTheLabelsChange)
{
    WriteTestConfig(ThreeLanguages(), {"en.htm"});
    FrameUnderTest f;
    ASSERT_EQ(wxFileName(f->pInfoHtml->GetOpenedPage()).GetFullName(), "en.htm");
    ChooseLanguage(f->pLanguageCombo, "Dutch");
    EXPECT_EQ(wxFileName(f->pInfoHtml->GetOpenedPage()).GetFullName(), "en.htm");
    EXPECT_EQ(f->pRegisterLink->GetLabel(), "nl RegisterLink");
}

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
    f->settings.languages[1].OrderStaticText = wxString('x', 60);
    ChooseLanguage(f->pLanguageCombo, "Dutch");
    EXPECT_GT(f->GetSize().x, before.x);
    EXPECT_GE(f->pOrderStaticText->GetSize().x, f->pOrderStaticText->GetBestSize().x);
}
