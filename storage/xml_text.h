#pragma once
#include <wx/string.h>
#include <wx/xml/xml.h>

/// Text of an element: its first text or CDATA child, verbatim; empty when none.
inline wxString ElementText(const wxXmlNode* element)
{
    for (const wxXmlNode* child = element->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_TEXT_NODE || child->GetType() == wxXML_CDATA_SECTION_NODE)
            return child->GetContent();
    return wxString();
}

/// A new element holding one text child, so an empty value still gets both tags.
inline wxXmlNode* TextElement(const wxString& name, const wxString& value)
{
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    element->AddChild(new wxXmlNode(wxXML_TEXT_NODE, wxString(), value));
    return element;
}
