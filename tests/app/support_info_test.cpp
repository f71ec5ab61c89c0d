// The support information's text, built without a window: what a shop learns
// about the settings in effect, and what it never sees.
#include "support/program_version.h"
#include "support/support_info.h"
#include <gtest/gtest.h>

namespace {
OrderSummary Order(const char* id, int hour, OrderOutcome outcome, int status)
{
    OrderSummary order;
    order.id = id;
    order.recorded = wxDateTime(17, wxDateTime::Dec, 2026, hour, 5, 0);
    order.outcome = outcome;
    order.status = status;
    return order;
}
}  // namespace

TEST(SupportText, NamesEachSettingsSourceHidesAddressSecretsAndSummarisesTheNewestOrder)
{
    SupportFacts facts;
    facts.configPath = "/etc/korvel-scanner/config.xml";
    facts.service.webserviceUrl = "https://shopuser:urlsecret@shop.example/api/orders?token=qx7#frg9";
    facts.service.registerUrl = "https://shop.example/register";
    facts.installer.registerUrl = facts.service.registerUrl;  // the MSI's REGISTER_URL
    facts.service.deviceClean = "1";
    facts.keyring = KeyringState::Unreadable;
    facts.keyringProblem = "the desktop keyring is locked";
    facts.orders = {Order("20261217T090500-aa", 9, OrderOutcome::Sent, 200),
                    Order("20261217T140500-bb", 14, OrderOutcome::NotReached, 0)};
    facts.lastOrderBarcodes = 3;
    facts.logLines = {"Korvel scanner 9.9.9 (built 2026-12-17) starting."};

    const wxString text = SupportText(facts);
    EXPECT_TRUE(text.StartsWith(wxString("Korvel Scanner ") + ProgramVersion() + " (built ")) << text;
    EXPECT_NE(text.Find("Web service: https://shop.example/api/orders  [<URL type=\"Webservice\"> in "
                        "/etc/korvel-scanner/config.xml]"), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("Register page: https://shop.example/register  [from the installer"), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("Lost password page: (none)  [not set: <URL type=\"Password\"> in"), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("the saved password could not be read: the desktop keyring is locked"), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("Order history: 2 order(s), 1 not sent"), wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("Last order: 20261217T140500-bb, recorded 2026-12-17 14:05:00, 3 barcode(s), shop not reached"),
              wxNOT_FOUND) << text;
    EXPECT_NE(text.Find("  Korvel scanner 9.9.9 (built 2026-12-17) starting."), wxNOT_FOUND) << text;
    for (const char* secret : {"shopuser", "urlsecret", "qx7", "frg9"})
        EXPECT_EQ(text.Find(secret), wxNOT_FOUND) << secret << " in " << text;
}
