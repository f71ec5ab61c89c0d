// The shop's settings as the MSI recorded them from its public properties.
#include "storage/installer_settings.h"
#include <windows.h>

namespace {
const wchar_t kShopKey[] = L"Software\\Korvel\\Korvel Scanner\\Shop";

/// The value's text; empty when it is missing, not a string or unreasonably long.
wxString ReadShopValue(const wchar_t* name)
{
    wchar_t text[4096];
    DWORD size = sizeof text;
    // same registry view as the installer of the same architecture wrote
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kShopKey, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return wxString();
    return wxString(text);
}
}  // namespace

void ApplyInstallerSettings(ServiceConfig& service)
{
    const struct { const wchar_t* name; wxString ServiceConfig::*field; } values[] = {
        {L"WebserviceUrl", &ServiceConfig::webserviceUrl},
        {L"RegisterUrl", &ServiceConfig::registerUrl},
        {L"LostPasswordUrl", &ServiceConfig::lostPasswordUrl},
        {L"OrderPageUrl", &ServiceConfig::redirectUrl},
        {L"CleanAfterReading", &ServiceConfig::deviceClean},
    };
    for (const auto& value : values) {
        const wxString text = ReadShopValue(value.name);
        if (!text.empty())
            service.*value.field = text;
    }
}
