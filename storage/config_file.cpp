#include "storage/config_file.h"
#include "storage/data_folders.h"
#include "storage/installer_settings.h"
#include "storage/xml_text.h"
#include <wx/intl.h>

namespace {
// A real config.xml is well under 2 KB; a thousand times that still reads at once.
const size_t kConfigMaxBytes = 1024 * 1024;
}

void ReadConfig(ServiceConfig& service)
{
    ReadConfigFrom(GetConfigFilePath(), service);
    ApplyInstallerSettings(service);
}

void ReadConfigFrom(const wxString& path, ServiceConfig& service)
{
    // Every match overwrites, so the last entry of a role wins; values stay verbatim.
    // Nothing is kept from a file that turns out broken further on.
    ServiceConfig read = service;
    const auto visit = [&service = read](const XmlElement& child) {
        if (child.name == "URLS") {
            ForEachChildElement(child, [&service](const XmlElement& entry) {
                static const std::string none;
                const std::string* type = entry.Attribute("type");
                const std::string* link = entry.Attribute("link");
                const wxString value = link ? wxString::FromUTF8(link->data(), link->size()) : wxString();
                const std::string& role = type ? *type : none;
                if (role == "Webservice")
                    service.webserviceUrl = value;
                else if (role == "Register")
                    service.registerUrl = value;
                else if (role == "Password")
                    service.lostPasswordUrl = value;
                else if (role == "Redirect")
                    service.redirectUrl = value;
            });
        } else if (child.name == "DEVICE") {
            ForEachChildElement(child, [&service](const XmlElement& option) {
                if (option.name == "Clean")
                    service.deviceClean = ElementText(option);
            });
        }
    };
    if (LoadXmlFile(path, kConfigMaxBytes,
                    _("The web shop addresses stay empty, so nothing can be uploaded, and the scanner is not cleared "
                      "until the file is fixed."),
                    visit))
        service = read;
}
