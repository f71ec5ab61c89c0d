#include "storage/xml_text.h"
#include "upload/upload_barcodes.h"

namespace
{

/// Pretty-printed replies put line breaks around the address; inner spaces stay
/// and are refused later as part of the address.
std::string TrimXmlSpace(const std::string& text)
{
    const char* space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

bool ReadRedirectTarget(const std::string& replyBody, wxString& redirectTarget)
{
    if (replyBody.empty()) return false;
    // The reply is the shop's business: a bad one is noted by the caller, not put in front of the user.
    // the last redirecturl wins, and only once the whole reply has proved well-formed
    bool named = false;
    std::string address;
    const auto visit = [&](const XmlElement& child) {
        if (child.name != "redirecturl") return;
        named = true;
        address = TrimXmlSpace(child.text);
    };
    XmlProblem problem;
    if (!ParseXml(replyBody.data(), replyBody.size(), UploadLimits().maxReplyBytes, visit, problem)) return false;
    if (named) redirectTarget = wxString::FromUTF8(address.data(), address.size());
    return true;
}
