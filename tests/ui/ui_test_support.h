#pragma once
// What the window tests share: the config/ they write beside the binary, tagged
// catalogues, a frame destroyed for real, and typing and clicking as a user would.
#include "ui/lumitra_frm.h"
#include <string>
#include <vector>

class wxButton;
class wxComboBox;
class wxTextCtrl;

/// A catalogue entry whose every text is "<tag> <field name>", so a test can
/// tell which field reached which control.
std::string LanguageXml(const std::string& name, const std::string& tag);

/// Writes the config/ folder the program finds beside this test binary.
/// languagesXml empty: no languages.xml at all. pages: information pages to
/// create, each holding "page <file name>".
void WriteTestConfig(const std::string& languagesXml,
                     const std::vector<std::string>& pages = {"en.htm", "nl.htm", "fr.htm"},
                     const std::string& webserviceUrl = "http://shop.example/api");

/// English, Dutch and French with tagged texts (see LanguageXml).
std::string ThreeLanguages();

/// A frame destroyed for real at the end of the test.
struct FrameUnderTest
{
    FrameUnderTest();
    ~FrameUnderTest();
    CLumitraFrm* operator->() const { return frame; }
    CLumitraFrm* frame;
};

/// Runs the event loop's pending work a few times (layout, painting, deletion).
void Settle();

// Input as the controls deliver it.
void Click(wxButton* button);
void Type(wxTextCtrl* field, const wxString& text);
void ChooseLanguage(wxComboBox* combo, const wxString& name);
