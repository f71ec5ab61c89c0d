#pragma once
// Encrypting bytes so only the current user reads them back: the desktop keyring
// or a key file on Linux, CryptProtectData on Windows. Free of wx.
#include <string>

/// Whether the desktop keyring may put a prompt on screen (unlock, create).
enum class KeyringPrompt { Never, Allowed };

enum class ProtectResult {
    Protected,
    Cancelled,     // a keyring prompt was dismissed, or the keyring stayed locked
    NeedsPrompt,   // only a prompt could give the key (KeyringPrompt::Never)
    NoKeyFile,     // no keyring answered and the key file could not be made
    Failed         // no key could be had at all
};

enum class UnprotectResult {
    Unprotected,
    NotProtected,   // not in our protected form: e.g. typed into the file by hand
    KeyringLocked,  // the key may be in the keyring, which is locked
    KeyUnavailable, // no keyring answered and no key file holds the key
    KeyDiffers      // a key was found but does not open the value
};

/// Encrypts bytes so that only the current user can read them back.
/// Linux: libsodium with a per-user key from the Secret Service (or a 0600 key
/// file when none answers); Windows: CryptProtectData. Free of wx on purpose.
/// detail receives the keyring's own words on failure.
ProtectResult ProtectForUser(const std::string& clear, std::string& blob, KeyringPrompt prompt,
                             std::string* detail = nullptr);
inline bool ProtectForUser(const std::string& clear, std::string& blob)
{
    return ProtectForUser(clear, blob, KeyringPrompt::Allowed) == ProtectResult::Protected;
}

/// Protects with a key already at hand (one the keyring gave earlier, or the
/// key file), never calling another process: for writers that must not wait.
bool ProtectWithKeyAtHand(const std::string& clear, std::string& blob);

/// Reverses ProtectForUser without ever prompting, and says why it could not.
/// keyring false: only keys at hand (memory, key file), no call to another process.
UnprotectResult UnprotectForUserExplained(const std::string& blob, std::string& clear, bool keyring = true);
inline bool UnprotectForUser(const std::string& blob, std::string& clear)
{
    return UnprotectForUserExplained(blob, clear) == UnprotectResult::Unprotected;
}

/// Whether blob has the form ProtectForUser gives, readable here or not.
bool LooksProtected(const std::string& blob);
