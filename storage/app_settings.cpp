#include "storage/app_settings.h"
#include "storage/config_file.h"
#include "storage/preferences_file.h"

AppSettings::AppSettings(bool keyring)
{
    // Each reader leaves its part empty when its file is missing or broken.
    ReadPreferences(preferences, keyring);
    ReadConfig(service);
    LoadLanguages(languages);
}
