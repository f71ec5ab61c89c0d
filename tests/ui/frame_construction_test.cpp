// Building the main window: its controls, layout and what it takes from the settings.
#include "storage/preferences_file.h"
#include "tests/support/test_env.h"
#include "tests/ui/ui_test_support.h"
#include "ui/custom_bitmap_panel.h"
#include <functional>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/html/htmlwin.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {
// Names the parent a table row expects: the frame itself, or its upper or lower panel. The control
// test turns the value into the matching window pointer.
enum Parent { Frame, Top, Bottom };

// Each use with a class gives a plain function that the table stores as that row's class check.
template <class T>
bool Is(wxWindow* w)
{
    // The cast also accepts classes derived from T, and a null pointer gives false.
    return dynamic_cast<T*>(w) != nullptr;
}

// One expected control. Rows are matched by position with the windows the first test collects, so
// adding or moving a control means changing the table at the same place.
struct ControlRow
{
    // wxID_ANY skips the id check, as the group boxes do, because wxWidgets then picks the number
    // itself.
    int id;
    std::function<bool(wxWindow*)> isClass;
    const char* name;
    Parent parent;
    bool enabled;
    const char* label;  // with the tagged catalogue; nullptr: not a labelled control
    // A value of -1 skips all the sizer checks, so flags means nothing in that row. The group
    // boxes use it.
    int proportion;
    // Compared for equality with the sizer item's flags, so an extra flag fails as much as a
    // missing one.
    int flags;
};

const int expandAll = wxEXPAND | wxALL;
const int centreAll = wxALL | wxALIGN_CENTER;
const int panelFlags = wxEXPAND | wxTOP | wxLEFT;

// Creation order within each parent, as the window's children list keeps it.
const ControlRow controls[] = {
    {7010, Is<CCustomBitmapPanel>, "panel", Frame, true, nullptr, 0, panelFlags},
    {7012, Is<wxStaticBitmap>, "staticBitmap", Top, true, nullptr, 0, wxALL},
    {wxID_ANY, Is<wxStaticBox>, "groupBox", Top, true, "en AccountStaticbox", -1, 0},
    {7013, Is<wxStaticText>, "staticText", Top, true, "en AccountStaticText", 0, expandAll},
    {7014, Is<wxStaticText>, "pUnameStaticTxt", Top, true, "en UsernameStaticText", 1, expandAll},
    {7009, Is<wxTextCtrl>, "text", Top, true, nullptr, 1, expandAll},
    {7008, Is<wxStaticText>, "pPasswdStaticText", Top, true, "en PasswordStaticText", 1, centreAll},
    {7007, Is<wxTextCtrl>, "text", Top, true, nullptr, 1, centreAll},
    {7006, Is<wxHyperlinkCtrl>, "hyperlink", Top, true, "en RegisterLink", 0, expandAll},
    {7005, Is<wxHyperlinkCtrl>, "hyperlink", Top, true, "en LostUsernamePasswordLink", 1, expandAll},
    {7003, Is<wxButton>, "button", Top, false, "en SaveUsernamePasswordButton", 0, centreAll},
    {7017, Is<wxHtmlWindow>, "htmlWindow", Top, true, nullptr, 1, expandAll},
    {7011, Is<CCustomBitmapPanel>, "panel", Frame, true, nullptr, 0, panelFlags},
    {wxID_ANY, Is<wxStaticBox>, "groupBox", Bottom, true, "en OrderStaticBox", -1, 0},
    {7018, Is<wxStaticText>, "staticText", Bottom, true, "en OrderStaticText", 0, expandAll},
    {7015, Is<wxStaticBitmap>, "staticBitmap", Bottom, true, nullptr, 0, expandAll},
    {7001, Is<wxHyperlinkCtrl>, "hyperlink", Bottom, true, "en ResendLastOrderLink", 1, expandAll},
    // a catalogue without the optional text gets the built-in English
    {7004, Is<wxHyperlinkCtrl>, "hyperlink", Bottom, true, "Order history...", 0, expandAll},
    {7024, Is<wxHyperlinkCtrl>, "hyperlink", Bottom, true, "Support information...", 0, expandAll},
    {wxID_ANY, Is<wxStaticBox>, "groupBox", Bottom, true, "en SettingStaticBox", -1, 0},
    {7019, Is<wxStaticText>, "staticText", Bottom, true, "en LanguageStaticText", 0, expandAll},
    {7000, Is<wxComboBox>, "comboBox", Bottom, true, nullptr, 1, expandAll},
    {7020, Is<wxStaticText>, "staticText", Bottom, true, "en ComPortStaticText", 0, expandAll},
    {7021, Is<wxTextCtrl>, "text", Bottom, true, nullptr, 1, expandAll},
    {7023, Is<wxButton>, "button", Bottom, false, "en AutoscanButton", 1, wxALL},
    {7022, Is<wxButton>, "button", Bottom, false, "en SaveSettingsButton", 1, wxALL},
};

// Gives each test its own user data before anything is read or written. A test then writes the
// catalogue, saves preferences if it needs them, and builds the window last, because the checks
// look at what the window took in while being built.
class FrameConstruction : public ::testing::Test
{
protected:
    void SetUp() override { IsolateUserData(); }

    // Saves the fixed account anna/secret with the given language and port; the port tests expect
    // these two account values back. It returns nothing because ASSERT_TRUE can only be used in a
    // void function.
    static void SavePreferences(const wxString& language, const wxString& port)
    {
        UserPreferences prefs;
        prefs.username = "anna";
        prefs.password = "secret";
        prefs.language = language;
        prefs.port = port;
        ASSERT_TRUE(WritePreferences(prefs));
    }
};
}

TEST_F(FrameConstruction, ControlsInCreationOrderWithIdsNamesParentsAndSizerFlags)
{
    WriteTestConfig(ThreeLanguages());
    FrameUnderTest f;

    // Flattens the window into table order: the top panel, its direct children, then the bottom
    // panel and its own. With 11 top controls, the top panel is entry 0 and the bottom panel entry
    // 12.
    std::vector<wxWindow*> created;
    for (wxWindow* panel : {static_cast<wxWindow*>(f->pTopPanel), static_cast<wxWindow*>(f->pBottomPanel)}) {
        created.push_back(panel);
        for (wxWindow* child : panel->GetChildren()) created.push_back(child);
    }
    // Has to stop the test on a mismatch, since the loop below uses the same index for both lists
    // and would read past the table.
    ASSERT_EQ(created.size(), std::size(controls));
    // The list above starts from the two panels, so a further direct child of the frame would show
    // up only here.
    ASSERT_EQ(f->GetChildren().size(), 2u);

    for (size_t i = 0; i < created.size(); ++i) {
        const ControlRow& row = controls[i];
        wxWindow* w = created[i];
        // Adds the index and expected id to each failure in this round, as the checks themselves
        // don't say which control they concern.
        SCOPED_TRACE(testing::Message() << "control " << i << " id " << row.id);
        if (row.id != wxID_ANY) {
            EXPECT_EQ(w->GetId(), row.id);
        }
        EXPECT_TRUE(row.isClass(w));
        EXPECT_EQ(w->GetName(), row.name);
        // The casts give the branches one common pointer type, which the conditional operator
        // needs.
        wxWindow* parent = row.parent == Frame ? static_cast<wxWindow*>(f.frame)
                           : row.parent == Top ? static_cast<wxWindow*>(f->pTopPanel)
                                               : static_cast<wxWindow*>(f->pBottomPanel);
        EXPECT_EQ(w->GetParent(), parent);
        // wxWidgets also reports a control as disabled when its parent is, so a true here covers
        // the panel too.
        EXPECT_EQ(w->IsEnabled(), row.enabled);
        if (row.label) {
            EXPECT_EQ(w->GetLabel(), row.label);
        }
        if (row.proportion >= 0) {
            // Stops before the lines below use the sizer, as a control that was never added to one
            // has none.
            ASSERT_NE(w->GetContainingSizer(), nullptr);
            wxSizerItem* item = w->GetContainingSizer()->GetItem(w);
            EXPECT_EQ(item->GetProportion(), row.proportion);
            EXPECT_EQ(item->GetFlag(), row.flags);
            EXPECT_EQ(item->GetBorder(), 5);
        }
    }

    EXPECT_TRUE(f->pPasswdText->HasFlag(wxTE_PASSWORD));
    // The mask keeps just the border bits, so other styles of the HTML window don't matter.
    EXPECT_EQ(f->pInfoHtml->GetWindowStyleFlag() & wxBORDER_MASK, wxSUNKEN_BORDER);
    EXPECT_EQ(f->pRegisterLink->GetURL(), "http://shop.example/register");
    EXPECT_EQ(f->pLostLink->GetURL(), "http://shop.example/lost");
    EXPECT_EQ(f->pResendLink->GetURL(), "");
    EXPECT_TRUE(f->pResendBitmap->GetBitmap().IsOk());
}

TEST_F(FrameConstruction, HiddenWhiteAndSizedByItsLayout)
{
    WriteTestConfig(ThreeLanguages());
    FrameUnderTest f;
    EXPECT_FALSE(f->IsShown());
    EXPECT_EQ(f->GetBackgroundColour(), wxColour(255, 255, 255));
    // The window opens at its smallest allowed size, and wxDefaultSize as the maximum means growth
    // has no limit.
    EXPECT_EQ(f->GetSize(), f->GetMinSize());
    EXPECT_EQ(f->GetMaxSize(), wxDefaultSize);
    // The size the sizer needs for its contents, with the frame's borders and title added, so it
    // compares with a whole-window size.
    const wxSize needed = f->GetSizer()->ComputeFittingWindowSize(f.frame);
    EXPECT_EQ(f->GetMinSize(), needed);
}

struct LanguageListCase
{
    const char* title;
    std::vector<std::string> names;  // empty: no languages.xml
    // Written to the preferences even when empty, so the empty string stands for a saved file
    // without a choice.
    const char* savedLanguage;
    std::vector<wxString> items;
    // Index into items, not into names; the two differ once empty names are dropped.
    int selected;
};

class LanguageChoices : public FrameConstruction, public ::testing::WithParamInterface<LanguageListCase>
{
};

TEST_P(LanguageChoices, FilledFromTheCatalogueAndTheSavedChoice)
{
    const LanguageListCase& c = GetParam();
    std::string xml;
    // With no names xml stays empty, which stands for having no catalogue at all.
    if (!c.names.empty()) {
        xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Languages>\n";
        // The second argument marks the language's texts; a nameless language gets "none" so that
        // its entry still has some.
        for (const std::string& name : c.names) xml += LanguageXml(name, name.empty() ? "none" : name);
        xml += "</Languages>\n";
    }
    WriteTestConfig(xml);
    SavePreferences(c.savedLanguage, "COM4");
    FrameUnderTest f;

    // Compares contents and order, so the list has to keep the catalogue's order.
    EXPECT_EQ(f->pLanguageCombo->GetStrings(), wxArrayString(c.items.size(), c.items.data()));
    EXPECT_EQ(f->pLanguageCombo->GetSelection(), c.selected);
    // Filling the list and restoring the choice must not count as an edit by the user.
    EXPECT_FALSE(f->pSaveSettingsButton->IsEnabled());
}

// "dUTCH" finds "Dutch" at index 1, so case is ignored. "German" is not listed and falls back to
// index 0. Without a catalogue the list holds just "English", even though Dutch was saved. From
// {"", "Dutch", ""} one entry remains, at index 0. The titles become test names, so they have to
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageChoices,
    ::testing::Values(
        LanguageListCase{"NoCatalogue", {}, "Dutch", {"English"}, 0},
        LanguageListCase{"SavedInOtherCase", {"English", "Dutch", "French"}, "dUTCH", {"English", "Dutch", "French"}, 1},
        LanguageListCase{"SavedUnknown", {"English", "Dutch"}, "German", {"English", "Dutch"}, 0},
        LanguageListCase{"NothingSaved", {"Dutch", "English"}, "", {"Dutch", "English"}, 0},
        LanguageListCase{"EmptyNameNeverListed", {"", "Dutch", ""}, "", {"Dutch"}, 0}),
    [](const ::testing::TestParamInfo<LanguageListCase>& info) { return std::string(info.param.title); });

TEST_F(FrameConstruction, NoCatalogueLeavesEveryLabelEmpty)
{
    WriteTestConfig("");
    FrameUnderTest f;
    // The list type is spelled out because the pointers have different classes and no common type
    // could be deduced.
    for (wxWindow* w : std::initializer_list<wxWindow*>{f->pAccountStaticText, f->pRegisterLink, f->pSaveAccountButton,
                                                        f->pResendLink, f->pSaveSettingsButton})
        EXPECT_EQ(w->GetLabel(), "") << w->GetId();
}

struct PortCase
{
    // An empty string is saved as such and stands for no port chosen.
    const char* saved;
    const char* shown;
};

class PortField : public FrameConstruction, public ::testing::WithParamInterface<PortCase>
{
};

TEST_P(PortField, ShowsTheSavedPortOrThePlaceholderWithBothSaveButtonsDisabled)
{
    WriteTestConfig(ThreeLanguages());
    SavePreferences("English", GetParam().saved);
    FrameUnderTest f;
    EXPECT_EQ(f->pComPortText->GetValue(), GetParam().shown);
    // The saved account is loaded into the fields, yet both save buttons below stay disabled:
    // loading is not a change to save.
    EXPECT_EQ(f->pUnameText->GetValue(), "anna");
    EXPECT_EQ(f->pPasswdText->GetValue(), "secret");
    EXPECT_FALSE(f->pSaveAccountButton->IsEnabled());
    EXPECT_FALSE(f->pSaveSettingsButton->IsEnabled());
}

// An empty port shows the placeholder text; other values appear unchanged, whether a Windows name
// or a device path.
INSTANTIATE_TEST_SUITE_P(Cases, PortField,
                         ::testing::Values(PortCase{"", "NO COM port selected"}, PortCase{"COM4", "COM4"},
                                           PortCase{"/dev/ttyACM0", "/dev/ttyACM0"}));
