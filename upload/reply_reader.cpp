#include "upload/upload_barcodes.h"
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

namespace
{

wxString FirstTextOf(const wxXmlNode* element)
{
    for (const wxXmlNode* child = element->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_TEXT_NODE || child->GetType() == wxXML_CDATA_SECTION_NODE)
            return child->GetContent();
    return wxString();
}

}  // namespace

bool ReadRedirectTarget(const std::string& replyBody, wxString& redirectTarget)
{
    if (replyBody.empty()) return false;
    wxMemoryInputStream stream(replyBody.data(), replyBody.size());
    wxXmlDocument doc;
    {
        // The reply is the shop's business: a bad one is noted, not put in front of the user.
        wxLogNull quiet;
        if (!doc.Load(stream) || !doc.GetRoot()) return false;
    }
    for (const wxXmlNode* child = doc.GetRoot()->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == "redirecturl")
            redirectTarget = FirstTextOf(child);
    return true;
}
