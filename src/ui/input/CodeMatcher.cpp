/*
 * Keeps a flat, searchable copy of the security table and matches typed text against each entry's
 * code, space-free name and abbreviations, filling a candidate array sorted by SortArrayCompare.
 * Rebuild copies the table, and SetEntries installs that copy and resets the narrowing state.
 * Match then scans every entry or, when the new text extends the last one, only the indices the
 * last match hit. The remaining helpers read the market number from a key and decide which typed
 * characters and keys may go into a code.
 */
#include "ui/input/CodeMatcher.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "foundation/Format.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"

// Returns -1, 1 or 0: a higher rank sorts first, and the later fields break ties in ascending
// order, so two candidates that differ only in their abbreviation compare equal.
int SortArrayCompare(const CInputResult& a, const CInputResult& b) {
    if (a.rank != b.rank) return a.rank > b.rank ? -1 : 1;
    if (a.weight != b.weight) return a.weight < b.weight ? -1 : 1;
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (int c = a.code.compare(b.code)) return c < 0 ? -1 : 1;
    if (int c = a.name.compare(b.name)) return c < 0 ? -1 : 1;
    if (int c = a.key.compare(b.key)) return c < 0 ? -1 : 1;
    return 0;
}

const char* MarketNameOf(int market) {
    return market == 1 ? "沪" : market == 2 ? "深" : "未知";
}

int MarketOfKey(const std::string& key) {
    // Reads exactly the first four characters as a decimal number: key "0002000001" gives 2, while
    // a short key or any non-digit among the four gives 0.
    if (key.size() < 4) return 0;
    int m = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(key[size_t(i)]);
        if (c < '0' || c > '9') return 0;
        m = m * 10 + (c - '0');
    }
    return m;
}

bool IsNameInputChar(unsigned int ch) {
    return (ch >= 0x3400 && ch <= 0x4DBF) ||    // CJK extension A
           (ch >= 0x4E00 && ch <= 0x9FFF) ||    // CJK unified ideographs
           (ch >= 0xF900 && ch <= 0xFAFF) ||    // CJK compatibility ideographs
           (ch >= 0xFF01 && ch <= 0xFF5E) ||    // full-width forms
           (ch >= 0x20000 && ch <= 0x3134F);    // CJK extensions B to G
}

bool IsCodeInputChar(unsigned int ch) {
    // From 128 up, a code point passes only as a name character; below 128, only ASCII letters,
    // digits, '.' and '/' pass.
    if (ch >= 128) return IsNameInputChar(ch);
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
           ch == '.' || ch == '/';
}

// Digit and letter keys already equal their ASCII characters (letters upper-case), so they pass
// unchanged and this never returns lower case.
char CodeCharOfKey(unsigned int vk) {
    if (vk >= '0' && vk <= '9') return char(vk);
    if (vk >= 'A' && vk <= 'Z') return char(vk);
    if (vk >= 0x60 && vk <= 0x69) return char('0' + (vk - 0x60));  // keypad digits
    switch (vk) {
        case 0x6E:  // keypad decimal point
        case 0xBE:  // the main keyboard's "."
            return '.';
        case 0x6F:  // keypad divide
        case 0xBF:  // the main keyboard's "/"
            return '/';
        default:
            return 0;
    }
}

namespace {

std::string WithoutSpaces(std::string s) {
    // Removes only ASCII spaces from the copy taken by value.
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

bool Contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

}  // namespace

void CCodeMatcher::Rebuild(CDataCenter& dc) {
    std::vector<CSecurity*> all = dc.GetSecurities();  // under the table's read lock
    std::vector<Entry> entries;
    entries.reserve(all.size());
    for (CSecurity* s : all) {
        // Each security's fields are copied under its own recursive lock, so a name that is being
        // written is never read half-done.
        std::lock_guard<std::recursive_mutex> lock(s->GetLock());
        Entry e;
        const CIndSecuCode& code = s->GetCode();
        e.code = code.m_strCode;
        e.name = WithoutSpaces(s->GetName());
        char market[16];
        // The market number is zero-padded to four digits ahead of the code: market 2 and code
        // "000001" give key "0002000001".
        std::snprintf(market, sizeof market, "%04d", code.m_nMarket);
        e.key = market + e.code;
        e.abbreviations = s->GetAbbreviations();
        entries.push_back(std::move(e));
    }
    SetEntries(std::move(entries));
    // Ends as the table size that Refresh compares against.
    m_nSourceCount = all.size();
}

void CCodeMatcher::Refresh(CDataCenter& dc) {
    // Only a change in count triggers a rebuild; a table whose names changed but whose size did
    // not is kept as it is.
    if (dc.GetSecurityCount() != m_nSourceCount) Rebuild(dc);
}

void CCodeMatcher::SetEntries(std::vector<Entry> entries) {
    // A new copy voids the indices kept from the last match, so the next Match scans everything.
    m_entries = std::move(entries);
    m_bLastValid = false;
    m_lastHits.clear();
    m_nSourceCount = m_entries.size();
}

// Returns whether any field of the entry contains the text, even when the array refused the
// candidate, so the entry stays in the narrowed set for longer texts.
bool CCodeMatcher::MatchEntry(size_t index, const std::string& text, bool digitsOnly,
                              CSortArray<CInputResult>& out) const {
    const Entry& e = m_entries[index];
    // For an all-digit text, no abbreviation is attached to a code or name hit.
    const std::string* first = !digitsOnly && !e.abbreviations.empty() ? &e.abbreviations.front() : nullptr;
    bool hit = false;
    // A code or name hit is skipped when the first abbreviation equals the name, since the loop
    // below then adds it, and also when the name is empty and there is no abbreviation.
    if ((Contains(e.code, text) || Contains(e.name, text)) && !(first ? *first == e.name : e.name.empty())) {
        hit = true;
        CInputResult r;
        r.kind = 3;
        r.key = e.key;
        r.code = e.code;
        r.name = e.name;
        if (first) r.abbreviation = *first;
        // Once the code or name candidate is in, the abbreviations are not checked.
        if (out.Insert(r) >= 0) return true;
    }
    for (const std::string& a : e.abbreviations) {
        if (!Contains(a, text)) continue;
        hit = true;
        CInputResult r;
        r.kind = 3;
        r.key = e.key;
        r.code = e.code;
        r.name = e.name;
        r.abbreviation = a;
        out.Insert(r);  // a second abbreviation of the same security is refused
    }
    return hit;
}

void CCodeMatcher::Match(const std::string& text, CSortArray<CInputResult>& out) {
    out.clear();
    out.SetAscending(true);
    // An empty text also counts as all digits.
    bool digitsOnly = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Whatever contains the longer text contains the shorter one: only the previous
    // matches can match again.
    bool narrow = m_bLastValid && !m_strLastText.empty() && text.size() > m_strLastText.size() &&
                  text.compare(0, m_strLastText.size(), m_strLastText) == 0;
    // After "60" matched entries 3 and 9, "600" checks only those two; a shorter or different
    // text, or an empty last text, scans everything.
    std::vector<uint32_t> hits;
    if (narrow) {
        m_nLastScanned = m_lastHits.size();
        for (uint32_t i : m_lastHits)
            if (MatchEntry(i, text, digitsOnly, out)) hits.push_back(i);
    } else {
        m_nLastScanned = m_entries.size();
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (MatchEntry(i, text, digitsOnly, out)) hits.push_back(uint32_t(i));
    }
    m_lastHits = std::move(hits);
    m_strLastText = text;
    m_bLastValid = true;
    // A chart's period shortcut spelled out ("92") comes first: Enter then switches the
    // period of the active chart instead of opening a security.
    if (const TypedPeriodCode* shortcut = FindTypedPeriodCode(text)) {
        CInputResult r;
        r.kind = kPeriodShortcutKind;
        r.key = text;
        r.code = text;
        r.name = TypedPeriodCodeName(*shortcut);
        out.Insert(r);
    }
}
