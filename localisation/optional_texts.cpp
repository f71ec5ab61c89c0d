#include "localisation/optional_texts.h"
#include <cstring>

namespace {
struct Default
{
    const char* key;
    const char* english;
};

const Default kDefaults[] = {
    {"OrderHistoryLink", "Order history..."},
    {"OrderHistoryTitle", "Order history"},
    {"OrderHistoryListName", "Orders"},
    {"OrderHistoryBarcodesName", "Barcodes of the selected order"},
    {"DateColumn", "Date and time"},
    {"CountColumn", "Barcodes"},
    {"OutcomeColumn", "Outcome"},
    {"ScanTimeColumn", "Scanned"},
    {"BarcodeColumn", "Barcode"},
    {"SendAgainButton", "Send again"},
    {"CopyBarcodesButton", "Copy barcodes"},
    {"CloseButton", "Close"},
    {"OutcomeSent", "Sent"},
    {"OutcomeSentPartly", "Sent, partly processed"},
    {"OutcomeRefused", "Refused: wrong username or password"},
    {"OutcomeShopError", "Shop error"},
    {"OutcomeNotReached", "Not reached"},
    {"OutcomeNotSent", "Not sent"},
    {"OutcomeUnknown", "Unknown"},
    {"OrderUnreadable", "This order cannot be read:"},
    {"OrdersNotSentTooltip", "%d order(s) not sent: see Order history..."},
    {"OrderKeptInHistory",
     "The order is kept in \"Order history...\": select it there and use \"Send again\" when the problem is solved."},
    {"Err401NoAccount",
     "No web shop username and password are saved yet, so the shop refused the order.~Fill them in under \"Web "
     "shop account\", press Save, then use \"Send again\" in \"Order history...\"."},
    {"Err401PasswordUnreadable",
     "The saved password could not be read, so the order went to the shop without it and was refused.~Unlock the "
     "desktop keyring and start the program again, or type the password under \"Web shop account\" and press Save; "
     "then use \"Send again\" in \"Order history...\"."},
    {"SaveAccountName", "Save account"},
    {"SaveSettingsName", "Save settings"},
    {"AlreadyTakenQuestion",
     "At {time} the web shop already took the first {count} barcode(s) now on the scanner, but the scanner could not "
     "be cleared then.~This scanner stores no scan times, so it cannot tell whether these are the same barcodes or new "
     "scans of the same articles.~Send them again with this order, or leave them out?"},
    {"LeaveOutButton", "Leave out"},
    {"OutcomeLeftOut", "Left out, not sent"},
    {"SentAgainQuestion",
     "The web shop already took this order (recorded {recorded}) at {time}.~Send it once more, so that the shop gets "
     "it twice?"},
    {"DoNotSendButton", "Do not send"},
};

const char* BuiltIn(const char* key)
{
    for (const Default& d : kDefaults)
        if (std::strcmp(d.key, key) == 0) return d.english;
    return "";
}

const wxString* Own(const LanguageList& languages, const wxString& language, const char* key)
{
    for (const LanguageEntry& entry : languages) {
        if (entry.Name != language) continue;
        const auto found = entry.optional.find(key);
        return found == entry.optional.end() || found->second.empty() ? nullptr : &found->second;
    }
    return nullptr;
}
}  // namespace

std::vector<std::string> OptionalTextKeys()
{
    std::vector<std::string> keys;
    for (const Default& d : kDefaults) keys.push_back(d.key);
    return keys;
}

bool IsOptionalText(const std::string& elementName)
{
    return *BuiltIn(elementName.c_str()) != '\0';
}

wxString OptionalText(const LanguageList& languages, const wxString& language, const char* key)
{
    const wxString* text = Own(languages, language, key);
    if (!text) text = Own(languages, "English", key);
    wxString shown = text ? *text : wxString::FromUTF8(BuiltIn(key));
    shown.Replace("~", "\n");
    return shown;
}
