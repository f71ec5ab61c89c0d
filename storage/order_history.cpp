#include "storage/order_history.h"
#include "localisation/optional_texts.h"
#include "storage/atomic_file.h"
#include "storage/history_file.h"
#include "storage/regular_file.h"
#include "storage/xml_text.h"
#include <algorithm>
#include <random>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace {

// the same limits as the last-order resend
const size_t kOrderMaxBytes = kHistoryMaxBytes;
// Far beyond any root tag the program writes, even with a long comment before it.
const size_t kRootMaxBytes = 1024 * 1024;

const char* const kOutcome = "outcome";
const char* const kAttempted = "attempted";
const char* const kRecorded = "recorded";
const char* const kOrder = "order";
const char* const kNotSent = "unsent";
const char* const kLeftOut = "leftout";

const std::string* Find(const XmlRootStart& root, const char* name)
{
    for (const auto& a : root.attributes)
        if (a.first == name) return &a.second;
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

/// Reads as much of the file as its root start tag needs, growing the head.
bool ReadRoot(wxFile& in, std::string& head, XmlRootStart& root, wxString& why)
{
    XmlProblem problem;
    size_t want = 4096;
    for (;;) {
        const size_t had = head.size();
        head.resize(want);
        const ssize_t got = in.Read(&head[had], want - had);
        if (got == wxInvalidOffset) {
            why = wxSysErrorMsgStr();
            return false;
        }
        head.resize(had + static_cast<size_t>(got));
        const bool complete = static_cast<size_t>(got) < want - had;
        if (!FindXmlRoot(head.data(), head.size(), complete, root, problem)) {
            why = wxString::Format(_("%s at line %ld"), problem.what, problem.line);
            return false;
        }
        if (root.found) return true;
        if (want >= kRootMaxBytes) {
            why = wxString::Format(_("no root element in its first %s"),
                                   wxFileName::GetHumanReadableSize(wxULongLong(kRootMaxBytes)));
            return false;
        }
        want *= 4;
    }
}

/// An order written before orders had an identity gets one from its name,
/// its recorded time and its barcodes; every outcome recording keeps the
/// bytes after the root start tag, so it stays the same until it is written.
wxString DerivedId(const wxString& path, const wxDateTime& recorded, const std::string& bytes, size_t from)
{
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    };
    const std::string name = wxFileName(path).GetFullName().utf8_string() + "\n" + FormatTime(recorded) + "\n";
    mix(name.data(), name.size());
    mix(bytes.data() + from, bytes.size() - from);
    return wxString::Format("x%016llx", static_cast<unsigned long long>(hash));
}

void TakeOutcome(const XmlRootStart& root, OrderSummary& order)
{
    order.attempted = ParseTime(Find(root, kAttempted));
    const std::string* outcome = Find(root, kOutcome);
    if (!outcome) return;  // written before outcomes were recorded
    if (*outcome == kNotSent) {
        order.outcome = OrderOutcome::NotSent;
    } else if (*outcome == kLeftOut) {
        order.outcome = OrderOutcome::LeftOut;
    } else if (!outcome->empty() && outcome->size() <= 3 &&
               outcome->find_first_not_of("0123456789") == std::string::npos) {
        order.status = std::stoi(*outcome);
        order.outcome = OutcomeOfCode(order.status);
    } else {
        order.problem = wxString::Format(_("the recorded outcome '%s' is not one this program writes"),
                                         wxString::FromUTF8(outcome->c_str()));
    }
}

/// Where an outcome goes when its order's file cannot be rewritten safely;
/// empty for an identity that is no plain name.
wxString KeptOutcomePath(const wxString& id)
{
    if (id.empty() || id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") !=
                          wxString::npos)
        return wxString();
    return HistoryFolder() + wxFILE_SEP_PATH + "outcomes" + wxFILE_SEP_PATH + id + ".xml";
}

/// An outcome kept beside the history takes the place of the file's own.
void TakeKeptOutcome(OrderSummary& order)
{
    const wxString kept = KeptOutcomePath(order.id);
    if (kept.empty() || !wxFileName::FileExists(kept)) return;
    wxFile in;
    std::string bytes;
    XmlRootStart root;
    wxString why;
    {
        wxLogNull quiet;
        if (!OpenRegularFile(kept, in) || !ReadRoot(in, bytes, root, why)) return;
    }
    OrderSummary outcome;
    TakeOutcome(root, outcome);
    if (outcome.outcome == OrderOutcome::Unknown) return;
    order.outcome = outcome.outcome;
    order.status = outcome.status;
    order.attempted = outcome.attempted;
    order.problem = wxString::Format(_("the order's file could not be rewritten; its outcome is kept in '%s'"), kept);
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

bool ReadAllQuietly(wxFile& in, std::string& bytes, wxString* why)
{
    wxLogNull quiet;
    if (!ReadUpTo(in, kOrderMaxBytes, bytes)) {
        if (why) *why = wxSysErrorMsgStr();
        return false;
    }
    if (bytes.size() > kOrderMaxBytes) {
        if (why)
            *why = FillIn(ShownText("LongerThan"),
                          {{"size", wxFileName::GetHumanReadableSize(wxULongLong(kOrderMaxBytes))}});
        return false;
    }
    return true;
}

/// The start tag at root in bytes, with the attributes named in set replaced
/// by set's values; every other attribute keeps its bytes, quotes and entities.
std::string RewrittenStartTag(const std::string& bytes, const XmlRootStart& root,
                              const std::vector<std::pair<const char*, std::string>>& set)
{
    // expat has proven the tag well-formed: a quoted value holds no bare quote of its kind
    const std::string tag = bytes.substr(root.begin, root.length);
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t at = 1;
    while (at < tag.size() && !space(tag[at]) && tag[at] != '/' && tag[at] != '>') ++at;
    std::string out = tag.substr(0, at);
    for (;;) {
        const size_t before = at;
        while (at < tag.size() && space(tag[at])) ++at;
        if (at >= tag.size() || tag[at] == '/' || tag[at] == '>') {
            for (const auto& attribute : set) {
                out += std::string(" ") + attribute.first + "=\"";
                AppendEscapedAttribute(out, attribute.second);
                out += '"';
            }
            return out + tag.substr(before);
        }
        const size_t nameBegin = at;
        while (at < tag.size() && !space(tag[at]) && tag[at] != '=') ++at;
        const std::string name = tag.substr(nameBegin, at - nameBegin);
        at = tag.find_first_of("\"'", at);
        at = tag.find(tag[at], at + 1) + 1;
        const bool replaced = std::any_of(set.begin(), set.end(), [&name](const auto& a) { return name == a.first; });
        if (!replaced) out += tag.substr(before, at - before);
    }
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
    // an order from before outcomes were recorded was most likely dealt with then;
    // barcodes the user left out were left out on purpose
    return outcome != OrderOutcome::Sent && outcome != OrderOutcome::SentPartly && outcome != OrderOutcome::Unknown &&
           outcome != OrderOutcome::LeftOut;
}

wxString NewOrderId(const wxDateTime& recorded)
{
    static std::mt19937_64 random{std::random_device{}()};
    return recorded.Format("%Y%m%dT%H%M%S-") + wxString::Format("%016llx", static_cast<unsigned long long>(random()));
}

std::string NewOrderRootAttributes(const wxDateTime& recorded, const wxString& id, const char* outcome)
{
    return std::string(" ") + kOrder + "=\"" + id.utf8_string() + "\" " + kRecorded + "=\"" + FormatTime(recorded) +
           "\" " + kOutcome + "=\"" + outcome + "\"";
}

bool SummariseOrder(const wxString& path, OrderSummary& order)
{
    order = OrderSummary();
    order.path = path;
    wxFile in;
    {
        wxLogNull quiet;
        if (!OpenRegularFile(path, in)) return false;
    }
    std::string bytes;
    XmlRootStart root;
    if (ReadRoot(in, bytes, root, order.problem)) {
        order.recorded = ParseTime(Find(root, kRecorded));
        TakeOutcome(root, order);
        if (const std::string* id = Find(root, kOrder)) order.id = wxString::FromUTF8(id->c_str());
    }
    if (!order.recorded.IsValid()) {
        wxLogNull quiet;
        order.recorded = wxFileName(path).GetModificationTime();
    }
    if (order.id.empty()) {
        std::string rest;
        ReadAllQuietly(in, rest, nullptr);  // what could not be read still names the order
        bytes += rest;
        order.id = DerivedId(path, order.recorded, bytes, root.found ? root.begin + root.length : 0);
    }
    TakeKeptOutcome(order);
    return true;
}

std::vector<OrderSummary> ListOrders()
{
    std::vector<OrderSummary> orders;
    OrderSummary order;
    for (const wxString& path : HistoryFiles())
        if (SummariseOrder(path, order)) orders.push_back(order);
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
    OrderSummary order;
    for (const wxString& path : HistoryFiles())
        if (SummariseOrder(path, order) && NeedsSending(order.outcome)) ++count;
    return count;
}

bool FindOrder(const wxString& id, const wxString& hint, OrderSummary& order)
{
    if (!hint.empty() && SummariseOrder(hint, order) && order.id == id) return true;
    for (const wxString& path : HistoryFiles())
        if (path != hint && SummariseOrder(path, order) && order.id == id) return true;
    return false;
}

namespace {
/// Reads the order at path and hands each of its barcode elements to visit;
/// why, when given, says what failed.
bool VisitOrder(const wxString& path, const XmlChildVisitor& visit, wxString* why)
{
    std::string bytes;
    {
        wxFile in;
        if (!OpenRegularFile(path, in, why) || !ReadAllQuietly(in, bytes, why)) return false;
    }
    XmlProblem problem;
    if (ParseXml(bytes.data(), bytes.size(), kOrderMaxBytes, visit, problem, kHistoryMaxRecords)) return true;
    if (why)
        *why = FillIn(ShownText("AtLine"), {{"problem", problem.what}, {"line", wxString::Format("%ld", problem.line)}});
    return false;
}
}  // namespace

bool ReadOrderQuietly(const wxString& path, BarcodeList& records, wxString* why)
{
    records.clear();
    const bool parsed = VisitOrder(
        path,
        [&records](const XmlElement& child) {
            BarcodeRecord record = HistoryRecord(child);
            if (const std::string* time = child.Attribute("time")) record.time = *time;
            records.push_back(std::move(record));
        },
        why);
    if (!parsed) records.clear();
    return parsed;
}

bool CountOrderBarcodes(const wxString& path, long& count)
{
    count = 0;
    // counted, not kept: a large order would otherwise be held twice while its rows are read
    return VisitOrder(path, [&count](const XmlElement&) { ++count; }, nullptr);
}

bool RecordOutcome(const wxString& id, const wxString& hint, int code, const wxDateTime& when)
{
    OrderSummary order;
    if (!FindOrder(id, hint, order)) {
        wxLogError("%s", FillIn(ShownText("OrderFileGone"), {{"path", hint}}));
        return false;
    }
    const SaveMeaning meaning{ShownText("OutcomeWhat"), ShownText("OutcomeNotKept")};
    std::string bytes;
    wxString why;
    XmlRootStart root;
    XmlProblem problem;
    {
        wxFile in;
        if (!OpenRegularFile(order.path, in, &why) || !ReadAllQuietly(in, bytes, &why)) {
            wxLogError("%s", FillIn(ShownText("OutcomeFileUnread"),
                                    {{"path", order.path}, {"why", why}, {"consequence", meaning.consequence}}));
            return false;
        }
    }
    const wxString kept = KeptOutcomePath(id);
    // beside the history, where the list finds it, when the order's own file cannot take it
    const auto keepAside = [&] {
        if (kept.empty()) return false;
        std::string outcome = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Outcome order=\"";
        AppendEscapedAttribute(outcome, id.utf8_string());
        outcome += std::string("\" ") + kOutcome + "=\"" + std::to_string(code) + "\" " + kAttempted + "=\"" +
                   FormatTime(when) + "\"/>\n";
        wxLogNull quiet;  // said by the caller, with what it means
        wxString unused;
        return wxFileName::Mkdir(wxFileName(kept).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL) &&
               TrySaveBytesReplacing(outcome, kept, wxS_IRUSR | wxS_IWUSR, unused);
    };
    // the whole file first: one that no longer reads as an order is left exactly as it is
    if (!ParseXml(bytes.data(), bytes.size(), kOrderMaxBytes, [](const XmlElement&) {}, problem, kHistoryMaxRecords) ||
        !FindXmlRoot(bytes.data(), bytes.size(), true, root, problem)) {
        if (keepAside())
            wxLogError("%s", FillIn(ShownText("OutcomeKeptAside"),
                                    {{"path", order.path}, {"problem", problem.what},
                                     {"line", wxString::Format("%ld", problem.line)}, {"kept", kept}}));
        else
            wxLogError("%s", FillIn(ShownText("OutcomeFileNotAnOrder"),
                                    {{"path", order.path}, {"problem", problem.what},
                                     {"line", wxString::Format("%ld", problem.line)},
                                     {"consequence", meaning.consequence}}));
        return false;
    }
    std::vector<std::pair<const char*, std::string>> set;
    if (!Find(root, kOrder)) set.emplace_back(kOrder, id.utf8_string());
    set.emplace_back(kOutcome, std::to_string(code));
    set.emplace_back(kAttempted, FormatTime(when));
    bytes.replace(root.begin, root.length, RewrittenStartTag(bytes, root, set));
    if (!TrySaveBytesReplacing(bytes, order.path, wxS_IRUSR | wxS_IWUSR, why)) {
        // a full disk may still take the few bytes of an outcome that a large order's copy did not fit in
        if (keepAside())
            wxLogError("%s", FillIn(ShownText("OutcomeNotWrittenKeptAside"),
                                    {{"path", order.path}, {"why", why}, {"kept", kept}}));
        else
            wxLogError("%s", FillIn(ShownText("WriteFailed"), {{"what", meaning.what},
                                                               {"path", order.path},
                                                               {"why", why},
                                                               {"consequence", meaning.consequence}}));
        return false;
    }
    if (!kept.empty() && wxFileName::FileExists(kept)) wxRemoveFile(kept);  // the file's own outcome is newer
    return true;
}
