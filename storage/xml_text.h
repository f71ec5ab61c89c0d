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

/// Loads an XML file whose root the readers walk; false (wx has logged why)
/// when it cannot be read or parsed.
inline bool LoadXmlFile(wxXmlDocument& doc, const wxString& path)
{
    return doc.Load(path, "UTF-8") && doc.GetRoot();
}

/// Calls visit for each child element of parent, in document order; text,
/// comments and other nodes are passed over.
template <typename Visit>
void ForEachChildElement(const wxXmlNode* parent, Visit visit)
{
    for (const wxXmlNode* child = parent->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE)
            visit(*child);
}
