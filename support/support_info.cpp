/*
 * Turns a SupportFacts into one plain-text report and fills in the facts that come from the order
 * history and the log. GatherHistoryAndLog has to run before SupportText, which prints only what
 * the struct already holds for orders, barcode count and log lines. Both find the last order
 * through Newest, so the stored count belongs to the printed order as long as facts.orders is
 * unchanged in between. The username and password appear only as states, and the shop addresses
 * pass through AddressForLog.
 */
#include "support/support_info.h"
#include "support/library_versions.h"
#include "support/log_ring.h"
#include "support/program_version.h"
#include "upload/upload_barcodes.h"
#include <algorithm>
#include <wx/utils.h>
#include <wx/version.h>

namespace {
const char* OutcomeName(OrderOutcome outcome)
{
    switch (outcome) {
    case OrderOutcome::NotSent: return "not sent";
    case OrderOutcome::Sent: return "sent";
    case OrderOutcome::SentPartly: return "sent, partly processed";
    case OrderOutcome::Refused: return "refused (wrong username or password)";
    case OrderOutcome::ShopError: return "shop error";
    case OrderOutcome::NotReached: return "shop not reached";
    case OrderOutcome::LeftOut: return "left out, not sent";
    // No default label, so a compiler can warn when a new outcome has no text; Unknown and any
    // value outside the enum reach the return below.
    case OrderOutcome::Unknown: break;
    }
    return "unknown";
}

wxString When(const wxDateTime& time)
{
    // The validity test comes first because formatting an unset wxDateTime is an error in wx.
    return time.IsValid() ? time.FormatISOCombined(' ') : wxString("(unknown)");
}

/// Where a setting in effect came from: a value the installer recorded
/// replaces config.xml's, an empty one leaves it.
wxString Source(const char* element, const wxString& inEffect, const wxString& fromInstaller, const wxString& configPath)
{
    // Tested before inEffect, since a recorded value wins: with an installer value the registry is
    // named even if config.xml has one too, and with both empty the text says which element is not
    // set.
    if (!fromInstaller.empty()) return "from the installer, registry HKLM\\Software\\Korvel\\Korvel Scanner\\Shop";
    if (inEffect.empty()) return wxString("not set: ") + element + " in " + configPath;
    return wxString(element) + " in " + configPath;
}

void Address(wxString& out, const char* name, const char* element, const wxString& inEffect,
             const wxString& fromInstaller, const wxString& path)
{
    // Only the printed address is filtered; Source merely tests whether the values are empty and
    // never prints them.
    out << "  " << name << ": " << (inEffect.empty() ? wxString("(none)") : AddressForLog(inEffect)) << "  ["
        << Source(element, inEffect, fromInstaller, path) << "]\n";
}

wxString KeyringText(const SupportFacts& facts)
{
    switch (facts.keyring) {
    case KeyringState::NoPassword: return "no password saved";
    case KeyringState::Read: return "the saved password was read";
    case KeyringState::TypedInFile: return "typed into the preferences file, not protected until Save is pressed";
    case KeyringState::StillReading: return "the keyring has not answered yet";
    case KeyringState::Unreadable: break;
    }
    return "the saved password could not be read: " + facts.keyringProblem;
}

// Returns a pointer into orders, null when the list is empty; it dangles once the vector is
// changed or destroyed. The first order is taken whatever its date, then gives way to a dated one
// if it has none, or to a strictly later one. With dates none, 3 May, 5 May, 5 May the third is
// returned, as a tie keeps the earlier entry. Both dates are checked for validity before they are
// compared.
const OrderSummary* Newest(const std::vector<OrderSummary>& orders)
{
    const OrderSummary* newest = nullptr;
    for (const OrderSummary& order : orders)
        if (!newest || (order.recorded.IsValid() && (!newest->recorded.IsValid() || order.recorded > newest->recorded)))
            newest = &order;
    return newest;
}
}  // namespace

wxString SystemDescription()
{
    // the machine's and the program's own: a 32-bit program on 64-bit Windows is what customers run
    return wxGetOsDescription() + ", machine " + wxGetNativeCpuArchitectureName() + ", program " +
           wxGetCpuArchitectureName() + " (" + (sizeof(void*) == 8 ? "64" : "32") + "-bit)";
}

wxString LibraryVersions()
{
    // The first version is that of the wx headers compiled in, the second that of the library in
    // use; they can differ when wx is a shared library.
    return wxString(wxVERSION_STRING) + " (running " + wxGetLibraryVersionInfo().GetVersionString() + "), " +
           HttpLibraryVersion() + ", " + XmlLibraryVersion();
}

void GatherHistoryAndLog(SupportFacts& facts)
{
    facts.orders = ListOrders();
    if (const OrderSummary* newest = Newest(facts.orders)) {
        long count = -1;
        // A failed count leaves lastOrderBarcodes as it was, by default -1, which SupportText
        // prints as "?" rather than as zero.
        if (CountOrderBarcodes(newest->path, count)) facts.lastOrderBarcodes = count;
    }
    facts.logLines = RememberedLogLines();
}

wxString SupportText(const SupportFacts& facts)
{
    wxString out;
    out << "Korvel Scanner " << ProgramVersion() << " (built " << ProgramBuildDate() << ")\n";
    out << "System: " << SystemDescription() << "\n";
    out << "Libraries: " << LibraryVersions() << "\n\n";

    out << "Shop settings:\n";
    const ServiceConfig& s = facts.service;
    const ServiceConfig& i = facts.installer;
    const wxString& path = facts.configPath;
    Address(out, "Web service", "<URL type=\"Webservice\">", s.webserviceUrl, i.webserviceUrl, path);
    Address(out, "Register page", "<URL type=\"Register\">", s.registerUrl, i.registerUrl, path);
    Address(out, "Lost password page", "<URL type=\"Password\">", s.lostPasswordUrl, i.lostPasswordUrl, path);
    Address(out, "Order page", "<URL type=\"Redirect\">", s.redirectUrl, i.redirectUrl, path);
    // Only the exact value "1" counts as yes; an empty setting prints "no" with a source that says
    // it is not set.
    out << "  Clear the scanner after reading: " << (s.deviceClean == "1" ? "yes" : "no") << "  ["
        << Source("<Clean>", s.deviceClean, i.deviceClean, path) << "]\n\n";

    out << "User settings (" << facts.preferencesPath << "):\n";
    out << "  Language: " << (facts.language.empty() ? wxString("(none saved)") : facts.language) << "\n";
    out << "  Port: " << (facts.port.empty() ? wxString("(none saved)") : facts.port) << "\n";
    out << "  Username: " << (facts.usernameSet ? "set" : "not set") << "\n";
    out << "  Password: " << KeyringText(facts) << "\n\n";

    out << "Scanner library: "
        << (facts.scannerLibraryLoaded ? wxString("found") : "not found: " + wxString::FromUTF8(facts.scannerLibraryWhy))
        << "\n";
    out << "Port last seen arriving: "
        << (facts.lastArrivedPort.empty() ? wxString("(none this run)") : facts.lastArrivedPort) << "\n";
    out << "Port in the window: " << (facts.portShown.empty() ? wxString("(window not opened yet)") : facts.portShown)
        << "\n";
    out << "Data folder: " << facts.dataFolder << "\n\n";

    // Counts by NeedsSending, not by the NotSent outcome alone, so this figure follows that
    // function's rule.
    const auto notSent = std::count_if(facts.orders.begin(), facts.orders.end(),
                                       [](const OrderSummary& o) { return NeedsSending(o.outcome); });
    out << "Order history: " << facts.orders.size() << " order(s), " << notSent << " not sent\n";
    if (const OrderSummary* last = Newest(facts.orders)) {
        out << "  Last order: " << last->id << ", recorded " << When(last->recorded) << ", "
            << (facts.lastOrderBarcodes < 0 ? wxString("? barcode(s)") : wxString::Format("%ld barcode(s)", facts.lastOrderBarcodes))
            << ", " << OutcomeName(last->outcome);
        // The status is printed only when positive, so a zero or negative one leaves no trace in
        // the report.
        if (last->status > 0) out << " (HTTP status " << last->status << ")";
        if (last->attempted.IsValid()) out << ", last sent " << When(last->attempted);
        out << "\n";
    }
    out << "\nLog of this run (last " << facts.logLines.size() << " line(s)):\n";
    for (const wxString& line : facts.logLines) out << "  " << line << "\n";
    return out;
}
