#pragma once
#include "localisation/language_catalogue.h"
#include "storage/service_config.h"
#include "storage/user_preferences.h"

/// Everything read at start: preferences, then config.xml, then languages.xml.
struct AppSettings
{
    UserPreferences preferences;
    ServiceConfig service;
    LanguageList languages;

    AppSettings();  // loads all three; cannot fail
};
