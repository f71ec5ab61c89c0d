#include "storage/password_protection.h"
#include "storage/user_data_protection.h"
#include <wx/base64.h>
#include <wx/log.h>

wxString ProtectPassword(const wxString& password)
{
    if (password.empty())
        return wxString();
    const wxScopedCharBuffer utf8 = password.utf8_str();
    std::string blob;
    if (!ProtectForUser(std::string(utf8.data(), utf8.length()), blob)) {
        wxLogError("The password could not be protected, so it was not saved. "
                   "Check that your keyring is unlocked and try again.");
        return wxString();
    }
    return wxBase64Encode(blob.data(), blob.size());
}

bool UnprotectPassword(const wxString& text, wxString& password)
{
    if (text.empty()) {
        password.clear();
        return true;
    }
    size_t errorPos = 0;
    const wxMemoryBuffer blob = wxBase64Decode(text, wxBase64DecodeMode_Strict, &errorPos);
    if (blob.IsEmpty())
        return false;
    std::string clear;
    if (!UnprotectForUser(std::string(static_cast<const char*>(blob.GetData()), blob.GetDataLen()), clear))
        return false;
    password = wxString::FromUTF8(clear.data(), clear.size());
    return true;
}
