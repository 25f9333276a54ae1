/*
 * Implements the fast paths declared with it. ToolAttrReader resumes each search after its last
 * hit, and its number readers try std::from_chars first, passing any text it rejects to strtoll,
 * strtod or tinyxml2's ToInt. KeyText and Fixed3Text format into stack buffers, and KeptValue
 * round-trips a value through both. ToolTextWriter appends markup to the caller's string, keeping
 * a stack of open elements that closes them at the next Open at their depth or above, or at
 * CloseTo. ToolXmlOut sends each attribute to whichever output it holds.
 */
#include "drawtools/ToolXml.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/TextCodec.h"

const char* ToolAttrReader::Find(const char* name) {
    // First pass runs from just after the previous hit to the end. A hit moves m_next past itself,
    // so a name read in written order costs one comparison.
    for (const tinyxml2::XMLAttribute* a = m_next; a; a = a->Next())
        if (std::strcmp(a->Name(), name) == 0) {
            m_next = a->Next();
            return a->Value();
        }
    // The wrap-around stops at m_next, so no attribute is compared twice in one call. A miss
    // leaves m_next unchanged.
    for (const tinyxml2::XMLAttribute* a = m_first; a && a != m_next; a = a->Next())
        if (std::strcmp(a->Name(), name) == 0) {
            m_next = a->Next();
            return a->Value();
        }
    return nullptr;
}

int64_t ToolAttrReader::Key(const char* name) {
    const char* text = Find(name);
    if (!text) return 0;
    const char* end = text + std::strlen(text);
    int64_t v = 0;
    const auto r = std::from_chars(text, end, v);
    // from_chars must consume the whole text. Anything else, such as a leading '+' or trailing
    // characters, goes to strtoll, which reads the longest valid prefix ("12ab" reads 12).
    if (r.ec == std::errc() && r.ptr == end) return v;
    return std::strtoll(text, nullptr, 10);
}

double ToolAttrReader::Number(const char* name) {
    const char* text = Find(name);
    if (!text) return 0;
    const char* end = text + std::strlen(text);
    double v = 0;
    const auto r = std::from_chars(text, end, v);
    if (r.ec != std::errc() || r.ptr != end) v = std::strtod(text, nullptr);
    // "inf", "nan" and an overflow that strtod reports as infinite all read 0.
    return std::isfinite(v) ? v : 0;
}

int ToolAttrReader::Int(const char* name) {
    const char* text = Find(name);
    if (!text) return 0;
    const char* end = text + std::strlen(text);
    int v = 0;
    const auto r = std::from_chars(text, end, v);
    if (r.ec == std::errc() && r.ptr == end) return v;
    // When ToInt fails as well, the result is 0, not a partial value.
    return tinyxml2::XMLUtil::ToInt(text, &v) ? v : 0;
}

std::string ToolAttrReader::Text(const char* name) {
    const char* text = Find(name);
    return text ? std::string(text) : std::string();
}

KeyText::KeyText(int64_t v) {
    // One byte is held back for the terminator. 24 bytes fit the widest int64 text, which is 20
    // characters: a sign and 19 digits.
    const auto r = std::to_chars(m_buf, m_buf + sizeof m_buf - 1, v);
    *r.ptr = '\0';
}

Fixed3Text::Fixed3Text(double v) {
    const auto r = std::to_chars(m_buf, m_buf + sizeof m_buf - 1, v, std::chars_format::fixed, 3);
    // If the fixed text did not fit, snprintf rewrites the buffer with as much as fits, still
    // terminated.
    if (r.ec == std::errc())
        *r.ptr = '\0';
    else
        std::snprintf(m_buf, sizeof m_buf, "%.3f", v);
}

// Example: 1.23456 is written as "1.235" and read back as 1.235, which is exactly what a save and
// load would yield. Applying it to 1.235 again gives 1.235.
double KeptValue(double v) {
    if (!std::isfinite(v)) return 0;
    const Fixed3Text text(v);
    const char* end = text.c_str() + std::strlen(text.c_str());
    double kept = 0;
    const auto r = std::from_chars(text.c_str(), end, kept);
    if (r.ec != std::errc() || r.ptr != end) kept = std::strtod(text.c_str(), nullptr);
    return std::isfinite(kept) ? kept : 0;
}

void ToolTextWriter::Indent(int depth) {
    m_out += '\n';
    m_out.append(size_t(depth) * 4, ' ');
}

void ToolTextWriter::Open(const char* name, int depth) {
    CloseTo(depth);
    // The parent's start tag is still open for attributes. Its first child ends that tag with '>'
    // and marks the parent, so CloseTo later writes an end tag instead of "/>".
    if (!m_open.empty() && !m_open.back().hasChildren) {
        m_open.back().hasChildren = true;
        m_out += '>';
    }
    Indent(depth);
    m_out += '<';
    m_out += name;
    m_open.push_back({name, false});
}

void ToolTextWriter::CloseTo(int depth) {
    // Pops until only `depth` elements remain. For example, Open(name, 1) first closes a sibling
    // at depth 1 along with all of its descendants.
    while (int(m_open.size()) > depth) {
        const OpenElement e = m_open.back();
        m_open.pop_back();
        if (!e.hasChildren) {
            m_out += "/>";
        } else {
            // After the pop, the stack size equals the element's own depth, so its end tag lines
            // up with its start tag.
            Indent(int(m_open.size()));
            m_out += "</";
            m_out += e.name;
            m_out += '>';
        }
        // Closing the root ends the text with a newline.
        if (m_open.empty()) m_out += '\n';
    }
}

void ToolTextWriter::PlainAttr(const char* name, std::string_view ascii) {
    m_out += ' ';
    m_out += name;
    m_out += "=\"";
    m_out += ascii;
    m_out += '"';
}

void ToolTextWriter::Attr(const char* name, std::string_view utf8) {
    // "ab\0c" writes "ab", the same as the tinyxml2 path, which receives a C string.
    utf8 = utf8.substr(0, utf8.find('\0'));  // as the C string it replaces
    m_out += ' ';
    m_out += name;
    m_out += "=\"";
    AppendXmlAttrText(m_out, utf8);
    m_out += '"';
}

void ToolXmlOut::Text(const char* name, const char* utf8) {
    if (m_text)
        m_text->Attr(name, utf8 ? std::string_view(utf8) : std::string_view());
    else if (m_element)
        m_element->SetAttribute(name, utf8 ? utf8 : "");
}

void ToolXmlOut::Int(const char* name, int v) {
    char buf[16];
    // An int's text is at most 11 characters. The view carries the length, so no terminator is
    // written.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    if (m_text)
        m_text->PlainAttr(name, std::string_view(buf, size_t(r.ptr - buf)));
    else if (m_element)
        m_element->SetAttribute(name, v);
}

void ToolXmlOut::Key(const char* name, int64_t v) {
    const KeyText text(v);
    if (m_text)
        m_text->PlainAttr(name, text.c_str());
    else if (m_element)
        m_element->SetAttribute(name, text.c_str());
}

void ToolXmlOut::Fixed3(const char* name, double v) {
    const Fixed3Text text(v);
    if (m_text)
        m_text->PlainAttr(name, text.c_str());
    else if (m_element)
        m_element->SetAttribute(name, text.c_str());
}

ToolXmlOut ToolXmlOut::Child(const char* name) {
    if (m_text) {
        // The child sits one level below this output. Opening it ends this element's start tag and
        // closes any earlier sibling.
        m_text->Open(name, m_depth + 1);
        return ToolXmlOut(m_text, m_depth + 1);
    }
    // With no output, the child is empty too, and writes to it do nothing.
    return ToolXmlOut(m_element ? m_element->InsertNewChildElement(name) : nullptr);
}
