#include "storage/history_file.h"
#include "localisation/optional_texts.h"
#include "storage/atomic_file.h"
#include "storage/data_folders.h"
#include "storage/order_history.h"
#include "storage/preferences_file.h"
#include "storage/xml_text.h"
#include <algorithm>
#include <limits>
#include <wx/base64.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace {

// Holds the exact bytes when "data" cannot: XML 1.0 has no way to carry control
// bytes such as the GS1 separator 0x1D, nor bytes that are not UTF-8.
const char* const kRawDataAttribute = "dataBase64";

/// True when bytes are strict UTF-8 (no overlong forms, surrogates or code
/// points past U+10FFFF) of characters XML 1.0 can carry.
bool IsXmlUtf8(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char lead = *p;
        wxUint32 cp;
        int more;
        wxUint32 min;
        if (lead < 0x80) {
            cp = lead, more = 0, min = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F, more = 1, min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F, more = 2, min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07, more = 3, min = 0x10000;
        } else {
            return false;
        }
        ++p;
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (*p & 0x3F);
        }
        if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || !IsXmlChar(cp))
            return false;
    }
    return true;
}

// Says nothing of the scanner: the cycle still clears it once the shop took the order.
SaveMeaning HistoryMeaning()
{
    return {ShownText("HistoryWhat"), ShownText("HistoryNotKept")};
}

bool ReadWholeFile(const wxString& path, std::string& bytes)
{
    wxLogNull quiet;  // the caller reports
    wxFile in;
    return in.Open(path) && ReadUpTo(in, std::numeric_limits<size_t>::max() - 1, bytes);
}

/// Keeps an earlier upload of the same day under the first free numbered name.
bool KeepEarlierFile(const wxFileName& dayFile)
{
    if (!dayFile.FileExists())
        return true;
    wxFileName newest;  // the last numbered copy made so far
    for (int n = 1;; ++n) {
        wxFileName sibling(dayFile);
        sibling.SetName(dayFile.GetName() + wxString::Format("-%d", n));
        if (sibling.FileExists()) {
            newest = sibling;
            continue;
        }
        // a durable copy through the same safe writer, so a power loss never leaves half of it
        std::string copy, kept;
        const bool read = ReadWholeFile(dayFile.GetFullPath(), copy);
        // an order of an earlier version gets its identity written, so the copy is the same order for good
        if (read) copy = WithOrderIdentity(copy);
        // a write killed after its copy was made left the day's file as it was: kept once is enough
        if (read && newest.IsOk() && ReadWholeFile(newest.GetFullPath(), kept) && kept == copy)
            return true;
        if (!read) {
            const wxString error = wxSysErrorMsgStr();  // before anything else can change it
            wxLogError("%s", FillIn(ShownText("EarlierOrderNotRead"), {{"path", dayFile.GetFullPath()},
                                                                      {"error", error},
                                                                      {"kept", sibling.GetFullPath()}}));
            return false;
        }
        return SaveBytesReplacing(copy, sibling.GetFullPath(), wxS_IRUSR | wxS_IWUSR,
                                  {ShownText("EarlierOrderWhat"), ShownText("EarlierOrderKept")});
    }
}

}  // namespace

wxString HistoryFolder()
{
    wxFileName folder = wxFileName::DirName(GetUserDataFolder());
    folder.AppendDir("history");
    return folder.GetPath();
}

wxString HistoryFileName(const wxDateTime& day)
{
    return wxString::Format("%d_%d_%d.xml", day.GetDay(), static_cast<int>(day.GetMonth()) + 1, day.GetYear());
}

namespace {
std::string OrderBytes(const BarcodeList& records, const std::string& rootAttributes)
{
    // The bytes wxXmlDocument wrote for this tree, made directly: the tree cost
    // a hundred times the disk write for a full scanner.
    std::string bytes = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    bytes.reserve(bytes.size() + 32 + records.size() * 64);
    // which order, when it was recorded and that it is not sent yet; readers of the barcodes never look at the root
    bytes += "<Barcodes" + rootAttributes + (records.empty() ? "/>\n" : ">\n");
    for (const BarcodeRecord& record : records) {
        bytes += "  <Barcode time=\"";
        if (IsXmlUtf8(record.time))
            AppendEscapedAttribute(bytes, record.time);  // a time stamp is informative only: else left empty
        bytes += "\" data=\"";
        const bool plain = IsXmlUtf8(record.data);
        if (plain)
            AppendEscapedAttribute(bytes, record.data);
        bytes += '"';
        if (!plain) {
            bytes += ' ';
            bytes += kRawDataAttribute;
            bytes += "=\"";
            bytes += wxBase64Encode(record.data.data(), record.data.size()).ToStdString();
            bytes += '"';
        }
        bytes += "/>\n";
    }
    if (!records.empty())
        bytes += "</Barcodes>\n";
    return bytes;
}
}  // namespace

bool WriteHistory(UserPreferences& prefs, const BarcodeList& records, wxString* id)
{
    return WriteHistoryAt(prefs, records, wxDateTime::Now(), id);
}

bool WriteLeftOut(const BarcodeList& records, const wxDateTime& now, wxString* id)
{
    const wxString order = NewOrderId(now);
    const std::string bytes = OrderBytes(records, NewOrderRootAttributes(now, order, "leftout"));
    const wxFileName dayFile(HistoryFolder(), HistoryFileName(now));
    for (int n = 1;; ++n) {
        wxFileName file(dayFile);
        file.SetName(dayFile.GetName() + wxString::Format("-%d", n));
        if (file.FileExists() || wxFileName::Exists(file.GetFullPath(), wxFILE_EXISTS_SYMLINK | wxFILE_EXISTS_ANY))
            continue;
        if (!SaveBytesReplacing(bytes, file.GetFullPath(), wxS_IRUSR | wxS_IWUSR,
                                {ShownText("LeftOutWhat"), ShownText("LeftOutNotKept")}))
            return false;
        if (id) *id = order;
        return true;
    }
}

bool WriteHistoryAt(UserPreferences& prefs, const BarcodeList& records, const wxDateTime& now, wxString* id)
{
    const wxString order = NewOrderId(now);
    const std::string bytes = OrderBytes(records, NewOrderRootAttributes(now, order));
    const wxFileName file(HistoryFolder(), HistoryFileName(now));
    if (!KeepEarlierFile(file) ||
        !SaveBytesReplacing(bytes, file.GetFullPath(), wxS_IRUSR | wxS_IWUSR, HistoryMeaning()))
        return false;

    if (id) *id = order;
    const wxString path = file.GetFullPath();
    if (path != prefs.lastOrder) {
        prefs.lastOrder = path;
        WritePreferences(prefs);
    }
    return true;
}

BarcodeRecord HistoryRecord(const XmlElement& element)
{
    BarcodeRecord record;
    if (const std::string* raw = element.Attribute(kRawDataAttribute)) {
        const wxMemoryBuffer bytes = wxBase64Decode(raw->data(), raw->size());
        record.data.assign(static_cast<const char*>(bytes.GetData()), bytes.GetDataLen());
    } else if (const std::string* data = element.Attribute("data")) {
        record.data = *data;
    }
    return record;
}

int ReadLastOrder(const UserPreferences& prefs, BarcodeList& records)
{
    if (prefs.lastOrder.empty() || !wxFileName::FileExists(prefs.lastOrder))
        return -1;
    // appended in place, and taken back should the file prove broken further on
    const size_t before = records.size();
    // no record line is shorter than 30 bytes; room that is never used costs no memory
    const wxULongLong fileSize = wxFileName::GetSize(prefs.lastOrder);
    if (fileSize != wxInvalidSize && fileSize < kHistoryMaxBytes)
        records.reserve(before + std::min(kHistoryMaxRecords, static_cast<size_t>(fileSize.GetValue() / 30)));
    const auto visit = [&records](const XmlElement& child) { records.push_back(HistoryRecord(child)); };
    if (!LoadXmlFile(prefs.lastOrder, kHistoryMaxBytes, _("The last order cannot be sent again."), visit,
                     kHistoryMaxRecords)) {
        records.resize(before);
        return -1;
    }
    return 0;
}
