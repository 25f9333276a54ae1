#pragma once
// UTF-8 <-> GBK ("ANSI", code page 936) conversion. Text inside the program is UTF-8;
// GBK appears only at the boundaries that are GBK by definition (wire strings, code.dat,
// cq.dat, XML files declared gb2312, pinyin look-ups).
//
// Both conversions stop at the first NUL of the input, like the C strings they replace.
// They never fail: a byte sequence that is not valid in the source encoding becomes one
// replacement mark (U+FFFD in UTF-8 output, '?' in GBK output) and conversion goes on;
// a valid character that GBK cannot hold becomes '?'.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view gbk);
// AnsiToUtf8 of each text, in one conversion: a list of many short texts (the names of a
// security list) costs one pass, not one per text.
std::vector<std::string> AnsiToUtf8Each(const std::vector<std::string_view>& gbk);

// For the text of an XML document stored as GBK: a character GBK lacks is written as a
// character reference ("&#x1F600;"), which any XML reader turns back into the character.
std::string Utf8ToAnsiXml(std::string_view utf8);

// An attribute value of such a document, appended to `out` ready to print between quotes:
// the markup characters as entities; line breaks, carriage returns and tabs as character
// references (a conforming reader turns raw ones into spaces, so a two-line note would come
// back as one line); everything else in GBK as Utf8ToAnsiXml writes it.
void AppendXmlAttrText(std::string& out, std::string_view utf8);

// Appends one code point as UTF-8 (the caller passes a valid one: no surrogate, at most
// U+10FFFF).
void AppendUtf8(std::string& out, uint32_t codePoint);
// The number of code points of well-formed UTF-8 text.
size_t Utf8CodePoints(std::string_view text);

// True when the text is well-formed UTF-8 (no NUL check).
bool IsValidUtf8(std::string_view text);
// Length of the text's longest well-formed UTF-8 prefix: the byte where it stops being UTF-8.
size_t ValidUtf8Prefix(std::string_view text);

// The attribute's value (UTF-8 in the parsed document) converted to GBK; empty when the
// element or attribute is missing.
std::string GetXmlAttrAnsi(const tinyxml2::XMLElement* element, const char* name);
