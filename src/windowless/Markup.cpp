/*
 * Parses an XML-like layout text in place into a flat array of elements and gives read access
 * through lightweight node handles. CMarkup copies the text into one malloc'd buffer. The
 * recursive Parse then writes terminators into that buffer, so element names, decoded content, and
 * attribute names and values become C strings inside it. Each element records offsets and the
 * indices of its parent, first child and next sibling. A CMarkupNode is an owner pointer plus an
 * element index; it reads those offsets and maps its attributes lazily on first use. Strings a
 * node returns from the document point into the owner's buffer, so they last only until the next
 * Load, LoadFromMem or Release.
 */
#include "windowless/Markup.h"

#include <cstdlib>
#include <cstring>

#include "foundation/TextCodec.h"

namespace WinlessUI {
namespace {

// Inputs to LoadFromMem longer than this many bytes (0x400000, that is 4 MiB) are refused before
// any decoding.
constexpr std::size_t kMaxFile = 0x400000;
// Nesting deeper than this is no skin layout; refusing it keeps the recursion bounded.
constexpr int kMaxDepth = 200;

// Converts chars UTF-16 code units to UTF-8, reading each unit from two bytes in the given order.
// A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600. Any unpaired surrogate becomes U+FFFD, and a zero unit ends the text
// early.
std::string Utf16ToUtf8(const unsigned char* p, std::size_t chars, bool bigEndian) {
    std::string out;
    for (std::size_t i = 0; i < chars; ++i) {
        unsigned u = bigEndian ? (p[2 * i] << 8) | p[2 * i + 1] : p[2 * i] | (p[2 * i + 1] << 8);
        // The i + 1 < chars test keeps the read of the second unit inside the buffer; a high
        // surrogate in the last unit falls through to the replacement below.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < chars) {
            unsigned v = bigEndian ? (p[2 * i + 2] << 8) | p[2 * i + 3] : p[2 * i + 2] | (p[2 * i + 3] << 8);
            if (v >= 0xDC00 && v < 0xE000) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u == 0) break;
        AppendUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
    }
    return out;
}

}  // namespace

// ---------------- CMarkupNode ----------------

CMarkupNode CMarkupNode::GetSibling() {
    // Index 0 is the placeholder element, so an iNext, iChild or iParent of 0 means none and
    // yields an empty node whose owner is null.
    if (m_pOwner == nullptr) return CMarkupNode();
    unsigned long pos = m_pOwner->m_pElements[m_iPos].iNext;
    if (pos == 0) return CMarkupNode();
    return CMarkupNode(m_pOwner, int(pos));
}
bool CMarkupNode::HasSiblings() const {
    return m_pOwner != nullptr && m_pOwner->m_pElements[m_iPos].iNext > 0;
}
CMarkupNode CMarkupNode::GetChild() {
    if (m_pOwner == nullptr) return CMarkupNode();
    unsigned long pos = m_pOwner->m_pElements[m_iPos].iChild;
    if (pos == 0) return CMarkupNode();
    return CMarkupNode(m_pOwner, int(pos));
}
// Walks the sibling chain from the first child and returns the first child whose terminated name
// equals name exactly, case included; no match gives an empty node.
CMarkupNode CMarkupNode::GetChild(const char* name) {
    if (m_pOwner == nullptr) return CMarkupNode();
    unsigned long pos = m_pOwner->m_pElements[m_iPos].iChild;
    while (pos != 0) {
        if (strcmp(m_pOwner->m_pstrXML + m_pOwner->m_pElements[pos].iStart, name) == 0)
            return CMarkupNode(m_pOwner, int(pos));
        pos = m_pOwner->m_pElements[pos].iNext;
    }
    return CMarkupNode();
}
CMarkupNode CMarkupNode::GetParent() {
    if (m_pOwner == nullptr) return CMarkupNode();
    unsigned long pos = m_pOwner->m_pElements[m_iPos].iParent;
    if (pos == 0) return CMarkupNode();
    return CMarkupNode(m_pOwner, int(pos));
}
bool CMarkupNode::HasChildren() const {
    return m_pOwner != nullptr && m_pOwner->m_pElements[m_iPos].iChild != 0;
}
const char* CMarkupNode::GetName() const {
    if (m_pOwner == nullptr) return nullptr;
    return m_pOwner->m_pstrXML + m_pOwner->m_pElements[m_iPos].iStart;
}
// The text at iData was entity-decoded and terminated by the parser. For a self-closing element
// iData is where the '/' was overwritten with a terminator, so the value is empty.
const char* CMarkupNode::GetValue() const {
    if (m_pOwner == nullptr) return nullptr;
    return m_pOwner->m_pstrXML + m_pOwner->m_pElements[m_iPos].iData;
}

// Records the offsets of each attribute name and value, relying on the layout ParseAttributes left
// behind: name, terminator, blanks standing for whitespace and the former '=', the opening quote,
// the decoded value and its terminator. At most MAX_XML_ATTRIBUTES are recorded; any beyond that
// cannot be reached through this node.
void CMarkupNode::MapAttributes() {
    m_nAttributes = 0;
    const char* xml = m_pOwner->m_pstrXML;
    const char* p = xml + m_pOwner->m_pElements[m_iPos].iStart;
    // The attributes lie between the element's name and its content; parsing terminated
    // the name and each attribute name and value in place (the "=" became a blank).
    const char* end = xml + m_pOwner->m_pElements[m_iPos].iData;
    // Steps past the element name and the terminator written after it; for an element without
    // attributes this lands at or beyond end and the loop does not run.
    p += strlen(p) + 1;
    while (p < end && m_nAttributes < MAX_XML_ATTRIBUTES) {
        CMarkup::SkipWhitespace(p);
        if (p >= end || *p == '\0' || *p == '>' || *p == '/') break;
        const char* name = p;
        p += strlen(p) + 1;  // skips the name and the blank that was "="
        if (p >= end) break;
        CMarkup::SkipWhitespace(p);
        if (p >= end || *p != '"') break;
        ++p;
        m_aAttributes[m_nAttributes].iName = (unsigned long)(name - xml);
        m_aAttributes[m_nAttributes].iValue = (unsigned long)(p - xml);
        ++m_nAttributes;
        // Skips the value and its terminator; blanks that ParseData left after a shortened value
        // are skipped at the top of the next round.
        p += strlen(p) + 1;
    }
}
bool CMarkupNode::HasAttributes() {
    return GetAttributeCount() > 0;
}
// A negative m_nAttributes means the attributes were not mapped yet, so mapping happens once per
// node handle, on the first attribute query.
int CMarkupNode::GetAttributeCount() {
    if (m_pOwner == nullptr) return 0;
    if (m_nAttributes < 0) MapAttributes();
    return m_nAttributes;
}
// A null owner gives nullptr, but an index out of range gives an empty string, so callers have to
// tell the two apart.
const char* CMarkupNode::GetAttributeName(int index) {
    if (m_pOwner == nullptr) return nullptr;
    if (m_nAttributes < 0) MapAttributes();
    if (index < 0 || index >= m_nAttributes) return "";
    return m_pOwner->m_pstrXML + m_aAttributes[index].iName;
}
const char* CMarkupNode::GetAttributeValue(int index) {
    if (m_pOwner == nullptr) return nullptr;
    if (m_nAttributes < 0) MapAttributes();
    if (index < 0 || index >= m_nAttributes) return "";
    return m_pOwner->m_pstrXML + m_aAttributes[index].iValue;
}
// Linear search by exact name: the first attribute with that name wins. A missing one yields an
// empty string, which cannot be told apart from an attribute whose value is empty.
const char* CMarkupNode::GetAttributeValue(const char* name) {
    if (m_pOwner == nullptr) return nullptr;
    if (m_nAttributes < 0) MapAttributes();
    for (int i = 0; i < m_nAttributes; i++)
        if (strcmp(m_pOwner->m_pstrXML + m_aAttributes[i].iName, name) == 0)
            return m_pOwner->m_pstrXML + m_aAttributes[i].iValue;
    return "";
}
// Copies at most size - 1 characters and always terminates, so a long value is cut: with size 4,
// "hello" arrives as "hel". A size of 0 is refused before the buffer is touched.
bool CMarkupNode::GetAttributeValue(int index, char* value, std::size_t size) {
    if (m_pOwner == nullptr || size == 0) return false;
    if (m_nAttributes < 0) MapAttributes();
    if (index < 0 || index >= m_nAttributes) return false;
    strncpy(value, m_pOwner->m_pstrXML + m_aAttributes[index].iValue, size);
    value[size - 1] = '\0';
    return true;
}
bool CMarkupNode::GetAttributeValue(const char* name, char* value, std::size_t size) {
    if (m_pOwner == nullptr || size == 0) return false;
    if (m_nAttributes < 0) MapAttributes();
    for (int i = 0; i < m_nAttributes; i++) {
        if (strcmp(m_pOwner->m_pstrXML + m_aAttributes[i].iName, name) == 0) {
            strncpy(value, m_pOwner->m_pstrXML + m_aAttributes[i].iValue, size);
            value[size - 1] = '\0';
            return true;
        }
    }
    return false;
}
bool CMarkupNode::HasAttribute(const char* name) {
    if (m_pOwner == nullptr) return false;
    if (m_nAttributes < 0) MapAttributes();
    for (int i = 0; i < m_nAttributes; i++)
        if (strcmp(m_pOwner->m_pstrXML + m_aAttributes[i].iName, name) == 0) return true;
    return false;
}

// ---------------- CMarkup ----------------

CMarkup::CMarkup(const char* xml) {
    if (xml) Load(xml);
}
CMarkup::~CMarkup() {
    Release();
}
// Frees both buffers and resets the counts; the error message and excerpt are kept, so after a
// failed load they still describe the failure.
void CMarkup::Release() {
    free(m_pstrXML);
    free(m_pElements);
    m_pstrXML = nullptr;
    m_pElements = nullptr;
    m_nElements = 0;
    m_nReservedElements = 0;
}
// A load always discards the previous document first, so node handles and strings from it are
// invalid even when this load fails.
bool CMarkup::Load(const char* xml) {
    Release();
    if (xml == nullptr) return Failed("Error parsing element name");
    std::size_t len = strlen(xml);
    // The parser writes into its text, so it works on a private malloc'd copy, which ParseText
    // takes over.
    return ParseText(strndup(xml, len));
}
// Owns text from here on: a null copy reports running out of memory, and a failed parse frees it
// together with the partial element array.
bool CMarkup::ParseText(char* text) {
    m_pstrXML = text;
    if (m_pstrXML == nullptr) return Failed("Out of memory");
    bool ok = Parse();
    if (!ok) Release();
    return ok;
}
// Turns the bytes into UTF-8 text according to encoding, then parses a copy. For
// XMLFILE_ENCODING_UNICODE a byte order mark is required: FF FE reads little-endian and FE FF
// big-endian. The unit count is (length - 2) / 2, so a dangling odd byte is dropped. Any other
// encoding value takes the bytes as they are.
bool CMarkup::LoadFromMem(const unsigned char* bytes, std::size_t length, int encoding) {
    Release();
    if (length > kMaxFile) return Failed("File too large");
    // A null buffer is treated as empty, so it decodes to an empty text and is never read.
    if (bytes == nullptr) length = 0;
    std::string text;
    if (encoding == XMLFILE_ENCODING_UTF8) {
        // Layout files are UTF-8, which is also the program's own text: only the mark goes.
        if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) bytes += 3, length -= 3;
        text.assign(reinterpret_cast<const char*>(bytes), length);
    } else if (encoding == XMLFILE_ENCODING_UNICODE) {
        if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
            text = Utf16ToUtf8(bytes + 2, length / 2 - 1, false);
        else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
            text = Utf16ToUtf8(bytes + 2, length / 2 - 1, true);
        else
            return Failed("Missing byte order mark");
    } else {
        text.assign(reinterpret_cast<const char*>(bytes), length);
    }
    // strlen stops at the first zero byte, so the parsed text ends there even when the input goes
    // on.
    return ParseText(strndup(text.c_str(), strlen(text.c_str())));
}

// Element 1 is the first top-level element; any further top-level elements hang off its iNext
// chain.
CMarkupNode CMarkup::GetRoot() {
    if (m_nElements < 2) return CMarkupNode();  // element 0 is only the placeholder
    return CMarkupNode(this, 1);
}

// Reserves element 0 as the placeholder that lets index 0 mean none, clears the error buffers, and
// parses the whole text at depth 0 with no parent.
bool CMarkup::Parse() {
    ReserveElement();  // element 0: placeholder
    m_szErrorMsg[0] = '\0';
    m_szErrorXML[0] = '\0';
    char* txt = m_pstrXML;
    return Parse(txt, 0, 0);
}

// Hands out the next element slot. When the array is full it grows by half its size plus 500
// slots: 0, 500, 1250, 2375 and so on. A failed realloc keeps the old block and returns nullptr.
// Because the block can move, callers hold elements by index across any later reservation, not by
// pointer.
CMarkup::XMLELEMENT* CMarkup::ReserveElement() {
    if (m_nElements == 0) m_nReservedElements = 0;
    if (m_nElements >= m_nReservedElements) {
        unsigned long grown = m_nReservedElements + m_nReservedElements / 2 + 500;
        auto* block = static_cast<XMLELEMENT*>(realloc(m_pElements, grown * sizeof(XMLELEMENT)));
        if (block == nullptr) return nullptr;
        m_pElements = block;
        m_nReservedElements = grown;
    }
    return &m_pElements[m_nElements++];
}

// Skips control characters and spaces (values 1 to 32). It stops at the terminator and at bytes of
// 0x80 and above whether char is signed or not, so UTF-8 text is never skipped.
void CMarkup::SkipWhitespace(char*& p) {
    while (*p > '\0' && *p <= ' ') ++p;
}
void CMarkup::SkipWhitespace(const char*& p) {
    while (*p > '\0' && *p <= ' ') ++p;
}
// Accepts ASCII letters, digits, '_' and ':'; any other character, a hyphen or a dot included,
// ends a name.
void CMarkup::SkipIdentifier(char*& p) {
    while (*p != '\0' && (*p == '_' || *p == ':' || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') ||
                          (*p >= '0' && *p <= '9')))
        ++p;
}

// Parses the sibling elements under parent, advancing txt past each one. It returns true at an end
// tag "</", leaving txt on it for the caller to match, or at the end of the text when depth is 0
// or 1. Depth 0 is the top level, and each nested call adds one.
bool CMarkup::Parse(char*& txt, unsigned long parent, int depth) {
    if (depth > kMaxDepth) return Failed("Nesting too deep", txt);
    unsigned long prev = 0;
    for (;;) {
        SkipWhitespace(txt);
        if (*txt == '\0') {
            // The end of the text: fine at the top level and directly inside the root.
            if (depth <= 1) return true;
            return Failed("Expected start tag", txt);
        }
        if (*txt != '<') return Failed("Expected start tag", txt);
        // This is the caller's end tag, which the caller checks because it knows the name.
        if (txt[1] == '/') return true;
        *txt++ = '\0';
        // The '<' was overwritten with a terminator, which also ends any text before it. A comment
        // is skipped up to "->" and a '?' declaration up to "?>"; if the closing pair is missing,
        // the skip runs to the end of the text.
        if (*txt == '!' || *txt == '?') {
            char end = *txt == '!' ? '-' : '?';
            while (*txt != '\0' && !(txt[0] == end && txt[1] == '>')) ++txt;
            if (*txt != '\0') txt += 2;
            continue;
        }
        SkipWhitespace(txt);
        XMLELEMENT* el = ReserveElement();
        if (el == nullptr) return Failed("Out of memory", txt);
        unsigned long pos = (unsigned long)(el - m_pElements);
        el->iStart = (unsigned long)(txt - m_pstrXML);
        el->iParent = parent;
        el->iNext = el->iChild = 0;
        el->iData = 0;
        // Links by index, since nested calls may move the array. The first element under a parent
        // becomes its iChild, and each later one the previous sibling's iNext. Top-level elements
        // after the first are reached only through element 1's iNext, because the placeholder gets
        // no child link.
        if (prev != 0)
            m_pElements[prev].iNext = pos;
        else if (parent > 0)
            m_pElements[parent].iChild = pos;
        prev = pos;
        const char* name = txt;
        SkipIdentifier(txt);
        // nameEnd is terminated only once the element is finished. It may be the very '>' or '/'
        // the checks below still need to see, and the end-tag match uses the name's length, not a
        // terminator.
        char* nameEnd = txt;
        // An empty name, or one that runs to the end of the text, is an error.
        if (*txt == '\0' || nameEnd == name) return Failed("Error parsing element name", txt);
        if (!ParseAttributes(txt)) return false;
        SkipWhitespace(txt);
        // Self-closing form: iData points at the '/', which becomes a terminator, so the element's
        // value is empty.
        if (txt[0] == '/' && txt[1] == '>') {
            m_pElements[pos].iData = (unsigned long)(txt - m_pstrXML);
            *txt = '\0';
            txt += 2;
        } else {
            if (*txt != '>') return Failed("Expected start-tag closing", txt);
            // Content starts right after '>' and is decoded in place up to the next '<'; dest ends
            // where the decoded text stops.
            m_pElements[pos].iData = (unsigned long)(++txt - m_pstrXML);
            char* dest = txt;
            if (!ParseData(txt, dest, '<')) return false;
            char* dataEnd = dest;
            // Only text before the first child is kept as content. The nested call reads children
            // until an end tag, and any text after a child makes it fail with "Expected start
            // tag".
            if (*txt == '<' && txt[1] != '/') {
                if (!Parse(txt, pos, depth + 1)) return false;
            }
            // The text ended after the content or children. At depth 0 the element's missing end
            // tag is tolerated: "<a><b/>" parses with a as root and b as its child.
            if (*txt == '\0') {
                if (depth > 0) return Failed("Expected end-tag start", txt);
                // The root's end tag is missing: tolerated.
                *dataEnd = '\0';
                *nameEnd = '\0';
                return true;
            }
            if (txt[0] != '<' || txt[1] != '/') return Failed("Expected end-tag start", txt);
            *dataEnd = '\0';
            txt += 2;
            // The end tag must repeat the name and may have blanks before '>'. For a name "a",
            // "</a >" passes, while "</ab>" matches the prefix but then fails on the 'b'.
            std::size_t nameLen = std::size_t(nameEnd - name);
            if (strncmp(txt, name, nameLen) != 0) return Failed("Unmatched closing tag", txt);
            txt += nameLen;
            SkipWhitespace(txt);
            if (*txt != '>') return Failed("Unmatched closing tag", txt);
            ++txt;
        }
        *nameEnd = '\0';
    }
}

// Copies characters from txt to dest until cEnd or the terminator, decoding &amp;, &lt;, &gt;,
// &quot; and &apos; on the way; any other '&' is copied unchanged. dest never passes txt, so
// decoding can run within the same buffer.
bool CMarkup::ParseData(char*& txt, char*& dest, char cEnd) {
    while (*txt != '\0' && *txt != cEnd) {
        if (*txt == '&') {
            static const struct {
                const char* entity;
                char ch;
            } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool decoded = false;
            for (const auto& e : kEntities) {
                std::size_t n = strlen(e.entity);
                if (strncmp(txt, e.entity, n) == 0) {
                    *dest++ = e.ch;
                    txt += n;
                    decoded = true;
                    break;
                }
            }
            if (decoded) continue;
        }
        *dest++ = *txt++;
    }
    // Only an attribute value must end with its quote; element content may run to the end of the
    // text.
    if (*txt == '\0' && cEnd == '"') return Failed("Error while parsing attribute string", txt);
    // For example, "a&amp;b" is 7 characters but decodes to 3, so the 4 characters between dest
    // and txt become blanks, which SkipWhitespace later steps over.
    if (dest != txt) {
        // Blank out what the decoding freed, up to the end character.
        char* p = dest;
        while (p < txt) *p++ = ' ';
    }
    return true;
}

// Parses name="value" pairs after an element name and rewrites them into terminated strings in
// place; values must be in double quotes. Unless the character after the element name is '>' or
// '/', it is overwritten with a terminator, which ends the name when attributes follow.
bool CMarkup::ParseAttributes(char*& txt) {
    if (*txt == '>' || *txt == '/') return true;
    *txt++ = '\0';
    SkipWhitespace(txt);
    while (*txt != '\0' && *txt != '>' && *txt != '/') {
        char* nameStart = txt;
        SkipIdentifier(txt);
        char* nameEnd = txt;
        if (nameEnd == nameStart) return Failed("Error while parsing attributes", txt);
        SkipWhitespace(txt);
        if (*txt != '=') return Failed("Error while parsing attributes", txt);
        *txt++ = ' ';
        *nameEnd = '\0';
        SkipWhitespace(txt);
        if (*txt != '"') return Failed("Expected attribute value", txt);
        ++txt;
        char* dest = txt;
        if (!ParseData(txt, dest, '"')) return false;
        if (*txt == '\0') return Failed("Error while parsing attribute string", txt);
        *dest = '\0';
        // When the value kept its length, the closing quote is itself the terminator just written;
        // when the value shrank, the quote becomes a blank. Either way MapAttributes finds the
        // next name after skipping blanks.
        if (dest != txt) *txt = ' ';
        else *txt = '\0';
        txt++;
        SkipWhitespace(txt);
    }
    return true;
}

// Records the message and as much of the text at location as fits, then returns false so callers
// can return its result directly. The excerpt ends at the first terminator, which may be one the
// parser wrote.
bool CMarkup::Failed(const char* error, const char* location) {
    strncpy(m_szErrorMsg, error, sizeof(m_szErrorMsg) - 1);
    m_szErrorMsg[sizeof(m_szErrorMsg) - 1] = '\0';
    if (location) {
        strncpy(m_szErrorXML, location, sizeof(m_szErrorXML) - 1);
        m_szErrorXML[sizeof(m_szErrorXML) - 1] = '\0';
    } else {
        m_szErrorXML[0] = '\0';
    }
    return false;
}

}  // namespace WinlessUI
