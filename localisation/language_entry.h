#pragma once
// The texts of one language as languages.xml holds them: labels, result messages and
// the optional texts. Plain data; asks nothing of others.
#include <map>
#include <string>
#include <wx/string.h>

/// Result messages of one language; "~" marks a line break, replaced when shown.
struct ErrorMessages
{
    wxString DefaultError;
    wxString Err206;
    wxString Err401;
    wxString Err403;
    wxString Err500;
    wxString Err0;
    wxString ErrNoAddress;  ///< optional: no web-service address configured; English when empty
};

/// Texts of one interface language. Field names match the elements of languages.xml.
struct LanguageEntry
{
    wxString Name;
    wxString Id;
    wxString AccountStaticbox;
    wxString AccountStaticText;
    wxString UsernameStaticText;
    wxString PasswordStaticText;
    wxString RegisterLink;
    wxString LostUsernamePasswordLink;
    wxString SaveUsernamePasswordButton;
    wxString OrderStaticBox;
    wxString OrderStaticText;
    wxString ResendLastOrderLink;
    wxString SettingStaticBox;
    wxString LanguageStaticText;
    wxString ComPortStaticText;
    wxString AutoscanButton;
    wxString SaveSettingsButton;
    // optional: the box that asks whether barcodes the shop may already hold go again
    ErrorMessages errors;
    /// Texts a catalogue may lack, by element name (see optional_texts.h).
    std::map<std::string, wxString> optional;
};
