#include "storage/preferences_file.h"
#include "localisation/optional_texts.h"
#include "storage/atomic_file.h"
#include "storage/data_folders.h"
#include "storage/password_protection.h"
#include "storage/xml_text.h"
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

namespace {

// The file holds five short fields (a path at most a few KB); 1 MiB is far above
// any real one and still reads at once.
const size_t kPreferencesMaxBytes = 1024 * 1024;

// A preferences file that could not be read, and the name it is kept under
// before anything overwrites it.
wxString unreadableFile;
wxString keptAs;

/// preferences.unreadable-<date>, numbered when that name is taken.
wxString FreeAsideName(const wxString& path)
{
    const wxString base = path + ".unreadable-" + wxDateTime::Now().FormatISODate();
    wxString name = base;
    for (int n = 2; wxFileName::Exists(name); ++n)
        name = wxString::Format("%s-%d", base, n);
    return name;
}

/// Moves the unreadable file out of the way; false when it is still in the way.
bool KeepUnreadableFile(const wxString& path)
{
    if (unreadableFile != path || !wxFileName::FileExists(path)) {
        unreadableFile.clear();
        return true;
    }
    if (wxFileName::Exists(keptAs))
        keptAs = FreeAsideName(path);
    bool moved;
    {
        wxLogNull quiet;  // reported below
        moved = wxRenameFile(path, keptAs, false);
    }
    if (!moved) {
        wxLogError(_("Could not keep the unreadable settings file '%s' as '%s' (%s); your settings were not saved, "
                     "so that file is not overwritten."),
                   path, keptAs, wxSysErrorMsgStr());
        return false;
    }
    wxLogMessage(_("The unreadable settings file was kept as '%s'."), keptAs);
    unreadableFile.clear();
    return true;
}

/// The value without the characters XML 1.0 cannot carry (control characters,
/// U+FFFE, U+FFFF): written raw they would make the whole file unreadable.
wxString Storable(const wxString& value, const wxString& what)
{
    wxString kept;
    kept.reserve(value.length());
    for (wxUniChar c : value)
        if (IsXmlChar(c.GetValue()))
            kept += c;
    if (kept.length() != value.length())
        wxLogWarning(_("The %s contains characters that cannot be saved (control characters, often pasted by "
                       "accident); they were left out of the saved settings."),
                     what);
    return kept;
}

}  // namespace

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
    UserPreferences read = prefs;
    wxString storedPassword;
    const auto visit = [&prefs = read, &storedPassword](const XmlElement& child) {
        const std::string& name = child.name;
        const wxString value = ElementText(child);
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
    };
    const wxString aside = FreeAsideName(path);
    if (!LoadXmlFile(path, kPreferencesMaxBytes,
                     wxString::Format(_("Your settings start empty; before they are next saved, this file is kept "
                                        "as '%s'."),
                                      aside),
                     visit)) {
        unreadableFile = path;
        keptAs = aside;
        return;
    }
    prefs = read;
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
    root->AddChild(TextElement("Username", Storable(prefs.username, _("user name"))));
    root->AddChild(TextElement("Password", Storable(protectedPassword, _("password"))));
    root->AddChild(TextElement("Language", Storable(prefs.language, _("language"))));
    root->AddChild(TextElement("Port", Storable(prefs.port, _("port"))));
    root->AddChild(TextElement("LastOrder", Storable(prefs.lastOrder, _("path of the last order"))));

    const wxString path = PreferencesFilePath();
    if (!KeepUnreadableFile(path))
        return false;
    return SaveXmlReplacing(doc, path, wxS_IRUSR | wxS_IWUSR, {ShownText("SettingsWhat"), ShownText("SettingsNotSaved")});
}
