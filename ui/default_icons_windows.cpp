#include "ui/default_icons.h"

// Windows gives every window of the program the icon of its executable.
void SetDefaultWindowIcons(const wxIconBundle&) {}
