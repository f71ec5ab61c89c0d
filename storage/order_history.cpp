#include "storage/order_history.h"
#include "localisation/optional_texts.h"
#include "storage/atomic_file.h"
#include "storage/history_file.h"
#include "storage/xml_text.h"
#include <algorithm>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace {

// the same limits as the last-order resend
const size_t kOrderMaxBytes = kHistoryMaxBytes;
// The root start tag comes right after the declaration; 4 KiB leaves room for
// a comment written by hand and keeps a thousand files cheap to list.
const size_t kHeadBytes = 4096;

const char* const kOutcome = "outcome";
const char* const kAttempted = "attempted";
const char* const kRecorded = "recorded";
const char* const kNotSent = "unsent";

struct Attribute
{
    std::string name, value;
};

/// Where the root start tag lies in bytes, and its attributes; false when the
/// head holds no complete root start tag.
struct RootTag
{
    size_t begin = 0, end = 0;  // '<' and one past '>'
    std::string name;
    std::vector<Attribute> attributes;
    bool empty = false;  // written as <Name .../>
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool FindRootTag(const std::string& bytes, RootTag& tag)
{
    size_t at = 0;
    for (;;) {
        while (at < bytes.size() && IsSpace(bytes[at])) ++at;
        if (at >= bytes.size() || bytes[at] != '<') return false;
        if (bytes.compare(at, 4, "<!--") == 0) {
            at = bytes.find("-->", at + 4);
            if (at == std::string::npos) return false;
            at += 3;
        } else if (bytes.compare(at, 2, "<?") == 0) {
            at = bytes.find("?>", at + 2);
            if (at == std::string::npos) return false;
            at += 2;
        } else if (bytes.compare(at, 2, "<!") == 0) {
            at = bytes.find('>', at + 2);  // a DOCTYPE without an internal subset
            if (at == std::string::npos) return false;
            at += 1;
        } else {
            break;
        }
    }
    tag.begin = at++;
    const size_t nameEnd = bytes.find_first_of(" \t\r\n/>", at);
    if (nameEnd == std::string::npos || nameEnd == at) return false;
    tag.name = bytes.substr(at, nameEnd - at);
    at = nameEnd;
    for (;;) {
        while (at < bytes.size() && IsSpace(bytes[at])) ++at;
        if (at >= bytes.size()) return false;
        if (bytes[at] == '>' || bytes.compare(at, 2, "/>") == 0) {
            tag.empty = bytes[at] == '/';
            tag.end = at + (tag.empty ? 2 : 1);
            return true;
        }
        const size_t eq = bytes.find('=', at);
        if (eq == std::string::npos) return false;
        size_t nameStop = eq;
        while (nameStop > at && IsSpace(bytes[nameStop - 1])) --nameStop;
        size_t quote = eq + 1;
        while (quote < bytes.size() && IsSpace(bytes[quote])) ++quote;
        if (quote >= bytes.size() || (bytes[quote] != '"' && bytes[quote] != '\'')) return false;
        const size_t close = bytes.find(bytes[quote], quote + 1);
        if (close == std::string::npos) return false;
        tag.attributes.push_back({bytes.substr(at, nameStop - at), bytes.substr(quote + 1, close - quote - 1)});
        at = close + 1;
    }
}

const std::string* Find(const RootTag& tag, const char* name)
{
    for (const Attribute& a : tag.attributes)
        if (a.name == name) return &a.value;
    return nullptr;
}

wxDateTime ParseTime(const std::string* text)
{
    wxDateTime when;
    if (text) {
        const wxString value = wxString::FromUTF8(text->c_str());
        if (!when.ParseISOCombined(value, 'T')) when = wxDateTime();
    }
    return when;
}

std::string FormatTime(const wxDateTime& when)
{
    return when.FormatISOCombined('T').utf8_string();
}

bool ReadHead(const wxString& path, std::string& head)
{
    wxLogNull quiet;  // an unreadable file is listed as unknown
    wxFile in;
    if (!in.Open(path)) return false;
    head.resize(kHeadBytes);
    const ssize_t got = in.Read(&head[0], kHeadBytes);
    if (got == wxInvalidOffset) return false;
    head.resize(static_cast<size_t>(got));
    return true;
}

OrderSummary Summarise(const wxString& path)
{
    OrderSummary order;
    order.path = path;
    std::string head;
    RootTag tag;
    if (ReadHead(path, head) && FindRootTag(head, tag)) {
        order.recorded = ParseTime(Find(tag, kRecorded));
        order.attempted = ParseTime(Find(tag, kAttempted));
        if (const std::string* outcome = Find(tag, kOutcome)) {
            if (*outcome == kNotSent) {
                order.outcome = OrderOutcome::NotSent;
            } else if (!outcome->empty() && outcome->find_first_not_of("0123456789") == std::string::npos &&
                       outcome->size() <= 3) {
                order.status = std::stoi(*outcome);
                order.outcome = OutcomeOfCode(order.status);
            }
        }
    }
    if (!order.recorded.IsValid()) {
        wxLogNull quiet;
        order.recorded = wxFileName(path).GetModificationTime();
    }
    return order;
}

wxArrayString HistoryFiles()
{
    wxArrayString files;
    const wxString folder = HistoryFolder();
    if (!wxDir::Exists(folder)) return files;
    wxLogNull quiet;  // an unreadable folder lists nothing; the writer reports its own failures
    wxDir::GetAllFiles(folder, &files, "*.xml", wxDIR_FILES);
    return files;
}

}  // namespace

OrderOutcome OutcomeOfCode(int code)
{
    switch (code) {
    case 200: return OrderOutcome::Sent;
    case 206: return OrderOutcome::SentPartly;
    case 401: return OrderOutcome::Refused;
    case 0: return OrderOutcome::NotReached;
    default: return OrderOutcome::ShopError;
    }
}

bool NeedsSending(OrderOutcome outcome)
{
    // an order from before outcomes were recorded was most likely dealt with then
    return outcome != OrderOutcome::Sent && outcome != OrderOutcome::SentPartly && outcome != OrderOutcome::Unknown;
}

std::string NewOrderRootAttributes(const wxDateTime& recorded)
{
    return std::string(" ") + kRecorded + "=\"" + FormatTime(recorded) + "\" " + kOutcome + "=\"" + kNotSent + "\"";
}

std::vector<OrderSummary> ListOrders()
{
    std::vector<OrderSummary> orders;
    for (const wxString& path : HistoryFiles()) orders.push_back(Summarise(path));
    std::stable_sort(orders.begin(), orders.end(), [](const OrderSummary& a, const OrderSummary& b) {
        const bool aOpen = NeedsSending(a.outcome), bOpen = NeedsSending(b.outcome);
        if (aOpen != bOpen) return aOpen;
        if (a.recorded.IsValid() != b.recorded.IsValid()) return a.recorded.IsValid();
        return a.recorded.IsValid() && a.recorded.IsLaterThan(b.recorded);
    });
    return orders;
}

int CountOrdersNotSent()
{
    int count = 0;
    for (const wxString& path : HistoryFiles())
        if (NeedsSending(Summarise(path).outcome)) ++count;
    return count;
}

bool ReadOrderQuietly(const wxString& path, BarcodeList& records, wxString* why)
{
    records.clear();
    std::string bytes;
    {
        wxLogNull quiet;
        wxFile in;
        if (!in.Open(path) || !ReadUpTo(in, kOrderMaxBytes, bytes)) {
            if (why) *why = wxSysErrorMsgStr();
            return false;
        }
    }
    if (bytes.size() > kOrderMaxBytes) {
        if (why)
            *why = FillIn(ShownText("LongerThan"),
                          {{"size", wxFileName::GetHumanReadableSize(wxULongLong(kOrderMaxBytes))}});
        return false;
    }
    XmlProblem problem;
    const bool parsed = ParseXml(
        bytes.data(), bytes.size(), kOrderMaxBytes,
        [&records](const XmlElement& child) {
            BarcodeRecord record = HistoryRecord(child);
            if (const std::string* time = child.Attribute("time")) record.time = *time;
            records.push_back(std::move(record));
        },
        problem, kHistoryMaxRecords);
    if (!parsed) {
        records.clear();
        if (why)
            *why = FillIn(ShownText("AtLine"), {{"problem", problem.what}, {"line", wxString::Format("%ld", problem.line)}});
    }
    return parsed;
}

bool RecordOutcome(const wxString& path, int code, const wxDateTime& when)
{
    const SaveMeaning meaning{ShownText("OutcomeWhat"), ShownText("OutcomeNotKept")};
    std::string bytes;
    bool read;
    {
        wxLogNull quiet;
        wxFile in;
        read = in.Open(path) && ReadUpTo(in, kOrderMaxBytes, bytes) && bytes.size() <= kOrderMaxBytes;
    }
    RootTag tag;
    if (!read || !FindRootTag(bytes, tag)) {
        wxLogError("%s", FillIn(ShownText("OutcomeNotRecorded"), {{"path", path}, {"consequence", meaning.consequence}}));
        return false;
    }
    std::string start = "<" + tag.name;
    for (const Attribute& a : tag.attributes) {
        if (a.name == kOutcome || a.name == kAttempted) continue;
        start += " " + a.name + "=\"" + a.value + "\"";  // values kept as escaped on disk
    }
    start += std::string(" ") + kOutcome + "=\"" + std::to_string(code) + "\" " + kAttempted + "=\"" +
             FormatTime(when) + "\"" + (tag.empty ? "/>" : ">");
    bytes.replace(tag.begin, tag.end - tag.begin, start);
    return SaveBytesReplacing(bytes, path, wxS_IRUSR | wxS_IWUSR, meaning);
}
