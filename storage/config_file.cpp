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
    if (!doc.Load(path, "UTF-8") || !doc.GetRoot())
        return;

    // Every match overwrites, so the last entry of a role wins; values stay verbatim.
    for (const wxXmlNode* child = doc.GetRoot()->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        if (child->GetName() == "URLS") {
            for (const wxXmlNode* entry = child->GetChildren(); entry; entry = entry->GetNext()) {
                if (entry->GetType() != wxXML_ELEMENT_NODE)
                    continue;
                const wxString type = entry->GetAttribute("type");
                const wxString link = entry->GetAttribute("link");
                if (type == "Webservice")
                    service.webserviceUrl = link;
                else if (type == "Register")
                    service.registerUrl = link;
                else if (type == "Password")
                    service.lostPasswordUrl = link;
                else if (type == "Redirect")
                    service.redirectUrl = link;
            }
        } else if (child->GetName() == "DEVICE") {
            for (const wxXmlNode* option = child->GetChildren(); option; option = option->GetNext())
                if (option->GetType() == wxXML_ELEMENT_NODE && option->GetName() == "Clean")
                    service.deviceClean = ElementText(option);
        }
    }
}
