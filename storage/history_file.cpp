#include "storage/history_file.h"
#include "storage/atomic_file.h"
#include "storage/data_folders.h"
#include "storage/preferences_file.h"
#include "storage/xml_text.h"
#include <wx/base64.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

namespace {

// Holds the exact bytes when "data" cannot: XML 1.0 has no way to carry control
// bytes such as the GS1 separator 0x1D, nor bytes that are not UTF-8.
const char* const kRawDataAttribute = "dataBase64";

bool IsXmlChar(wxUniChar c)
{
    const wxUint32 v = c.GetValue();
    return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
           (v >= 0x10000 && v <= 0x10FFFF);
}

/// The bytes as XML text, or false when XML cannot carry them.
bool AsXmlText(const std::string& bytes, wxString& text)
{
    text = wxString::FromUTF8(bytes.data(), bytes.size());
    if (text.empty() && !bytes.empty())
        return false;  // not UTF-8
    for (wxUniChar c : text)
        if (!IsXmlChar(c))
            return false;
    return true;
}

wxString HistoryFolder()
{
    wxFileName folder = wxFileName::DirName(GetUserDataFolder());
    folder.AppendDir("history");
    return folder.GetPath();
}

SaveMeaning HistoryMeaning()
{
    return {_("the order history"), _("The barcodes stay on the scanner.")};
}

bool ReadWholeFile(const wxString& path, std::string& bytes)
{
    wxLogNull quiet;  // the caller reports
    wxFile in;
    if (!in.Open(path))
        return false;
    const wxFileOffset length = in.Length();
    if (length < 0)
        return false;
    bytes.resize(static_cast<size_t>(length));
    return in.Read(bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

/// Keeps an earlier upload of the same day under the first free numbered name.
bool KeepEarlierFile(const wxFileName& dayFile)
{
    if (!dayFile.FileExists())
        return true;
    for (int n = 1;; ++n) {
        wxFileName sibling(dayFile);
        sibling.SetName(dayFile.GetName() + wxString::Format("-%d", n));
        if (sibling.FileExists())
            continue;
        // a durable copy through the same safe writer, so a power loss never leaves half of it
        std::string copy;
        if (ReadWholeFile(dayFile.GetFullPath(), copy) &&
            SaveBytesReplacing(copy, sibling.GetFullPath(), wxS_IRUSR | wxS_IWUSR, HistoryMeaning()))
            return true;
        wxLogError(_("Could not keep the earlier order of today as '%s'; the new order was not recorded."),
                   sibling.GetFullPath());
        return false;
    }
}

}  // namespace

wxString HistoryFileName(const wxDateTime& day)
{
    return wxString::Format("%d_%d_%d.xml", day.GetDay(), static_cast<int>(day.GetMonth()) + 1, day.GetYear());
}

bool WriteHistory(UserPreferences& prefs, const BarcodeList& records)
{
    return WriteHistoryAt(prefs, records, wxDateTime::Now());
}

bool WriteHistoryAt(UserPreferences& prefs, const BarcodeList& records, const wxDateTime& now)
{
    wxXmlDocument doc;
    doc.SetFileEncoding("utf-8");
    auto* root = new wxXmlNode(wxXML_ELEMENT_NODE, "Barcodes");
    doc.SetRoot(root);
    wxXmlNode* last = nullptr;  // AddChild walks the whole list: appending after the last keeps big batches fast
    for (const BarcodeRecord& record : records) {
        auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "Barcode");
        wxString time, data;
        if (!AsXmlText(record.time, time))
            time.clear();  // a time stamp is informative only
        const bool plain = AsXmlText(record.data, data);
        node->AddAttribute("time", time);
        node->AddAttribute("data", plain ? data : wxString());
        if (!plain)
            node->AddAttribute(kRawDataAttribute, wxBase64Encode(record.data.data(), record.data.size()));
        if (last)
            root->InsertChildAfter(node, last);
        else
            root->AddChild(node);
        last = node;
    }

    const wxFileName file(HistoryFolder(), HistoryFileName(now));
    if (!KeepEarlierFile(file) || !SaveXmlReplacing(doc, file.GetFullPath(), wxS_IRUSR | wxS_IWUSR, HistoryMeaning()))
        return false;

    const wxString path = file.GetFullPath();
    if (path != prefs.lastOrder) {
        prefs.lastOrder = path;
        WritePreferences(prefs);
    }
    return true;
}

int ReadLastOrder(const UserPreferences& prefs, BarcodeList& records)
{
    if (prefs.lastOrder.empty() || !wxFileName::FileExists(prefs.lastOrder))
        return -1;
    wxXmlDocument doc;
    if (!LoadXmlFile(doc, prefs.lastOrder))
        return -1;

    ForEachChildElement(doc.GetRoot(), [&records](const wxXmlNode& child) {
        BarcodeRecord record;
        wxString raw;
        if (child.GetAttribute(kRawDataAttribute, &raw)) {
            const wxMemoryBuffer bytes = wxBase64Decode(raw);
            record.data.assign(static_cast<const char*>(bytes.GetData()), bytes.GetDataLen());
        } else {
            record.data = child.GetAttribute("data").utf8_string();
        }
        records.push_back(record);
    });
    return 0;
}
