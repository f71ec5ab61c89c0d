/*
 * An XML document is first formed whole in memory, then its bytes go through the reporting save to
 * the silent one, which prepares the folder and calls the platform's replacement. The reason for a
 * failure comes back up as text in why, and the upper two layers log it. The target is not touched
 * until the document has been formed completely.
 */
#include "storage/atomic_file.h"
#include "localisation/optional_texts.h"
#include "storage/data_folders.h"
#include "storage/file_replace.h"
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

void ReportSaveFailure(const wxString& path, const wxString& why, const SaveMeaning& meaning)
{
    // Each field falls back on its own, so a default SaveMeaning still gives a full message.
    const wxString what = meaning.what.empty() ? ShownText("AFileWhat") : meaning.what;
    const wxString consequence = meaning.consequence.empty() ? ShownText("PreviousFileKept") : meaning.consequence;
    // Passed through "%s" so that a percent sign in the path is not read as a format.
    wxLogError("%s", FillIn(ShownText("WriteFailed"),
                            {{"what", what}, {"path", path}, {"why", why}, {"consequence", consequence}}));
}

namespace {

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
        ReportSaveFailure(path, ShownText("DocumentNotFormed"), meaning);
        return false;
    }
    // Sized beforehand, because CopyTo fills existing room and does not grow the string.
    std::string bytes(buffer.GetSize(), '\0');
    buffer.CopyTo(bytes.data(), bytes.size());
    return SaveBytesReplacing(bytes, path, permissions, meaning);
}

bool SaveBytesReplacing(const std::string& bytes, const wxString& path, int permissions, const SaveMeaning& meaning)
{
    wxString why;
    if (TrySaveBytesReplacing(bytes, path, permissions, why)) return true;
    ReportSaveFailure(path, why, meaning);
    return false;
}

bool TrySaveBytesReplacing(const std::string& bytes, const wxString& path, int permissions, wxString& why)
{
    // On failure why is already filled in here.
    if (!EnsurePrivateFolder(wxFileName(path).GetPath(), &why)) return false;
    int error = 0;
    // The code comes back in error because later cleanup calls may change the system's last error.
    switch (ReplaceFileContents(bytes, ToNative(path), permissions, error)) {
    case ReplaceStep::Done:
        return true;
    case ReplaceStep::Create:
        why = FillIn(ShownText("NoNewFile"), {{"error", wxSysErrorMsgStr(error)}});
        break;
    case ReplaceStep::Write:
        why = FillIn(ShownText("WritingFailed"), {{"error", wxSysErrorMsgStr(error)}});
        break;
    case ReplaceStep::Rename:
        why = FillIn(ShownText("NotReplaced"), {{"error", wxSysErrorMsgStr(error)}});
        break;
    }
    return false;
}
