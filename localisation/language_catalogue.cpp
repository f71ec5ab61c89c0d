/*
 * Reads the catalogue XML into language entries and finds one by its exact name. A child of a
 * "Language" element goes to a label, to the error messages or to the optional texts, whichever
 * knows its name first, and an unknown element is skipped. Entries gather in a local list and
 * reach the caller's list only once the file has been read.
 */
#include "localisation/language_catalogue.h"
#include "localisation/optional_texts.h"
#include "storage/data_folders.h"
#include "storage/xml_text.h"
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace {

// The shipped catalogue of three languages is about 6 KB; 4 MiB holds hundreds of
// languages and still reads at once.
const size_t kCatalogueMaxBytes = 4 * 1024 * 1024;

// The pointer leads into e and is valid only while e lives. Null means "not a label", and the
// loader then tries the other kinds. Names match by exact case: "AccountStaticbox" is found,
// "AccountStaticBox" is not.
wxString* LabelField(LanguageEntry& e, const std::string& name)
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

// Same lookup for the children of "ErrorsMsgs"; null makes the loader skip that message.
wxString* MessageField(ErrorMessages& m, const std::string& name)
{
    struct Field { const char* name; wxString ErrorMessages::*member; };
    static const Field fields[] = {
        {"DefaultError", &ErrorMessages::DefaultError}, {"Err206", &ErrorMessages::Err206},
        {"Err401", &ErrorMessages::Err401},             {"Err403", &ErrorMessages::Err403},
        {"Err500", &ErrorMessages::Err500},             {"Err0", &ErrorMessages::Err0},
        {"ErrNoAddress", &ErrorMessages::ErrNoAddress},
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
    LanguageList read;
    // Inside the lambda "languages" is the local list read, not the parameter it hides, so a load
    // that fails adds nothing to the caller's list.
    const auto visit = [&languages = read](const XmlElement& language) {
        if (language.name != "Language")
            return;
        LanguageEntry entry;  // fresh each time: nothing carries over
        ForEachChildElement(language, [&entry](const XmlElement& field) {
            if (wxString* target = LabelField(entry, field.name)) {
                *target = ElementText(field);
                // only the two explanatory texts span lines; messages keep "~" until shown
                if (field.name == "AccountStaticText" || field.name == "OrderStaticText")
                    target->Replace("~", "\n");
            } else if (field.name == "ErrorsMsgs") {
                ForEachChildElement(field, [&entry](const XmlElement& msg) {
                    if (wxString* message = MessageField(entry.errors, msg.name))
                        *message = ElementText(msg);
                });
            } else if (IsOptionalText(field.name)) {
                // "~" stays in the text here, because OptionalText replaces it. An element given
                // twice keeps its last text.
                entry.optional[field.name] = ElementText(field);
            }
        });
        // A language without a name could not be found by name, so it is dropped.
        if (!entry.Name.empty())
            languages.push_back(entry);
    };
    if (!LoadXmlFile(path, kCatalogueMaxBytes,
                     _("The window's labels and the upload messages stay empty until the file is fixed."), visit))
        return -1;
    // Appends without looking for duplicates: after a second load the list holds both sets, and
    // FindLanguage returns the earlier entry.
    languages.insert(languages.end(), read.begin(), read.end());
    if (read.empty())
        wxLogWarning(_("'%s' holds no language with a name (a \"Language\" element with a \"Name\" under the root); "
                       "the window's labels and the upload messages stay empty."),
                     path);
    // A readable file without a named language also counts as read: the log gets the warning, the
    // caller gets 0.
    return 0;
}

// Returns a copy, so the result stays valid when the list changes.
LanguageEntry FindLanguage(const LanguageList& languages, const wxString& name)
{
    for (const LanguageEntry& entry : languages)
        if (entry.Name == name)
            return entry;
    return LanguageEntry();
}
