// Per-user protection on Windows: the system's data protection, current-user scope.
#include "storage/user_data_protection.h"
#include <windows.h>
#include <wincrypt.h>

namespace {
bool Transform(bool protect, const std::string& in, std::string& out)
{
    DATA_BLOB input;
    input.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(in.data()));
    input.cbData = static_cast<DWORD>(in.size());
    DATA_BLOB output = {0, nullptr};
    const BOOL ok = protect
        ? CryptProtectData(&input, L"Korvel scanner", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output)
        : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output);
    if (!ok)
        return false;
    out.assign(reinterpret_cast<const char*>(output.pbData), output.cbData);
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return true;
}
}  // namespace

bool LooksProtected(const std::string& blob)
{
    // Every blob opens with the format's version and its provider's GUID; taken
    // from a blob of our own, as Wine's provider differs from Windows'.
    static const std::string header = [] {
        std::string sample;
        return Transform(true, std::string(), sample) ? sample.substr(0, 20) : std::string();
    }();
    return !header.empty() && blob.size() > header.size() && blob.compare(0, header.size(), header) == 0;
}

ProtectResult ProtectForUser(const std::string& clear, std::string& blob, KeyringPrompt, std::string*)
{
    // the user's logon secret guards the key: there is never a prompt
    return Transform(true, clear, blob) ? ProtectResult::Protected : ProtectResult::Failed;
}

bool ProtectWithKeyAtHand(const std::string& clear, std::string& blob)
{
    return Transform(true, clear, blob);
}

UnprotectResult UnprotectForUserExplained(const std::string& blob, std::string& clear, bool)
{
    if (!LooksProtected(blob))
        return UnprotectResult::NotProtected;
    // refused: another user's or another machine's blob, or a reset profile
    return Transform(false, blob, clear) ? UnprotectResult::Unprotected : UnprotectResult::KeyDiffers;
}
