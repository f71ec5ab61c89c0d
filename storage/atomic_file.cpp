#include "storage/atomic_file.h"
#include "storage/data_folders.h"
#include "storage/file_replace.h"
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

namespace {
void ReportFailure(const wxString& path, const wxString& why, const SaveMeaning& meaning)
{
    const wxString what = meaning.what.empty() ? _("a file") : meaning.what;
    const wxString consequence =
        meaning.consequence.empty() ? _("The previous file is kept.") : meaning.consequence;
    wxLogError(_("Could not write %s to '%s': %s. %s Check that the folder is writable and the disk is not full."),
               what, path, why, consequence);
}

NativePath ToNative(const wxString& path)
{
#ifdef __WXMSW__
    return path.ToStdWstring();
#else
    const wxCharBuffer bytes = path.fn_str();
    return NativePath(bytes.data(), bytes.length());
#endif
}
}  // namespace

bool SaveXmlReplacing(const wxXmlDocument& doc, const wxString& path, int permissions, const SaveMeaning& meaning)
{
    wxMemoryOutputStream buffer;
    bool saved;
    {
        wxLogNull quiet;  // a memory stream cannot fail to take the bytes; wx's text would only confuse
        saved = doc.Save(buffer, 2);  // two spaces per level
    }
    if (!saved) {
        ReportFailure(path, _("the document could not be formed"), meaning);
        return false;
    }
    std::string bytes(buffer.GetSize(), '\0');
    buffer.CopyTo(bytes.data(), bytes.size());
    return SaveBytesReplacing(bytes, path, permissions, meaning);
}

bool SaveBytesReplacing(const std::string& bytes, const wxString& path, int permissions, const SaveMeaning& meaning)
{
    wxString why;
    if (!EnsurePrivateFolder(wxFileName(path).GetPath(), &why)) {
        ReportFailure(path, why, meaning);
        return false;
    }
    int error = 0;
    switch (ReplaceFileContents(bytes, ToNative(path), permissions, error)) {
    case ReplaceStep::Done:
        return true;
    case ReplaceStep::Create:
        why = wxString::Format(_("no new file could be created beside it (%s)"), wxSysErrorMsgStr(error));
        break;
    case ReplaceStep::Write:
        why = wxString::Format(_("writing failed (%s)"), wxSysErrorMsgStr(error));
        break;
    case ReplaceStep::Rename:
        why = wxString::Format(_("the new file could not take its place (%s)"), wxSysErrorMsgStr(error));
        break;
    }
    ReportFailure(path, why, meaning);
    return false;
}
