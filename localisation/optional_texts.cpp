/*
 * Supplies the texts a catalogue may lack, taking each from the wanted language, then from the
 * "English" entry, then from a built-in table. That table also decides which element names the
 * catalogue loader accepts as optional texts. One mutex-guarded copy of the catalogue and the
 * current language name lets code without a window ask for a text from any thread.
 * SetShownLanguage has to run before ShownText can give anything but the built-in English. Named
 * places in a text are filled in afterwards, as a separate step.
 */
#include "localisation/optional_texts.h"
#include <cstring>
#include <mutex>

namespace {
// Both pointers lead to string literals, so rows need no ownership and stay valid for the whole
// run.
struct Default
{
    const char* key;
    // Read as UTF-8. "~" marks a line break and "{name}" a place for FillIn, just as in a
    // catalogue's own text.
    const char* english;
};

// Adding a row is enough to make the loader keep that element, since IsOptionalText looks here. A
// key must be unique, because the first match wins, and its text must not be empty, because an
// empty text reads as "no such key". The names in braces have to match those the callers pass to
// FillIn. A "%d" is not such a place: FillIn leaves it as it stands.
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
     "shop account\" and press Save."},
    {"Err401PasswordUnreadable",
     "The saved password could not be read, so the order went to the shop without it and was refused.~Unlock the "
     "desktop keyring and start the program again, or type the password under \"Web shop account\" and press "
     "Save."},
    {"SaveAccountName", "Save account"},
    {"SaveSettingsName", "Save settings"},
    {"AlreadyTakenQuestion",
     "At {time} the web shop already took the first {count} barcode(s) now on the scanner, but the scanner could not "
     "be cleared then.~This scanner stores no scan times, so it cannot tell whether these are the same barcodes or new "
     "scans of the same articles.~Send them again with this order, or leave them out?"},
    {"LeaveOutButton", "Leave out"},
    {"OrderPageNotOpened",
     "Your order was sent, but no web browser could be opened to show it.~~Open this page in your browser to see "
     "the order:~{address}"},
    {"PageNotOpened", "No web browser could be opened to show this page.~~Open it in your browser:~{address}"},
    {"ClipboardNotOpened", "The clipboard could not be opened, so the barcodes were not copied. Try again."},
    {"OrderDescription", "Order of {date} at {time}: {count} barcode(s). Outcome: {outcome}"},
    {"OrderAlsoIn", "The same order is also recorded in {files}."},
    {"SendingTitle", "Sending the order"},
    {"SendingOrder", "Sending your order to {shop}. This can take up to a minute."},
    {"LastOrderOutsideHistory",
     "This order is not in \"Order history...\": it was read from the file below, outside the order history. Use "
     "\"Resend Last Order\" to send it again when the problem is solved.~{file}"},
    {"OrderKeptInList", "The order stays in this list: use \"Send again\" when the problem is solved."},
    {"NotRecordedNotSent",
     "Your barcodes are still on the scanner: they could not be recorded on this computer and the web shop did not "
     "take them. Plug the scanner in again when the problem is solved to send them."},
    {"ScannerLibraryMissing",
     "The scanner cannot be read: the scanner maker's library {library} is not installed on this computer.~Ask your "
     "web shop or the scanner's maker for the scanner library for this system. Put it in this folder, or in one of "
     "the system's library folders, and start the program again:~{folder}"},
    {"ScannerLibraryWrong",
     "The scanner cannot be read: {file} is not the scanner maker's library.~Ask your web shop or the scanner's "
     "maker for the scanner library for this system, put it in place of that file and start the program again."},
    {"PasswordNotSaved",
     "Your username was saved, but the new password was not: {reason}.~{previous} Unlock the keyring and press Save "
     "again to store the new password."},
    {"NoKeyringReason", "no desktop keyring could protect it"},
    {"KeyringCancelledReason", "the keyring prompt was cancelled or the keyring stayed locked"},
    {"NoKeyFileReason", "no desktop keyring answered and the key file could not be written ({detail})"},
    {"NoPasswordYet", "No password is saved yet."},
    {"PreviousPasswordStays", "The previously saved password stays saved."},
    {"KeyringTooSlow", "The desktop keyring did not answer in time; the saved password is not used for now."},
    {"NewPasswordNotStored",
     "The new password was not stored: the desktop keyring did not answer within 10 seconds.~Your username was saved "
     "and the previously saved password stays. Start the program again, type the new password and press Save."},
    {"PasswordKeyringLocked",
     "The saved password could not be read: the desktop keyring is locked. It stays saved and is read again at the "
     "next start with the keyring unlocked; until then the password field is empty."},
    {"PasswordNoKeyring",
     "The saved password could not be read: no desktop keyring (Secret Service) answered. It stays saved and is read "
     "again at the next start with the keyring; until then the password field is empty."},
    {"PasswordOtherKey",
     "The saved password could not be read: the key in your keyring is not the one it was saved with. It stays in "
     "the preferences file untouched; type the password and press Save to replace it."},
    {"PasswordNoKeyFile",
     "No desktop keyring answered and the key file could not be written{detail}, so the new password was not saved. "
     "Check that the folder is writable and the disk is not full, then press Save again."},
    {"PasswordPromptCancelled",
     "The keyring prompt was cancelled or the keyring stayed locked{detail}, so the new password was not saved; the "
     "previous one stays saved. Press Save to try again."},
    {"PasswordNotProtected",
     "The password could not be protected{detail}, so it was not saved. Check that your keyring is unlocked and try "
     "again."},
    {"WriteFailed", "Could not write {what} to '{path}': {why}. {consequence} Check that the folder is writable and the disk is not full."},
    {"AFileWhat", "a file"},
    {"PreviousFileKept", "The previous file is kept."},
    {"DocumentNotFormed", "the document could not be formed"},
    {"NoNewFile", "no new file could be created beside it ({error})"},
    {"WritingFailed", "writing failed ({error})"},
    {"NotReplaced", "the new file could not take its place ({error})"},
    {"FolderNotCreated", "the folder '{folder}' could not be created ({error})"},
    {"NotAFolder", "'{folder}' is not a folder"},
    {"HistoryWhat", "the order history"},
    {"HistoryNotKept", "This order is not in the history on this computer."},
    {"OutcomeWhat", "the outcome of this order"},
    {"OutcomeNotKept", "The order history may show an earlier outcome for it; its barcodes are unchanged."},
    {"SettingsWhat", "your settings"},
    {"SettingsNotSaved", "Your settings were not saved."},
    {"OutcomeNotRecorded", "Could not record the outcome of the order in '{path}': the file could not be read as an order. {consequence}"},
    {"LongerThan", "longer than {size}"},
    {"AtLine", "{problem} at line {line}"},
    {"EarlierOrderNotRead", "Could not read the earlier order of today from '{path}' ({error}) to keep it as '{kept}'. This order is not in the history on this computer. The earlier order of today stays as it was."},
    {"EarlierOrderWhat", "the earlier order of today"},
    {"EarlierOrderKept", "This order is not in the history on this computer. The earlier order of today stays as it was."},
    {"PageTooLarge", "The information page '{path}' is larger than 1 MiB and is not shown. Shorten the page."},
    {"OutcomeLeftOut", "Left out, not sent"},
    {"SentAgainQuestion",
     "The web shop already took this order (recorded {recorded}) at {time}.~Send it once more, so that the shop gets "
     "it twice?"},
    {"DoNotSendButton", "Do not send"},
    {"OrderFileGone",
     "Could not record the outcome of the order: its file '{path}' is gone from the order history (deleted or moved). "
     "The order was sent from what the program had read before."},
    {"OutcomeFileUnread", "Could not record the outcome of the order in '{path}': the file could not be read ({why}). "
                          "{consequence}"},
    {"OutcomeKeptAside",
     "Could not record the outcome of the order in '{path}': the file is not a readable order ({problem} at line "
     "{line}) and was left as it is. The outcome is kept in '{kept}' instead, where the order history finds it."},
    {"OutcomeNotWrittenKeptAside",
     "Could not record the outcome of the order in '{path}': {why}. The file was left as it is. The outcome is kept "
     "in '{kept}' instead, where the order history finds it."},
    {"OutcomeFileNotAnOrder",
     "Could not record the outcome of the order in '{path}': the file is not a readable order ({problem} at line "
     "{line}) and was left as it is. {consequence}"},
    {"LeftOutWhat", "the barcodes left out"},
    {"LeftOutNotKept", "The barcodes left out are not in the history on this computer."},
    {"SupportLink", "Support information..."},
    {"SupportTitle", "Support information"},
    {"SupportDescription", "When an order did not arrive, press Copy and paste this text into a mail to your web shop. It holds no password and no barcodes."},
    {"CopySupportButton", "Copy"},
    {"SupportNotCopied", "The clipboard could not be opened, so the support information was not copied. Try again."},
    {"LinkNotSet", "No address is set for \"{link}\", so no page can be opened.~The setting {setting} is missing in the file:~{file}~~Ask your web shop to set it."},
    {"HistoryEmpty", "No orders yet. Orders appear here once they have been sent or could not be sent."},
};

// The lock covers both the list and the name, so that a reader never pairs a new list with an old
// language name.
struct Shown
{
    std::mutex lock;
    LanguageList languages;
    wxString language;
};

// Built on the first call, which C++ makes safe when several threads arrive at once, and
// independent of the order in which other files' globals are set up.
Shown& ShownState()
{
    static Shown shown;
    return shown;
}

// An unknown key gives "" rather than null, so callers can read the first character or build a
// string without a check.
const char* BuiltIn(const char* key)
{
    for (const Default& d : kDefaults)
        if (std::strcmp(d.key, key) == 0) return d.english;
    return "";
}

// Null covers three cases alike: no such language, no such key, or an empty text. An empty element
// in a catalogue therefore falls back instead of showing a blank label. The pointer leads into
// languages and is valid only while that list is unchanged.
const wxString* Own(const LanguageList& languages, const wxString& language, const char* key)
{
    for (const LanguageEntry& entry : languages) {
        if (entry.Name != language) continue;
        const auto found = entry.optional.find(key);
        // The search ends at the first entry of that name even when it lacks the key; a second
        // entry with the same name is not consulted. This agrees with FindLanguage, which also
        // takes the first.
        return found == entry.optional.end() || found->second.empty() ? nullptr : &found->second;
    }
    return nullptr;
}
}  // namespace

// Keys come in the order of the table, as copies the caller may keep.
std::vector<std::string> OptionalTextKeys()
{
    std::vector<std::string> keys;
    for (const Default& d : kDefaults) keys.push_back(d.key);
    return keys;
}

bool IsOptionalText(const std::string& elementName)
{
    // BuiltIn gives "" for an unknown name, so its first character is the terminator exactly when
    // the name has no row or an empty text.
    return *BuiltIn(elementName.c_str()) != '\0';
}

wxString OptionalText(const LanguageList& languages, const wxString& language, const char* key)
{
    const wxString* text = Own(languages, language, key);
    // Example: a Dutch entry without "CloseButton" takes the English entry's text; if that is
    // missing or empty too, the built-in "Close" is used.
    if (!text) text = Own(languages, "English", key);
    // A key that is in no entry and not in the table ends up as an empty string, without any
    // warning.
    wxString shown = text ? *text : wxString::FromUTF8(BuiltIn(key));
    // Works on the copy, so the catalogue keeps its "~"; "~~" gives a blank line. Values put in by
    // a later FillIn are not touched, so a "~" in a file name survives.
    shown.Replace("~", "\n");
    return shown;
}

void SetShownLanguage(const LanguageList& languages, const wxString& language)
{
    Shown& shown = ShownState();
    // Held until the clones are finished: between the assignment and the cloning the list still
    // shares buffers with the caller's strings, and a reader must not see it then.
    const std::lock_guard<std::mutex> hold(shown.lock);
    shown.languages = languages;
    // wx strings share their buffers; other threads may read these copies
    for (LanguageEntry& entry : shown.languages) {
        // Only the names and the optional texts get buffers of their own, since OptionalText reads
        // nothing else. Should ShownText ever need a label or an error message, that field has to
        // be cloned here as well.
        entry.Name = entry.Name.Clone();
        for (auto& text : entry.optional) text.second = text.second.Clone();
    }
    // Cloned for the same reason as the entries: the caller's string may go on being used in its
    // own thread.
    shown.language = language.Clone();
}

wxString ShownText(const char* key)
{
    Shown& shown = ShownState();
    const std::lock_guard<std::mutex> hold(shown.lock);
    // The clone is made while the lock is still held, so the caller receives a string that shares
    // no buffer with the stored list. OptionalText itself takes no lock; it must stay that way,
    // because this mutex cannot be locked twice by one thread.
    return OptionalText(shown.languages, shown.language, key).Clone();
}

// A place without a matching value stays in the result as written, a value without a place is
// ignored, and a place that occurs twice is filled both times. If a name is passed twice, its
// first value is used.
wxString FillIn(wxString text, std::initializer_list<std::pair<const char*, wxString>> values)
{
    // One pass over the catalogue's text: a value that holds "{name}" (a file
    // name can) is put in as it is, never filled in again.
    wxString filled;
    // Start of the text not yet copied to filled. Example: "At {time}" with time "10:15" finds the
    // brace at 3, copies "At " and "10:15", and moves from to 9, the end of the text.
    size_t from = 0;
    for (size_t open = text.find('{'); open != wxString::npos; open = text.find('{', open + 1)) {
        for (const auto& value : values) {
            const wxString place = wxString("{") + value.first + "}";
            // Compares the closing brace too, so "{file}" does not match inside "{files}". When no
            // value fits, from stays where it was and the brace is copied along with the text
            // after it.
            if (text.compare(open, place.length(), place) != 0) continue;
            filled += text.substr(from, open - from) + value.second;
            from = open + place.length();
            // The loop searches on from open + 1, so this makes it resume exactly at from; in
            // "{a}{b}" the second place is found directly after the first.
            open = from - 1;
            break;
        }
    }
    // Adds what follows the last filled place: the whole text when nothing was filled, nothing
    // when the text ends with a place.
    return filled + text.substr(from);
}
