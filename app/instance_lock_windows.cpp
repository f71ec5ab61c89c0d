// Windows frees the checker's named mutex with the process, so wx's own
// checker is the right lock there. Its name lives in the session's own
// namespace; the user's name in it keeps another account's program started
// in the same session (runas) from taking ours.
#include "app/instance_lock.h"
#include <wx/snglinst.h>
#include <wx/utils.h>

InstanceLock AcquireInstanceLock(const wxString& name)
{
    // never deleted: the lock lasts as long as the process
    auto* checker = new wxSingleInstanceChecker(name + "-" + wxGetUserId(), wxEmptyString);
    return checker->IsAnotherRunning() ? InstanceLock::HeldByAnother : InstanceLock::Acquired;
}
