#include "ui/accessible_name.h"
#include <dlfcn.h>
#include <wx/dataview.h>
#include <wx/window.h>

namespace {
// GTK and ATK are in the process already, loaded by wx; looked up there so the
// build needs no GTK headers of its own.
using GetAccessible = void* (*)(GtkWidget*);
using SetName = void (*)(void*, const char*);
using RoleForName = int (*)(const char*);
using SetRole = void (*)(void*, int);
}

void SetAccessibleName(wxWindow* control, const wxString& name)
{
    static const auto getAccessible = reinterpret_cast<GetAccessible>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto setName = reinterpret_cast<SetName>(dlsym(RTLD_DEFAULT, "atk_object_set_name"));
    if (!getAccessible || !setName) return;
    // a list's rows live in its tree view, not in the scrolled window around it
    GtkWidget* widget = control->GetHandle();
    if (auto* list = dynamic_cast<wxDataViewCtrl*>(control)) widget = list->GtkGetTreeView();
    if (void* accessible = widget ? getAccessible(widget) : nullptr) setName(accessible, name.utf8_str());
}

void AnnounceAsDialog(wxWindow* window)
{
    static const auto getAccessible = reinterpret_cast<GetAccessible>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
    static const auto roleForName = reinterpret_cast<RoleForName>(dlsym(RTLD_DEFAULT, "atk_role_for_name"));
    static const auto setRole = reinterpret_cast<SetRole>(dlsym(RTLD_DEFAULT, "atk_object_set_role"));
    if (!getAccessible || !roleForName || !setRole || !window->GetHandle()) return;
    const int dialog = roleForName("dialog");
    if (void* accessible = getAccessible(window->GetHandle()); accessible && dialog != 0) setRole(accessible, dialog);
}
