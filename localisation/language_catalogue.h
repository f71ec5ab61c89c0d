#pragma once
// The language catalogue read from languages.xml, and finding a language in it by name.
// Asks only for the configuration folder (storage/data_folders.h).
#include "localisation/language_entry.h"
#include <vector>

using LanguageList = std::vector<LanguageEntry>;

/// Appends the entries of languages.xml in the configuration folder.
/// Returns 0 when the file was read, -1 when it is missing or not XML.
int LoadLanguages(LanguageList& languages);

/// Same, from an explicit path (tests, tools).
int LoadLanguagesFrom(const wxString& path, LanguageList& languages);

/// First entry whose Name equals name exactly; an all-empty entry when none does.
LanguageEntry FindLanguage(const LanguageList& languages, const wxString& name);
