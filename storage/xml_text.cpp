#include "storage/xml_text.h"
#include <algorithm>
#include <cstring>
#include <expat.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/xml/xml.h>

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/// Builds each child of the root, with what lies below it, from expat's events
/// and hands it on when it ends; one child is held at a time and its storage is
/// reused, so reading stays linear and allocates little. Text comes in pieces; a
/// run of text ends at any other node, as in wx's tree, where a run made only of
/// white space is no node at all and a CDATA section always is one.
class TreeBuilder
{
public:
    TreeBuilder(XML_Parser parser, const XmlChildVisitor& visit, size_t maxChildren)
        : parser(parser), visit(visit), childrenLeft(maxChildren)
    {
    }

    bool Failed() const { return !problem.empty(); }
    const wxString& Problem() const { return problem; }

    static void XMLCALL Start(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<TreeBuilder*>(self)->OnStart(name, attributes);
    }
    static void XMLCALL End(void* self, const XML_Char*) { static_cast<TreeBuilder*>(self)->OnEnd(); }
    static void XMLCALL Text(void* self, const XML_Char* s, int len)
    {
        static_cast<TreeBuilder*>(self)->OnText(s, len);
    }
    static void XMLCALL CdataStart(void* self)
    {
        auto* b = static_cast<TreeBuilder*>(self);
        b->EndRun();
        b->inCdata = true;
    }
    static void XMLCALL CdataEnd(void* self)
    {
        auto* b = static_cast<TreeBuilder*>(self);
        if (!b->open.empty() && !b->hasText.back()) {
            b->open.back()->text.swap(b->run);
            b->hasText.back() = true;
        }
        b->run.clear();
        b->inCdata = false;
    }
    static void XMLCALL OtherNode(void* self, const XML_Char*) { static_cast<TreeBuilder*>(self)->EndRun(); }
    static void XMLCALL Instruction(void* self, const XML_Char*, const XML_Char*)
    {
        static_cast<TreeBuilder*>(self)->EndRun();
    }

private:
    void OnStart(const XML_Char* name, const XML_Char** attributes)
    {
        if (Failed())
            return;
        EndRun();
        if (static_cast<int>(open.size()) >= kXmlMaxDepth) {
            problem = wxString::Format(_("elements nested deeper than %d levels"), kXmlMaxDepth);
            XML_StopParser(parser, XML_FALSE);
            return;
        }
        XmlElement* element;
        if (open.empty())
            element = &root;
        else if (open.size() == 1) {
            if (childrenLeft-- == 0) {
                problem = _("more elements than such a file ever holds");
                XML_StopParser(parser, XML_FALSE);
                return;
            }
            child.name.clear();
            child.attributes.clear();
            child.text.clear();
            child.children.clear();
            element = &child;
        } else {
            open.back()->children.emplace_back();
            element = &open.back()->children.back();
        }
        if (element != &root) {  // the root's own name and attributes are never looked at
            element->name = name;
            for (const XML_Char** a = attributes; *a; a += 2)
                element->attributes.emplace_back(a[0], a[1]);
        }
        open.push_back(element);
        hasText.push_back(false);
    }

    void OnEnd()
    {
        if (Failed())
            return;  // expat may still report the end of the element that was refused
        EndRun();
        open.pop_back();
        hasText.pop_back();
        if (open.size() == 1)
            visit(child);
    }

    void OnText(const XML_Char* s, int len)
    {
        // only the first text of an element is kept, so later runs cost nothing
        if (!open.empty() && !hasText.back())
            run.append(s, static_cast<size_t>(len));
    }

    void EndRun()
    {
        if (inCdata || run.empty())
            return;
        bool whiteOnly = true;
        for (char c : run)
            if (!IsXmlSpace(c)) {
                whiteOnly = false;
                break;
            }
        if (!whiteOnly && !open.empty() && !hasText.back()) {
            open.back()->text.swap(run);
            hasText.back() = true;
        }
        run.clear();
    }

    XML_Parser parser;
    const XmlChildVisitor& visit;
    XmlElement root;   // holds no children: each is handed on instead
    XmlElement child;
    size_t childrenLeft;
    std::vector<XmlElement*> open;
    std::vector<bool> hasText;
    std::string run;
    bool inCdata = false;
    wxString problem;
};

/// A declared single-byte encoding expat does not know (windows-1252, ISO-8859-15, ...)
/// as a byte table, as wx's own loader does.
int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
{
    wxCSConv conv(wxString::FromUTF8(name));
    if (!conv.IsOk())
        return XML_STATUS_ERROR;
    for (int i = 0; i < 256; ++i) {
        const char byte = static_cast<char>(i);
        wchar_t wide[2] = {0, 0};
        info->map[i] = conv.ToWChar(wide, 2, &byte, 1) == 1 ? static_cast<int>(wide[0]) : -1;
    }
    info->map[0] = 0;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

/// Encodings as wx reads them, and entity expansion bounded.
void LimitParser(XML_Parser parser)
{
    XML_SetUnknownEncodingHandler(parser, UnknownEncoding, nullptr);
#if defined(XML_DTD) && (XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4))
    // Real files define no entities; a few KB of them must not expand to gigabytes.
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 1024 * 1024);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 20.0f);
#endif
}

}  // namespace

const std::string* XmlElement::Attribute(const char* attributeName) const
{
    for (const auto& attribute : attributes)
        if (attribute.first == attributeName)
            return &attribute.second;
    return nullptr;
}

bool ParseXml(const char* data, size_t size, size_t maxBytes, const XmlChildVisitor& visit, XmlProblem& problem,
              size_t maxChildren)
{
    if (size > maxBytes) {
        problem.what = wxString::Format(_("longer than %s"), wxFileName::GetHumanReadableSize(wxULongLong(maxBytes)));
        problem.line = 0;
        return false;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        problem.what = _("out of memory");
        return false;
    }
    TreeBuilder builder(parser, visit, maxChildren);
    XML_SetUserData(parser, &builder);
    XML_SetElementHandler(parser, TreeBuilder::Start, TreeBuilder::End);
    XML_SetCharacterDataHandler(parser, TreeBuilder::Text);
    XML_SetCdataSectionHandler(parser, TreeBuilder::CdataStart, TreeBuilder::CdataEnd);
    XML_SetCommentHandler(parser, TreeBuilder::OtherNode);
    XML_SetProcessingInstructionHandler(parser, TreeBuilder::Instruction);
    LimitParser(parser);
    // expat takes an int length; the limits keep every file far below it
    const bool parsed = XML_Parse(parser, data, static_cast<int>(size), XML_TRUE) == XML_STATUS_OK;
    bool ok = parsed && !builder.Failed();
    if (!ok) {
        problem.what = builder.Failed() ? builder.Problem() : wxString::FromUTF8(XML_ErrorString(XML_GetErrorCode(parser)));
        problem.line = static_cast<long>(XML_GetCurrentLineNumber(parser));
    }
    XML_ParserFree(parser);
    return ok;
}

namespace {
struct RootFinder
{
    XML_Parser parser;
    XmlRootStart* root;
    static void XMLCALL Start(void* self, const XML_Char*, const XML_Char** attributes)
    {
        auto* finder = static_cast<RootFinder*>(self);
        XmlRootStart& root = *finder->root;
        root.found = true;
        root.begin = static_cast<size_t>(XML_GetCurrentByteIndex(finder->parser));
        root.length = static_cast<size_t>(XML_GetCurrentByteCount(finder->parser));
        for (const XML_Char** a = attributes; *a; a += 2) root.attributes.emplace_back(a[0], a[1]);
        XML_StopParser(finder->parser, XML_FALSE);
    }
    static void XMLCALL Declaration(void* self, const XML_Char*, const XML_Char* encoding, int)
    {
        if (encoding) static_cast<RootFinder*>(self)->root->encoding = encoding;
    }
};
}  // namespace

bool FindXmlRoot(const char* data, size_t size, bool complete, XmlRootStart& root, XmlProblem& problem)
{
    root = XmlRootStart();
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        problem.what = _("out of memory");
        return false;
    }
    RootFinder finder{parser, &root};
    XML_SetUserData(parser, &finder);
    XML_SetStartElementHandler(parser, RootFinder::Start);
    XML_SetXmlDeclHandler(parser, RootFinder::Declaration);
    LimitParser(parser);
    const XML_Status status = XML_Parse(parser, data, static_cast<int>(size), complete ? XML_TRUE : XML_FALSE);
    bool ok = root.found || status == XML_STATUS_OK;
    if (!ok) {
        problem.what = wxString::FromUTF8(XML_ErrorString(XML_GetErrorCode(parser)));
        problem.line = static_cast<long>(XML_GetCurrentLineNumber(parser));
    } else if (!root.found && complete) {
        problem.what = _("no root element");
        problem.line = static_cast<long>(XML_GetCurrentLineNumber(parser));
        ok = false;
    }
    XML_ParserFree(parser);
    return ok;
}

bool ReadUpTo(wxFile& in, size_t maxBytes, std::string& bytes)
{
    // One buffer of the expected size, grown only when the file is longer.
    const wxFileOffset length = in.Length();
    size_t capacity = length > 0 ? std::min(static_cast<size_t>(length), maxBytes) + 1 : 64 * 1024;
    size_t filled = 0;
    for (;;) {
        bytes.resize(capacity);
        while (filled < capacity) {
            // a megabyte a call: one read of a large file is a long stretch in the kernel
            // that holds up the GUI thread's wake-ups on a busy machine
            const ssize_t got = in.Read(&bytes[filled], std::min<size_t>(capacity - filled, 1 << 20));
            if (got == wxInvalidOffset)
                return false;
            if (got == 0)
                break;
            filled += static_cast<size_t>(got);
        }
        if (filled < capacity || filled > maxBytes)
            break;  // the end, or past the limit
        capacity = std::min(capacity * 2, maxBytes + 1);
    }
    bytes.resize(filled);
    return true;
}

bool LoadXmlFile(const wxString& path, size_t maxBytes, const wxString& instead, const XmlChildVisitor& visit,
                 size_t maxChildren)
{
    std::string bytes;
    {
        wxFile in;
        bool opened;
        {
            wxLogNull quiet;  // reported below with what it means
            opened = in.Open(path);
        }
        if (!opened) {
            wxLogError(_("Could not open '%s' (%s). %s"), path, wxSysErrorMsgStr(), instead);
            return false;
        }
        if (!ReadUpTo(in, maxBytes, bytes)) {
            wxLogError(_("Could not read '%s' (%s). %s"), path, wxSysErrorMsgStr(), instead);
            return false;
        }
    }
    if (bytes.size() > maxBytes) {
        wxLogError(_("'%s' is longer than %s, far more than such a file ever needs, and was not read. %s"), path,
                   wxFileName::GetHumanReadableSize(wxULongLong(maxBytes)), instead);
        return false;
    }
    XmlProblem problem;
    if (!ParseXml(bytes.data(), bytes.size(), maxBytes, visit, problem, maxChildren)) {
        wxLogError(_("'%s' is not a readable XML file: %s at line %ld. %s"), path, problem.what, problem.line,
                   instead);
        return false;
    }
    return true;
}

void AppendEscapedText(std::string& out, const std::string& utf8)
{
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#xD;"; break;
        default: out += c;
        }
    }
}

void AppendEscapedAttribute(std::string& out, const std::string& utf8)
{
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#x9;"; break;
        case '\n': out += "&#xA;"; break;
        case '\r': out += "&#xD;"; break;
        default: out += c;
        }
    }
}

wxXmlNode* TextElement(const wxString& name, const wxString& value)
{
    auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    element->AddChild(new wxXmlNode(wxXML_TEXT_NODE, wxString(), value));
    return element;
}
