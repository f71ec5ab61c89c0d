#pragma once
// The support information a customer copies for the shop: which program runs,
// with which settings, what it found and what it did. Plain text in English
// (the shop reads it), never a password, an address's user information or a
// barcode.
#include "storage/order_history.h"
#include "storage/service_config.h"
#include <string>
#include <vector>
#include <wx/string.h>

enum class KeyringState { NoPassword, Read, TypedInFile, StillReading, Unreadable };

/// What only the running program knows; the rest the builder finds itself.
struct SupportFacts
{
    ServiceConfig service;         // in effect: config.xml, then the installer's record over it
    ServiceConfig installer;       // what the Windows installer recorded; empty values leave config.xml's
    wxString configPath;
    wxString preferencesPath;
    wxString dataFolder;
    wxString language;             // saved
    wxString port;                 // saved
    wxString lastArrivedPort;      // the port last seen arriving; empty for none
    wxString portShown;            // the window's port field: the port the last scan found
    bool usernameSet = false;
    KeyringState keyring = KeyringState::NoPassword;
    wxString keyringProblem;       // why the saved password could not be read
    bool scannerLibraryLoaded = false;
    std::string scannerLibraryWhy; // what is missing and where it was looked for
    std::vector<OrderSummary> orders;
    long lastOrderBarcodes = -1;   // of the newest order; -1 when not counted
    std::vector<wxString> logLines;
};

/// The facts the running program does not hold: the orders of the history
/// folder and the barcode count of the newest, the log lines of this run.
void GatherHistoryAndLog(SupportFacts& facts);

/// The text to copy.
wxString SupportText(const SupportFacts& facts);

/// "Linux 6.1 x86_64", "Windows 10 (build 19045) x86": the system and the program's architecture.
wxString SystemDescription();

/// The libraries the program runs on, as they report their own versions.
wxString LibraryVersions();
