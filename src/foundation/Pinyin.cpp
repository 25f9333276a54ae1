/*
 * Turns a GBK string into candidate strings of capital initials. ASCII digits and capitals are
 * kept, lowercase letters are raised, other single bytes are skipped, and each two-byte character
 * maps to a letter by the code ranges of kPinyinRows, then the level-2 groups, and separately by
 * the polyphonic list. A character with two initials splits every candidate in two, up to
 * kMaxPinyinCandidates. BuildImpl does the walk, while the lookup is passed in. SearchInitials
 * scans the tables for each character, and PinyinInitialTable fills two arrays once, in the same
 * first-match order, so that each lookup is an index.
 */
#include "foundation/Pinyin.h"

#include <algorithm>

namespace {

// "重庆板块" reads its first character as chong only in this board name.
constexpr std::string_view kChongqingBoard = "\xD6\xD8\xC7\xEC\xB0\xE5\xBF\xE9";

// True when the two-byte character occurs in `entry` after its leading letter. Only whole
// characters count: a trail byte and the next lead byte never form a false match.
bool EntryContains(std::string_view entry, unsigned char lead, unsigned char trail) {
    // Steps from index 1 in pairs, so each match lines up with a whole character. An odd last byte
    // is ignored.
    for (size_t i = 1; i + 1 < entry.size(); i += 2) {
        if (static_cast<unsigned char>(entry[i]) == lead &&
            static_cast<unsigned char>(entry[i + 1]) == trail)
            return true;
    }
    return false;
}

// The character's initial by its row or level-2 group, and by the polyphonic list: the
// first entry that holds it counts, 0 where none does.
struct CharInitials {
    char initial = 0;
    char polyphonic = 0;
};

template <typename Entries>
CharInitials SearchInitials(unsigned char lead, unsigned char trail, const Entries& level2Groups,
                            const Entries& polyphonic) {
    CharInitials found;
    // Lead byte high, trail byte low: 0x81 and 0x40 give 0x8140.
    const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
    for (const PinyinRow& row : kPinyinRows) {
        // Both range ends are inclusive, plus one extra code per row.
        if ((code >= row.first && code <= row.last) || code == row.fullWidthCapital) {
            found.initial = row.letter;
            break;
        }
    }
    // Level-2 groups are consulted only where no row matched; the polyphonic list is searched
    // either way.
    if (!found.initial) {
        for (const auto& entry : level2Groups) {
            std::string_view e(entry);
            if (e.size() > 1 && EntryContains(e, lead, trail)) {
                found.initial = e[0];
                break;
            }
        }
    }
    for (const auto& entry : polyphonic) {
        std::string_view e(entry);
        if (e.size() > 1 && EntryContains(e, lead, trail)) {
            found.polyphonic = e[0];
            break;
        }
    }
    return found;
}

// initialsOf(lead, trail) gives a two-byte character's CharInitials.
template <typename InitialsOf>
void BuildImpl(std::string_view gbk, std::vector<std::string>& out, const InitialsOf& initialsOf) {
    out.clear();
    // Anything from the first NUL on is ignored.
    size_t nul = gbk.find('\0');
    if (nul != std::string_view::npos) gbk = gbk.substr(0, nul);
    const bool isChongqingBoard = gbk == kChongqingBoard;

    // Starts as one empty candidate, so the first letters append to it.
    std::vector<std::string> candidates(1);
    auto appendAll = [&](char letter) {
        for (std::string& c : candidates) c.push_back(letter);
    };

    for (size_t i = 0; i < gbk.size(); ++i) {
        auto byte = static_cast<unsigned char>(gbk[i]);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z')) {
            appendAll(static_cast<char>(byte));
            continue;
        }
        if (byte >= 'a' && byte <= 'z') {
            appendAll(static_cast<char>(byte - 'a' + 'A'));
            continue;
        }
        // Other ASCII bytes are skipped, and so is a lead byte that is the last byte of the text.
        if (byte < 0x80 || i + 1 >= gbk.size()) continue;

        auto trail = static_cast<unsigned char>(gbk[i + 1]);
        ++i;  // the trail byte belongs to this character

        const CharInitials found = initialsOf(byte, trail);
        std::string initials;
        if (found.initial) initials.push_back(found.initial);
        if (found.polyphonic) {
            // In that one name, every character on the polyphonic list keeps only its polyphonic
            // initial.
            if (isChongqingBoard) initials.clear();
            initials.push_back(found.polyphonic);
        }

        // A character with no initial adds nothing. Example: candidates {"A","B"} and initials
        // "CZ" give "AC","BC","AZ","BZ", all candidates for the first letter, then all for the
        // second.
        if (initials.size() == 1) {
            appendAll(initials[0]);
        } else if (initials.size() > 1) {
            std::vector<std::string> grown;
            grown.reserve(std::min(candidates.size() * initials.size(), kMaxPinyinCandidates));
            for (char letter : initials) {
                for (const std::string& c : candidates) {
                    // This break leaves only the inner loop. The outer loop meets the cap again at
                    // once, so every combination beyond the cap is dropped.
                    if (grown.size() >= kMaxPinyinCandidates) break;
                    grown.push_back(c + letter);
                }
            }
            candidates.swap(grown);
        }
    }
    // An input with no letters at all leaves one empty string.
    out = std::move(candidates);
}

template <typename Entries>
void BuildImpl(std::string_view gbk, std::vector<std::string>& out, const Entries& level2Groups,
               const Entries& polyphonic) {
    BuildImpl(gbk, out, [&](unsigned char lead, unsigned char trail) {
        return SearchInitials(lead, trail, level2Groups, polyphonic);
    });
}

}  // namespace

void BuildPinyinInitials(std::string_view gbk, std::vector<std::string>& out,
                         std::span<const std::string> level2Groups,
                         std::span<const std::string> polyphonic) {
    BuildImpl(gbk, out, level2Groups, polyphonic);
}

void BuildPinyinInitials(std::string_view gbk, std::vector<std::string>& out) {
    // The built-in tables enter as spans of string_view, and the template takes those as it takes
    // spans of std::string.
    BuildImpl(gbk, out, std::span<const std::string_view>(kPinyinLevel2Groups),
              std::span<const std::string_view>(kPinyinPolyphonic));
}

// Indexes are code minus 0x8000, since BuildImpl looks up only characters whose lead byte is 0x80
// or above; 0x8000 to 0xFFFF fills the 0x8000 entries.
PinyinInitialTable::PinyinInitialTable(std::span<const std::string> level2Groups,
                                       std::span<const std::string> polyphonic)
    : m_initial(0x8000, 0), m_polyphonic(0x8000, 0) {
    // Filled in the order the search takes, each character by the first entry that holds
    // it: the rows, then the level-2 groups, and the polyphonic list on its own.
    auto mark = [](std::vector<char>& table, uint32_t code, char letter) {
        // The first letter written for a code stays, and codes outside the arrays are passed over.
        if (code >= 0x8000 && code <= 0xFFFF && !table[code - 0x8000]) table[code - 0x8000] = letter;
    };
    for (const PinyinRow& row : kPinyinRows) {
        // Counting in uint32_t lets the loop end even where a row's last code is 0xFFFF.
        for (uint32_t code = row.first; code <= row.last; ++code) mark(m_initial, code, row.letter);
        mark(m_initial, row.fullWidthCapital, row.letter);
    }
    auto markEntries = [&mark](std::vector<char>& table, std::span<const std::string> entries) {
        for (const std::string& e : entries)
            for (size_t i = 1; i + 1 < e.size(); i += 2)
                mark(table, uint32_t(uint8_t(e[i])) << 8 | uint8_t(e[i + 1]), e[0]);
    };
    // Marked after the rows, so a code a row covers keeps the row's letter, as in the search.
    markEntries(m_initial, level2Groups);
    markEntries(m_polyphonic, polyphonic);
}

void PinyinInitialTable::Build(std::string_view gbk, std::vector<std::string>& out) const {
    BuildImpl(gbk, out, [this](unsigned char lead, unsigned char trail) {
        // Lead 0x81, trail 0x40 reads entry 0x8140 - 0x8000 = 0x140.
        const size_t at = size_t(lead << 8 | trail) - 0x8000;
        return CharInitials{m_initial[at], m_polyphonic[at]};
    });
}

// Copies of the built-in tables as strings, in the form the span overload and the table
// constructor take.
std::vector<std::string> DefaultPinyinLevel2Groups() {
    return {std::begin(kPinyinLevel2Groups), std::end(kPinyinLevel2Groups)};
}

std::vector<std::string> DefaultPinyinPolyphonic() {
    return {std::begin(kPinyinPolyphonic), std::end(kPinyinPolyphonic)};
}
