#include "storage/order_history.h"
#include "localisation/optional_texts.h"
#include "storage/atomic_file.h"
#include "storage/history_file.h"
#include "storage/regular_file.h"
#include "storage/xml_text.h"
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/strconv.h>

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

uint64_t Fnv(uint64_t hash, const char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    return hash;
}
const uint64_t kFnvBasis = 14695981039346656037ull;

/// The barcodes of an order with their time stamps, as read back from bytes.
bool ParseRecords(const std::string& bytes, BarcodeList& records, XmlProblem& problem)
{
    records.clear();
    const bool parsed = ParseXml(
        bytes.data(), bytes.size(), kOrderMaxBytes,
        [&records](const XmlElement& child) {
            BarcodeRecord record = HistoryRecord(child);
            if (const std::string* time = child.Attribute("time")) record.time = *time;
            records.push_back(std::move(record));
        },
        problem, kHistoryMaxRecords);
    if (!parsed) records.clear();
    return parsed;
}

/// An order written before orders had an identity gets one from what it holds
/// only, its barcodes and their times: never from its file's name or time, which
/// change when the day's next order keeps it under a numbered name. A file that
/// does not read as an order is named by its bytes.
wxString DerivedId(const std::string& bytes)
{
    BarcodeList records;
    XmlProblem problem;
    uint64_t hash = kFnvBasis;
    if (!ParseRecords(bytes, records, problem))
        return wxString::Format("y%016llx", static_cast<unsigned long long>(Fnv(hash, bytes.data(), bytes.size())));
    for (const BarcodeRecord& record : records) {
        // lengths first, so that no two lists of texts hash alike by where one ends
        const std::string sizes = std::to_string(record.time.size()) + ":" + std::to_string(record.data.size()) + ":";
        hash = Fnv(hash, sizes.data(), sizes.size());
        hash = Fnv(hash, record.time.data(), record.time.size());
        hash = Fnv(hash, record.data.data(), record.data.size());
    }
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

/// Where an outcome goes when its order's file cannot be rewritten safely, or
/// lies outside the history. The name keeps lower-case letters, digits and '-'
/// and writes every other byte as _xx: no two identities share a file on a disk
/// that ignores letter case, and the prefix keeps it from ever being a device
/// name (CON, NUL, COM1...) on Windows.
wxString KeptOutcomePath(const wxString& id)
{
    wxString name = "o-";
    const std::string bytes = id.utf8_string();
    for (const char c : bytes) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            name += c;
        else
            name += wxString::Format("_%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
    }
    if (name.length() > 120)  // far below any file name limit
        name = wxString::Format("o-h%016llx", static_cast<unsigned long long>(Fnv(kFnvBasis, bytes.data(), bytes.size())));
    return HistoryFolder() + wxFILE_SEP_PATH + "outcomes" + wxFILE_SEP_PATH + name + ".xml";
}

/// Where the previous version kept an outcome: the identity itself as the
/// name, for identities of letters, digits and '-' only. Read, never written.
wxString EarlierKeptOutcomePath(const wxString& id)
{
    if (id.empty() || id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") !=
                          wxString::npos)
        return wxString();
    return HistoryFolder() + wxFILE_SEP_PATH + "outcomes" + wxFILE_SEP_PATH + id + ".xml";
}

/// An outcome kept beside the history takes the place of the file's own; one
/// kept by this version wins over one the previous version kept.
void TakeKeptOutcome(OrderSummary& order)
{
    wxString kept = KeptOutcomePath(order.id);
    if (!wxFileName::FileExists(kept)) kept = EarlierKeptOutcomePath(order.id);
    if (kept.empty() || !wxFileName::FileExists(kept)) return;
    wxFile in;
    std::string bytes;
    XmlRootStart root;
    wxString why;
    {
        wxLogNull quiet;
        if (!OpenRegularFile(kept, in) || !ReadRoot(in, bytes, root, why)) return;
    }
    // a long identity's file is named by a hash: it must be this order's
    const std::string* keptFor = Find(root, kOrder);
    if (!keptFor || *keptFor != order.id.utf8_string()) return;
    OrderSummary outcome;
    TakeOutcome(root, outcome);
    if (outcome.outcome == OrderOutcome::Unknown) return;
    order.outcome = outcome.outcome;
    order.status = outcome.status;
    order.attempted = outcome.attempted;
    order.problem = wxString::Format(_("the order's file could not be rewritten; its outcome is kept in '%s'"), kept);
}

/// The history's files by name; stops early (with what it found) once stop is set.
wxArrayString HistoryFiles(const std::atomic<bool>* stop = nullptr)
{
    wxArrayString files;
    const wxString folder = HistoryFolder();
    if (!wxDir::Exists(folder)) return files;
    wxLogNull quiet;  // an unreadable folder lists nothing; the writer reports its own failures
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.IsOpened() && dir.GetFirst(&name, "*.xml", wxDIR_FILES); more && !(stop && *stop);
         more = dir.GetNext(&name))
        files.push_back(folder + wxFILE_SEP_PATH + name);
    files.Sort();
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

using AttributeSet = std::vector<std::pair<const char*, std::string>>;

/// The start tag (UTF-8) with the attributes named in set replaced by set's
/// values; every other attribute keeps its text, quotes and entities. False
/// when the tag is not one expat could have read.
bool RewrittenStartTag(const std::string& tag, const AttributeSet& set, std::string& out)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t at = 1;
    while (at < tag.size() && !space(tag[at]) && tag[at] != '/' && tag[at] != '>') ++at;
    out = tag.substr(0, at);
    // every turn moves past one attribute, so the loop ends within the tag's length
    for (;;) {
        const size_t before = at;
        while (at < tag.size() && space(tag[at])) ++at;
        if (at >= tag.size()) return false;
        if (tag[at] == '/' || tag[at] == '>') {
            for (const auto& attribute : set) {
                out += std::string(" ") + attribute.first + "=\"";
                AppendEscapedAttribute(out, attribute.second);
                out += '"';
            }
            out += tag.substr(before);
            return true;
        }
        const size_t nameBegin = at;
        while (at < tag.size() && !space(tag[at]) && tag[at] != '=') ++at;
        const std::string name = tag.substr(nameBegin, at - nameBegin);
        const size_t open = tag.find_first_of("\"'", at);
        if (open == std::string::npos) return false;
        const size_t close = tag.find(tag[open], open + 1);
        if (close == std::string::npos) return false;
        at = close + 1;
        const bool replaced = std::any_of(set.begin(), set.end(), [&name](const auto& a) { return name == a.first; });
        if (!replaced) out += tag.substr(before, at - before);
    }
}

/// The converter for the encoding expat read bytes in: UTF-16 by its byte-order
/// mark or its first '<', else what the declaration names, else UTF-8. Null
/// when wx cannot convert it.
std::unique_ptr<wxMBConv> FileEncoding(const std::string& bytes, const std::string& declared)
{
    const auto starts = [&bytes](const char* head, size_t n) { return bytes.size() >= n && bytes.compare(0, n, head, n) == 0; };
    if (starts("\xEF\xBB\xBF", 3)) return std::make_unique<wxMBConvUTF8>();
    if (starts("\xFF\xFE", 2) || starts("<\0", 2)) return std::make_unique<wxMBConvUTF16LE>();
    if (starts("\xFE\xFF", 2) || starts("\0<", 2)) return std::make_unique<wxMBConvUTF16BE>();
    if (declared.empty() || wxString(declared).IsSameAs("utf-8", false)) return std::make_unique<wxMBConvUTF8>();
    auto conv = std::make_unique<wxCSConv>(wxString::FromUTF8(declared.c_str()));
    if (!conv->IsOk()) return nullptr;
    return conv;
}

/// bytes with the root's attributes in set written in, in the file's own
/// encoding; false (why saying so) when that encoding cannot take them or the
/// result does not read back as the same order with exactly those values.
bool RewriteRoot(const std::string& bytes, const XmlRootStart& root, const BarcodeList& records,
                 const AttributeSet& set, std::string& out, wxString& why)
{
    const std::unique_ptr<wxMBConv> conv = FileEncoding(bytes, root.encoding);
    const wxString encoding = root.encoding.empty() ? wxString("UTF-8") : wxString::FromUTF8(root.encoding.c_str());
    const wxString cannot = wxString::Format(_("its encoding (%s) could not be written back"), encoding);
    if (!conv || root.begin + root.length > bytes.size()) {
        why = cannot;
        return false;
    }
    size_t wideLength = 0;
    const wxWCharBuffer wide = conv->cMB2WC(bytes.data() + root.begin, root.length, &wideLength);
    std::string tag, rewritten;
    if (!wide.data() || wideLength == wxCONV_FAILED) {
        why = cannot;
        return false;
    }
    tag = wxString(wide.data(), wideLength).utf8_string();
    if (!RewrittenStartTag(tag, set, rewritten)) {
        why = cannot;
        return false;
    }
    const wxString text = wxString::FromUTF8(rewritten.data(), rewritten.size());
    size_t encodedLength = 0;
    const wxCharBuffer encoded = conv->cWC2MB(text.wc_str(), text.length(), &encodedLength);
    if (!encoded.data() || encodedLength == wxCONV_FAILED) {
        why = cannot;
        return false;
    }
    out = bytes.substr(0, root.begin);
    out.append(encoded.data(), encodedLength);
    out.append(bytes, root.begin + root.length, std::string::npos);
    // read back as the list and a resend will: the same barcodes, the new values
    BarcodeList again;
    XmlProblem problem;
    XmlRootStart after;
    bool same = ParseRecords(out, again, problem) && again == records &&
                FindXmlRoot(out.data(), out.size(), true, after, problem);
    for (const auto& attribute : set) {
        const std::string* value = same ? Find(after, attribute.first) : nullptr;
        same = value && *value == attribute.second;
    }
    if (!same) why = _("the rewritten file did not read back as the same order");
    return same;
}

}  // namespace

bool InHistoryFolder(const wxString& path)
{
    return wxFileName::DirName(wxFileName(path).GetPath()).SameAs(wxFileName::DirName(HistoryFolder()));
}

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
        order.id = DerivedId(bytes);
    }
    TakeKeptOutcome(order);
    return true;
}

namespace {
/// Whether a's file speaks for the order rather than b's, when both hold it:
/// the one attempted last, else the first by name.
bool SpeaksFor(const OrderSummary& a, const OrderSummary& b)
{
    if (a.attempted.IsValid() != b.attempted.IsValid()) return a.attempted.IsValid();
    if (a.attempted.IsValid() && a.attempted != b.attempted) return a.attempted.IsLaterThan(b.attempted);
    return a.path < b.path;
}

/// Every order of the history folder once, however many files hold it; empty when stopped.
std::vector<OrderSummary> SummariseAll(const std::atomic<bool>* stop)
{
    const wxArrayString files = HistoryFiles(stop);
    std::vector<OrderSummary> orders;
    std::map<wxString, size_t> byId;
    OrderSummary order;
    for (const wxString& path : files) {
        if (stop && *stop) return {};
        if (!SummariseOrder(path, order)) continue;
        const auto known = byId.find(order.id);
        if (known == byId.end()) {
            byId.emplace(order.id, orders.size());
            orders.push_back(order);
            continue;
        }
        // a write cut between keeping the day's file and writing the next, or a full disk:
        // one order, shown once, through the file that speaks for it
        OrderSummary& first = orders[known->second];
        if (SpeaksFor(order, first)) {
            order.alsoIn = std::move(first.alsoIn);
            order.alsoIn.push_back(first.path);
            first = order;
        } else {
            first.alsoIn.push_back(order.path);
        }
    }
    return orders;
}
}  // namespace

std::vector<OrderSummary> ListOrders(const std::atomic<bool>* stop)
{
    std::vector<OrderSummary> orders = SummariseAll(stop);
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
    const std::vector<OrderSummary> orders = SummariseAll(nullptr);
    return static_cast<int>(std::count_if(orders.begin(), orders.end(),
                                          [](const OrderSummary& order) { return NeedsSending(order.outcome); }));
}

bool FindOrder(const wxString& id, const wxString& hint, OrderSummary& order)
{
    if (!hint.empty() && SummariseOrder(hint, order) && order.id == id) return true;
    // the file that speaks for the order, as the list shows it, when more than one holds it
    bool found = false;
    OrderSummary candidate;
    for (const wxString& path : HistoryFiles())
        if (path != hint && SummariseOrder(path, candidate) && candidate.id == id && (!found || SpeaksFor(candidate, order))) {
            order = candidate;
            found = true;
        }
    return found;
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
    const wxString kept = KeptOutcomePath(id);
    // beside the history, where the list finds it, when the order's own file cannot take it
    wxString keptWhy;
    const auto keepAside = [&] {
        std::string outcome = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Outcome order=\"";
        AppendEscapedAttribute(outcome, id.utf8_string());
        outcome += std::string("\" ") + kOutcome + "=\"" + std::to_string(code) + "\" " + kAttempted + "=\"" +
                   FormatTime(when) + "\"/>\n";
        wxLogNull quiet;  // said by the caller, with what it means
        if (!wxFileName::Mkdir(wxFileName(kept).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
            keptWhy = wxSysErrorMsgStr();
            return false;
        }
        return TrySaveBytesReplacing(outcome, kept, wxS_IRUSR | wxS_IWUSR, keptWhy);
    };
    // a last order named from elsewhere (an edited or copied preferences file) is the
    // user's own file: it is read and sent, never written, so it need not be read here
    if (!InHistoryFolder(order.path)) {
        if (keepAside()) {
            wxLogMessage("The outcome of the order in %s is kept in %s: the program writes only in its history folder.",
                         order.path, kept);
            return true;
        }
        ReportSaveFailure(kept, keptWhy, meaning);
        return false;
    }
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
    // the whole file first: one that no longer reads as an order is left exactly as it is
    BarcodeList records;
    if (!ParseRecords(bytes, records, problem) || !FindXmlRoot(bytes.data(), bytes.size(), true, root, problem)) {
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
    AttributeSet set;
    if (!Find(root, kOrder)) set.emplace_back(kOrder, id.utf8_string());
    set.emplace_back(kOutcome, std::to_string(code));
    set.emplace_back(kAttempted, FormatTime(when));
    std::string rewritten;
    if (!RewriteRoot(bytes, root, records, set, rewritten, why) ||
        !TrySaveBytesReplacing(rewritten, order.path, wxS_IRUSR | wxS_IWUSR, why)) {
        // a full disk may still take the few bytes of an outcome that a large order's copy did not fit in
        if (keepAside())
            wxLogError("%s", FillIn(ShownText("OutcomeNotWrittenKeptAside"),
                                    {{"path", order.path}, {"why", why}, {"kept", kept}}));
        else
            ReportSaveFailure(order.path, why, meaning);
        return false;
    }
    if (wxFileName::FileExists(kept)) wxRemoveFile(kept);  // the file's own outcome is newer
    return true;
}

std::string WithOrderIdentity(const std::string& bytes)
{
    XmlRootStart root;
    XmlProblem problem;
    BarcodeList records;
    if (!FindXmlRoot(bytes.data(), bytes.size(), true, root, problem) || Find(root, kOrder) ||
        !ParseRecords(bytes, records, problem))
        return bytes;
    std::string rewritten;
    wxString why;
    return RewriteRoot(bytes, root, records, {{kOrder, DerivedId(bytes).utf8_string()}}, rewritten, why) ? rewritten
                                                                                                         : bytes;
}
