// Windows frees the checker's named mutex with the process, so wx's own
// checker is the right lock there.
#include "app/instance_lock.h"
#include <wx/snglinst.h>

InstanceLock AcquireInstanceLock(const wxString& name)
{
    // never deleted: the lock lasts as long as the process
    auto* checker = new wxSingleInstanceChecker(name, wxEmptyString);
    return checker->IsAnotherRunning() ? InstanceLock::HeldByAnother : InstanceLock::Acquired;
}
