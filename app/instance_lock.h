#pragma once
#include <wx/string.h>

enum class InstanceLock { Acquired, HeldByAnother, Unavailable };

/// Takes the one-copy-at-a-time lock called name and keeps it until the
/// process ends. Unavailable: no lock could be set up (the reason is logged);
/// the program then runs without one rather than not at all.
InstanceLock AcquireInstanceLock(const wxString& name);
