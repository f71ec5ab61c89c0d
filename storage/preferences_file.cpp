#include "storage/preferences_file.h"
#include "storage/atomic_file.h"
#include "storage/data_folders.h"
#include "storage/password_protection.h"
#include "storage/xml_text.h"
#include <wx/filename.h>
#include <wx/intl.h>

wxString PreferencesFilePath()
{
    wxFileName path(GetUserDataFolder(), "preferences");
    path.AppendDir("preferences");
    return path.GetFullPath();
}

void ReadPreferences(UserPreferences& prefs, bool keyring)
{
    const wxString path = PreferencesFilePath();
    if (!wxFileName::FileExists(path))
        return;  // first run
    wxXmlDocument doc;
    if (!LoadXmlFile(doc, path))
        return;

    wxString storedPassword;
    ForEachChildElement(doc.GetRoot(), [&prefs, &storedPassword](const wxXmlNode& child) {
        const wxString& name = child.GetName();
        const wxString value = ElementText(&child);
        if (name == "Username")
            prefs.username = value;
        else if (name == "Password")
            storedPassword = value;  // read once, after the last occurrence
        else if (name == "Language")
            prefs.language = value;
        else if (name == "Port")
            prefs.port = value;
        else if (name == "LastOrder")
            prefs.lastOrder = value;
    });
    TakeStoredPassword(prefs, storedPassword, keyring);
}

bool WritePreferences(const UserPreferences& prefs)
{
    wxString protectedPassword;
    if (!PasswordElementFor(prefs, protectedPassword))
        return false;  // never store the clear password instead

    wxXmlDocument doc;
    doc.SetFileEncoding("utf-8");
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "Preferences");
    doc.SetRoot(root);
    // AddChild appends, so the elements stand in this fixed order
    root->AddChild(TextElement("Username", prefs.username));
    root->AddChild(TextElement("Password", protectedPassword));
    root->AddChild(TextElement("Language", prefs.language));
    root->AddChild(TextElement("Port", prefs.port));
    root->AddChild(TextElement("LastOrder", prefs.lastOrder));

    return SaveXmlReplacing(doc, PreferencesFilePath(), wxS_IRUSR | wxS_IWUSR,
                            {_("your settings"), _("Your settings were not saved.")});
}
