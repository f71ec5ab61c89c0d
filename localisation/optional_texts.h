#pragma once
// Catalogue texts added after the first catalogues were deployed: a catalogue
// may lack them, and then the English entry's text (or the built-in English)
// is shown instead of an empty label.
#include "localisation/language_catalogue.h"
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

/// True for the element names of the optional texts.
bool IsOptionalText(const std::string& elementName);

/// Every optional text's element name.
std::vector<std::string> OptionalTextKeys();

/// The text of key in the named language, else in "English", else built in.
/// "~" becomes a line break.
wxString OptionalText(const LanguageList& languages, const wxString& language, const char* key);

/// The language of the boxes that parts without a window show (the browser
/// launch, the scanner library, the keyring); the main window sets it with
/// every language it applies.
void SetShownLanguage(const LanguageList& languages, const wxString& language);

/// OptionalText in the shown language; any thread.
wxString ShownText(const char* key);

/// text with every "{name}" replaced by its value. Named places rather than
/// printf's, so a catalogue's mistake can only misplace a value.
wxString FillIn(wxString text, std::initializer_list<std::pair<const char*, wxString>> values);
