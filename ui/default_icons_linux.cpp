#include "ui/default_icons.h"
#include <dlfcn.h>
#include <wx/icon.h>

namespace {
// GTK and GLib are in the process already, loaded by wx; looked up there so the
// build needs no GTK headers of its own.
using Append = void* (*)(void*, void*);  // GList*
using Free = void (*)(void*);
using SetDefault = void (*)(void*);
}

void SetDefaultWindowIcons(const wxIconBundle& icons)
{
    static const auto append = reinterpret_cast<Append>(dlsym(RTLD_DEFAULT, "g_list_append"));
    static const auto release = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "g_list_free"));
    static const auto setDefault = reinterpret_cast<SetDefault>(dlsym(RTLD_DEFAULT, "gtk_window_set_default_icon_list"));
    if (!append || !release || !setDefault) return;
    void* list = nullptr;
    for (size_t i = 0; i < icons.GetIconCount(); ++i) {
        const wxIcon icon = icons.GetIconByIndex(i);
        if (icon.IsOk()) list = append(list, icon.GetPixbuf());
    }
    if (!list) return;
    setDefault(list);  // GTK takes its own references to the pictures
    release(list);
}
