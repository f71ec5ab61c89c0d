#pragma once
// Catalogue texts added after the first catalogues were deployed: a catalogue
// may lack them, and then the English entry's text (or the built-in English)
// is shown instead of an empty label.
#include "localisation/language_catalogue.h"
#include <string>
#include <vector>

/// True for the element names of the optional texts.
bool IsOptionalText(const std::string& elementName);

/// Every optional text's element name.
std::vector<std::string> OptionalTextKeys();

/// The text of key in the named language, else in "English", else built in.
/// "~" becomes a line break.
wxString OptionalText(const LanguageList& languages, const wxString& language, const char* key);
