#include "storage/config_file.h"
#include "storage/data_folders.h"
#include "storage/xml_text.h"

void ReadConfig(ServiceConfig& service)
{
    ReadConfigFrom(GetConfigFolder() + "config.xml", service);
}

void ReadConfigFrom(const wxString& path, ServiceConfig& service)
{
    wxXmlDocument doc;
    if (!LoadXmlFile(doc, path))
        return;

    // Every match overwrites, so the last entry of a role wins; values stay verbatim.
    ForEachChildElement(doc.GetRoot(), [&service](const wxXmlNode& child) {
        if (child.GetName() == "URLS") {
            ForEachChildElement(&child, [&service](const wxXmlNode& entry) {
                const wxString type = entry.GetAttribute("type");
                const wxString link = entry.GetAttribute("link");
                if (type == "Webservice")
                    service.webserviceUrl = link;
                else if (type == "Register")
                    service.registerUrl = link;
                else if (type == "Password")
                    service.lostPasswordUrl = link;
                else if (type == "Redirect")
                    service.redirectUrl = link;
            });
        } else if (child.GetName() == "DEVICE") {
            ForEachChildElement(&child, [&service](const wxXmlNode& option) {
                if (option.GetName() == "Clean")
                    service.deviceClean = ElementText(&option);
            });
        }
    });
}
