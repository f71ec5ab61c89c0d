#pragma once
// The one XML reader of the program (expat, bounded) and the escaping its writers share.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <wx/string.h>

class wxXmlNode;

/// An element as the readers see it; every text is UTF-8.
struct XmlElement
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;  // the first text or CDATA child, verbatim; empty when none
    std::vector<XmlElement> children;

    /// The attribute's value; null when it is absent.
    const std::string* Attribute(const char* attributeName) const;
};

/// None of the files is more than four levels deep (catalogue: root, Language,
/// ErrorsMsgs, message); 16 leaves room for hand-written files and still stops
/// a hostile nesting long before it costs stack or memory.
constexpr int kXmlMaxDepth = 16;

/// Why a document was not read: expat's message (or ours) and the line.
struct XmlProblem
{
    wxString what;
    long line = 0;
};

/// Called with each child element of the root, whole, in document order. The
/// readers never look at the root itself, only at its children and below.
using XmlChildVisitor = std::function<void(const XmlElement& child)>;

/// Parses a whole document in memory, in time linear in its size. False when
/// it is not well-formed, nests deeper than kXmlMaxDepth, expands entities far
/// beyond its own size, is longer than maxBytes or has more than maxChildren
/// children under the root; visit may have seen some children by then, so
/// readers keep what they saw only on success.
bool ParseXml(const char* data, size_t size, size_t maxBytes, const XmlChildVisitor& visit, XmlProblem& problem,
              size_t maxChildren = SIZE_MAX);

/// The root element's start tag: where it lies in the bytes given (a byte-order
/// mark counted) and its attributes as expat decoded them.
struct XmlRootStart
{
    bool found = false;
    size_t begin = 0, length = 0;  // '<' and the tag's length in bytes
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string encoding;  // as the declaration names it; empty when it names none
};

/// Parses data up to the root's start tag. With complete false, data is only
/// the head of a document: no root yet is no problem (read more). False when
/// the bytes so far are not well-formed (a repeated attribute among them).
bool FindXmlRoot(const char* data, size_t size, bool complete, XmlRootStart& root, XmlProblem& problem);

class wxFile;

/// Reads an open file to its end, but never more than maxBytes + 1 bytes, so
/// the caller can tell a file past its limit; the size on disk is only a hint
/// (a growing file, a device). False on a read error, which wx has logged.
bool ReadUpTo(wxFile& in, size_t maxBytes, std::string& bytes);

/// Reads and parses a file of at most maxBytes. On any failure the error log
/// names the file, what was wrong (with the line) and `instead`, the reader's
/// words for what the program does without it; the result is then false.
bool LoadXmlFile(const wxString& path, size_t maxBytes, const wxString& instead, const XmlChildVisitor& visit,
                 size_t maxChildren = SIZE_MAX);

/// The element's text as the program's string.
inline wxString ElementText(const XmlElement& element)
{
    return wxString::FromUTF8(element.text.data(), element.text.size());
}

/// Calls visit for each child element of parent, in document order.
template <typename Visit>
void ForEachChildElement(const XmlElement& parent, Visit visit)
{
    for (const XmlElement& child : parent.children)
        visit(child);
}

/// True for a code point XML 1.0 can carry in a document.
inline bool IsXmlChar(wxUint32 v)
{
    return v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
           (v >= 0x10000 && v <= 0x10FFFF);
}

/// Appends text content escaped as wxXmlDocument writes it: & < > and CR.
void AppendEscapedText(std::string& out, const std::string& utf8);

/// Appends an attribute value escaped as wxXmlDocument writes it: & < > ", tab, LF and CR.
void AppendEscapedAttribute(std::string& out, const std::string& utf8);

/// A new wx element holding one text child, so an empty value still gets both tags.
wxXmlNode* TextElement(const wxString& name, const wxString& value);
