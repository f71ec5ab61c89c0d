#include "storage/atomic_file.h"
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

bool SaveXmlReplacing(const wxXmlDocument& doc, const wxString& path, int permissions)
{
    wxMemoryOutputStream buffer;
    if (!doc.Save(buffer, 2)) {  // two spaces per level
        wxLogError("Could not prepare '%s' for saving; the previous file is kept.", path);
        return false;
    }
    std::string bytes(buffer.GetSize(), '\0');
    buffer.CopyTo(bytes.data(), bytes.size());
    return SaveBytesReplacing(bytes, path, permissions);
}

bool SaveBytesReplacing(const std::string& bytes, const wxString& path, int permissions)
{
    const size_t size = bytes.size();
    const wxString temp = path + ".tmp";
    {
        wxLogNull quiet;  // reported below in the user's terms
        wxFile out;
        bool ok = out.Create(temp, true, permissions) && out.Write(bytes.data(), size) == size &&
                  out.Flush() && out.Close();
        if (!ok) {
            wxRemoveFile(temp);
            wxLogError("Could not write '%s' (%s). The previous file is kept; check that the disk is not "
                       "full and the folder is writable.",
                       path, wxSysErrorMsgStr());
            return false;
        }
    }
    if (!wxRenameFile(temp, path, true)) {
        wxRemoveFile(temp);
        wxLogError("Could not replace '%s'. The previous file is kept.", path);
        return false;
    }
    return true;
}
