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

bool ProtectForUser(const std::string& clear, std::string& blob)
{
    return Transform(true, clear, blob);
}

bool UnprotectForUser(const std::string& blob, std::string& clear)
{
    return !blob.empty() && Transform(false, blob, clear);
}
