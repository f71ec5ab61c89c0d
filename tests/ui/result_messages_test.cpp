// The box that reports an upload's result, in the language the window shows.
#include "tests/support/test_env.h"
#include "tests/ui/ui_test_support.h"
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

namespace {
// Holds what the box contained, since the dialog is gone by the time the test makes its checks.
struct SeenBox
{
    wxString message;
    wxString caption;
    long style = 0;
};

// Records the box instead of showing it.
class ExpectResultBox : public wxExpectModal<wxMessageDialog>
{
public:
    // Keeps a pointer to the caller's record, which therefore has to outlive the dialog call.
    explicit ExpectResultBox(SeenBox& seen) : wxExpectModal<wxMessageDialog>(wxOK), seen(&seen) {}

protected:
    // Called in place of showing the dialog, and its return value is what the caller gets as the
    // answer. The method is const, so results go out through the pointer.
    int OnInvoked(wxMessageDialog* box) const override
    {
        seen->message = box->GetMessage();
        seen->caption = box->GetCaption();
        seen->style = box->GetMessageDialogStyle();
        return wxID_OK;
    }

private:
    SeenBox* seen;
};

// English has a full set of texts. Sparse has just a default and one for 401, to show what happens
// when texts are missing; its "~" should come out as a line break.
const std::string catalogue = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Languages>\n" + LanguageXml("English", "en") +
                              "  <Language>\n    <Name>Sparse</Name>\n    <ErrorsMsgs>\n"
                              "      <DefaultError>first~second</DefaultError>\n"
                              "      <Err401>only 401</Err401>\n    </ErrorsMsgs>\n  </Language>\n"
                              "</Languages>\n";

struct MessageCase
{
    const char* language;
    int code;
    const char* message;
};

class ResultMessage : public ::testing::TestWithParam<MessageCase>
{
protected:
    void SetUp() override
    {
        IsolateUserData();
        WriteTestConfig(catalogue);
    }
};
}

TEST_P(ResultMessage, ChosenByCodeFromTheSelectedLanguage)
{
    FrameUnderTest f;
    f->pUnameText->ChangeValue("anna");  // an empty username has a refusal message of its own
    const MessageCase& c = GetParam();
    // The exact-case search picks the entry, and setting it from code sends no selection event, so
    // the message has to follow the combo box's current state.
    f->pLanguageCombo->SetSelection(f->pLanguageCombo->FindString(c.language, true));

    SeenBox seen;
    // Also reports a failure if no message box opens.
    wxTEST_DIALOG(f->ShowResultMessage(c.code), ExpectResultBox(seen));
    EXPECT_EQ(seen.message, c.message);
    EXPECT_EQ(seen.caption, "Korvel Scanner");
    // Looks at the button and icon bits alone: a single OK button and the error icon, for each
    // code, even 206.
    EXPECT_EQ(seen.style & (wxOK | wxCANCEL | wxYES_NO | wxICON_MASK), wxOK | wxICON_ERROR);
}

// 404 has no text of its own and takes the default, "first~second" in Sparse.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultMessage,
    ::testing::Values(MessageCase{"English", 0, "en Err0"}, MessageCase{"English", 206, "en Err206"},
                      MessageCase{"English", 401, "en Err401"}, MessageCase{"English", 403, "en Err403"},
                      MessageCase{"English", 500, "en Err500"}, MessageCase{"English", 404, "en DefaultError"},
                      MessageCase{"Sparse", 404, "first\nsecond"}, MessageCase{"Sparse", 401, "only 401"},
                      // a known code without its own text gets an empty box, not the default
                      MessageCase{"Sparse", 403, ""}, MessageCase{"Sparse", 0, ""}));

// Both languages have a text for 401, so the empty message comes from the missing selection.
TEST(ResultMessageLanguage, NoSelectionGivesAnEmptyBox)
{
    IsolateUserData();
    WriteTestConfig(catalogue);
    FrameUnderTest f;
    f->pUnameText->ChangeValue("anna");
    f->pLanguageCombo->SetSelection(wxNOT_FOUND);
    SeenBox seen;
    wxTEST_DIALOG(f->ShowResultMessage(401), ExpectResultBox(seen));
    EXPECT_EQ(seen.message, "");
}
