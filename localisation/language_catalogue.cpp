#include "localisation/language_catalogue.h"
#include "storage/data_folders.h"
#include "storage/xml_text.h"
#include <wx/filename.h>

namespace {

wxString* LabelField(LanguageEntry& e, const wxString& name)
{
    struct Field { const char* name; wxString LanguageEntry::*member; };
    static const Field fields[] = {
        {"Name", &LanguageEntry::Name},
        {"Id", &LanguageEntry::Id},
        {"AccountStaticbox", &LanguageEntry::AccountStaticbox},
        {"AccountStaticText", &LanguageEntry::AccountStaticText},
        {"UsernameStaticText", &LanguageEntry::UsernameStaticText},
        {"PasswordStaticText", &LanguageEntry::PasswordStaticText},
        {"RegisterLink", &LanguageEntry::RegisterLink},
        {"LostUsernamePasswordLink", &LanguageEntry::LostUsernamePasswordLink},
        {"SaveUsernamePasswordButton", &LanguageEntry::SaveUsernamePasswordButton},
        {"OrderStaticBox", &LanguageEntry::OrderStaticBox},
        {"OrderStaticText", &LanguageEntry::OrderStaticText},
        {"ResendLastOrderLink", &LanguageEntry::ResendLastOrderLink},
        {"SettingStaticBox", &LanguageEntry::SettingStaticBox},
        {"LanguageStaticText", &LanguageEntry::LanguageStaticText},
        {"ComPortStaticText", &LanguageEntry::ComPortStaticText},
        {"AutoscanButton", &LanguageEntry::AutoscanButton},
        {"SaveSettingsButton", &LanguageEntry::SaveSettingsButton},
    };
    for (const Field& f : fields)
        if (name == f.name)
            return &(e.*f.member);
    return nullptr;
}

wxString* MessageField(ErrorMessages& m, const wxString& name)
{
    struct Field { const char* name; wxString ErrorMessages::*member; };
    static const Field fields[] = {
        {"DefaultError", &ErrorMessages::DefaultError}, {"Err206", &ErrorMessages::Err206},
        {"Err401", &ErrorMessages::Err401},             {"Err403", &ErrorMessages::Err403},
        {"Err500", &ErrorMessages::Err500},             {"Err0", &ErrorMessages::Err0},
    };
    for (const Field& f : fields)
        if (name == f.name)
            return &(m.*f.member);
    return nullptr;
}

}  // namespace

int LoadLanguages(LanguageList& languages)
{
    return LoadLanguagesFrom(GetConfigFolder() + "languages.xml", languages);
}

int LoadLanguagesFrom(const wxString& path, LanguageList& languages)
{
    if (!wxFileName::FileExists(path))
        return -1;
    wxXmlDocument doc;
    if (!LoadXmlFile(doc, path))
        return -1;

    ForEachChildElement(doc.GetRoot(), [&languages](const wxXmlNode& language) {
        if (language.GetName() != "Language")
            return;
        LanguageEntry entry;  // fresh each time: nothing carries over
        ForEachChildElement(&language, [&entry](const wxXmlNode& field) {
            if (wxString* target = LabelField(entry, field.GetName())) {
                *target = ElementText(&field);
                // only the two explanatory texts span lines; messages keep "~" until shown
                if (field.GetName() == "AccountStaticText" || field.GetName() == "OrderStaticText")
                    target->Replace("~", "\n");
            } else if (field.GetName() == "ErrorsMsgs") {
                ForEachChildElement(&field, [&entry](const wxXmlNode& msg) {
                    if (wxString* message = MessageField(entry.errors, msg.GetName()))
                        *message = ElementText(&msg);
                });
            }
        });
        if (!entry.Name.empty())
            languages.push_back(entry);
    });
    return 0;
}

LanguageEntry FindLanguage(const LanguageList& languages, const wxString& name)
{
    for (const LanguageEntry& entry : languages)
        if (entry.Name == name)
            return entry;
    return LanguageEntry();
}
