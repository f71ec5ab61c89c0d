/*
 * Opens a path as a wxFile through OpenRegularForReading, giving the path in the platform's own
 * form and putting a failure into words.
 */
#include "storage/regular_file.h"
#include "storage/file_replace.h"
#include <wx/intl.h>
#include <wx/log.h>

bool OpenRegularFile(const wxString& path, wxFile& file, wxString* why)
{
    int error = 0;
#ifdef __WINDOWS__
    const int fd = OpenRegularForReading(path.ToStdWstring(), error);
#else
    const int fd = OpenRegularForReading(std::string(path.fn_str()), error);
#endif
    if (fd < 0) {
        if (why) *why = error == 0 ? _("not a regular file") : wxSysErrorMsgStr(static_cast<unsigned long>(error));
        return false;
    }
    // From here file owns fd and closes it.
    file.Attach(fd);
    return true;
}
