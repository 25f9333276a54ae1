/*
 * Reads and edits single values in INI-style text without building a structure from it. Lines
 * splits the text, keeping each line's offsets and its own ending. Each line is then read as a
 * section header, a key=value line or neither, with names compared case-insensitively.
 * WithIniValue returns a copy in which only one line changes or one setting is added, with all
 * other bytes kept as they were.
 */
#include "foundation/IniText.h"

#include <strings.h>

#include <vector>

namespace {

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    // The sizes are compared first, so strncasecmp with that length never reads past either view,
    // and neither needs a zero byte at its end.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// One line of the text without its end, and where it starts.
struct Line {
    std::string_view text;
    size_t start = 0, end = 0;  // end: past the line's end-of-line
};

std::vector<Line> Lines(std::string_view text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t eol = text.find('\n', at);
        const size_t end = eol == std::string_view::npos ? text.size() : eol + 1;
        std::string_view body = text.substr(at, (eol == std::string_view::npos ? text.size() : eol) - at);
        // A CRLF line loses its '\r' here, while start and end still cover it, so values never
        // carry it.
        if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
        lines.push_back({body, at, end});
        at = end;
    }
    return lines;
}

// The section a line opens ("[SOFT]" gives "SOFT"), or none.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    // Only the opening '[' is required: "[SOFT" also names SOFT, and "[]" names the empty section.
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    const size_t close = line.find(']');
    return Trim(line.substr(1, (close == std::string_view::npos ? line.size() : close) - 1));
}

// Whether the line sets `key`; its value then.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view key) {
    // The first '=' splits, so a value may hold more: " Host = a=b" sets Host to "a=b".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || !SameName(Trim(line.substr(0, equals)), key)) return std::nullopt;
    return Trim(line.substr(equals + 1));
}

}  // namespace

std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key) {
    bool inSection = false;
    // Lines before any header belong to no section and never match; a repeated section is searched
    // again.
    for (const Line& line : Lines(text)) {
        if (const auto opened = SectionOf(line.text)) {
            inSection = SameName(*opened, section);
            continue;
        }
        if (!inSection) continue;
        if (const auto value = ValueOf(line.text, key)) return std::string(*value);
    }
    return std::nullopt;
}

std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
    const std::vector<Line> lines = Lines(text);
    const size_t firstEnd = text.find('\n');
    // New lines use "\n" when the first line ends that way, and "\r\n" when it ends in CRLF or the
    // text has no line end at all.
    const std::string eol = firstEnd != std::string_view::npos && (firstEnd == 0 || text[firstEnd - 1] != '\r') ? "\n" : "\r\n";
    const std::string setting = std::string(key) + "=" + std::string(value);
    bool inSection = false;
    size_t sectionEnd = std::string_view::npos;  // past the last line of the section
    for (const Line& line : lines) {
        if (const auto opened = SectionOf(line.text)) {
            // Only the first section of that name is searched; the next header ends it.
            if (inSection) break;
            inSection = SameName(*opened, section);
            // With no settings in the section, a new one goes right after its header.
            if (inSection) sectionEnd = line.end;
            continue;
        }
        if (!inSection) continue;
        if (ValueOf(line.text, key)) {
            const std::string_view ending = text.substr(line.start + line.text.size(), line.end - line.start - line.text.size());
            // (the line's own end, or none on a last line without one)
            return std::string(text.substr(0, line.start)) + setting + std::string(ending) +
                   std::string(text.substr(line.end));
        }
        // Blank lines do not move the insertion point, so a new setting follows the last non-blank
        // line.
        if (!Trim(line.text).empty()) sectionEnd = line.end;
    }
    std::string out(text);
    if (sectionEnd != std::string_view::npos) {
        std::string head(text.substr(0, sectionEnd));
        // A last line without an end gets one before the new setting.
        if (!head.empty() && head.back() != '\n') head += eol;
        return head + setting + eol + std::string(text.substr(sectionEnd));
    }
    if (!out.empty() && out.back() != '\n') out += eol;
    return out + "[" + std::string(section) + "]" + eol + setting + eol;
}
