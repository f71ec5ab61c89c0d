#pragma once
#include <string>

/// Encrypts bytes so that only the current user can read them back.
/// Linux: libsodium with a per-user key from the Secret Service (or a 0600 key
/// file when none answers); Windows: CryptProtectData. Free of wx on purpose.
bool ProtectForUser(const std::string& clear, std::string& blob);

/// Reverses ProtectForUser; false for anything tampered, foreign or not protected.
bool UnprotectForUser(const std::string& blob, std::string& clear);
