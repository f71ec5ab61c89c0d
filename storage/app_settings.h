#pragma once
// The settings record: the preferences, the shop's configuration and the language
// catalogue, read in that order at start. Its owner (the main window) keeps it for its life.
#include "localisation/language_catalogue.h"
#include "storage/service_config.h"
#include "storage/user_preferences.h"

/// Everything read at start: preferences, then config.xml, then languages.xml.
struct AppSettings
{
    UserPreferences preferences;
    ServiceConfig service;
    LanguageList languages;

    /// Loads all three; cannot fail. keyring false: a saved password that only
    /// the desktop keyring can open is left for the caller (see ReadPreferences).
    explicit AppSettings(bool keyring = true);
};
