/*
 * Writes short figure texts one character at a time from a fixed set of characters, each at the
 * width measured for it. SplitCharacters turns a UTF-8 text into places in kFigureCharacters, and
 * Write sums their widths to start the run by alignment, then draws each character at its advance.
 * FiguresWriteByCharacter tests whether that matches drawing the whole text. FigureWriting caches
 * that answer and the widths until the font or pixel ratio changes.
 */
#include "chart/TipFigureText.h"

#include "chart/PicTipOverlay.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

namespace chart {

namespace {

// A figure is short: a longer text is written at once.
constexpr size_t kMostCharacters = 24;
constexpr size_t kCharacters = std::size(kFigureCharacters);

const std::string& Character(size_t i) {
    // Built on the first call; every later call returns a reference into the same vector.
    static const std::vector<std::string> texts(std::begin(kFigureCharacters), std::end(kFigureCharacters));
    return texts[i];
}

// The place in kFigureCharacters of each character of text; false for a longer text or
// another character.
bool SplitCharacters(const std::string& text, uint8_t (&places)[kMostCharacters], size_t& count) {
    count = 0;
    for (size_t i = 0; i < text.size();) {
        // The 25th character fails before it is read, so places never overflows.
        if (count == kMostCharacters) return false;
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The length comes from the UTF-8 lead byte: an ASCII figure takes 1 byte and 万 or a
        // weekday character takes 3. A sequence cut short at the end of the text fails the split.
        const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + len > text.size()) return false;
        const std::string_view c = std::string_view(text).substr(i, len);
        size_t k = 0;
        while (k < kCharacters && c != kFigureCharacters[k]) ++k;
        if (k == kCharacters) return false;
        places[count++] = uint8_t(k);
        i += len;
    }
    return true;
}

// The characters at places, each as wide as widths says of its place.
bool Write(CDC& dc, const uint8_t* places, size_t count, const int* widths, const CRect& rc, UINT align) {
    int total = 0;
    for (size_t k = 0; k < count; ++k) total += widths[places[k]];
    // each character clipped where the text would be: the rectangle's right edge
    int x = align == DT_RIGHT ? rc.right - total : rc.left + (rc.Width() - total) / 2;
    for (size_t k = 0; k < count; ++k) {
        // Each character's cell runs to rc.right, so nothing is drawn past the rectangle's right
        // edge.
        CRect at(x, rc.top, rc.right, rc.bottom);
        dc.DrawText(Character(places[k]), &at, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        x += widths[places[k]];
    }
    return true;
}

// The width of each figure character in the context's font.
void MeasureCharacters(CDC& dc, int (&widths)[kCharacters]) {
    for (size_t i = 0; i < kCharacters; ++i) widths[i] = int(dc.GetTextExtent(Character(i)).cx);
}

}  // namespace

bool DrawFigureByCharacters(CDC& dc, const std::string& text, const CRect& rc, UINT align) {
    uint8_t places[kMostCharacters];
    size_t count = 0;
    if ((align != DT_RIGHT && align != DT_CENTER) || !SplitCharacters(text, places, count)) return false;
    int widths[kCharacters];
    MeasureCharacters(dc, widths);
    return Write(dc, places, count, widths, rc, align);
}

bool FiguresWriteByCharacter(CDC& dc) {
    int widths[kCharacters];
    MeasureCharacters(dc, widths);
    for (size_t i = 0; i < kCharacters; ++i) {
        const std::string& one = Character(i);
        std::string eight;
        for (int k = 0; k < 8; ++k) eight += one;
        // Eight copies expose a fractional advance that one copy rounds away: a 6.4 px character
        // measures 6 alone but 51 as eight, not 48. A width of 0 or less also fails.
        if (widths[i] <= 0 || int(dc.GetTextExtent(eight).cx) != 8 * widths[i]) return false;
    }
    // Every ordered pair of the 26 characters, 676 measures, rules out kerning between any two of
    // them.
    for (size_t i = 0; i < std::size(kFigureCharacters); ++i)
        for (size_t j = 0; j < std::size(kFigureCharacters); ++j) {
            const std::string pair = std::string(kFigureCharacters[i]) + kFigureCharacters[j];
            if (int(dc.GetTextExtent(pair).cx) != widths[i] + widths[j]) return false;
        }
    return true;
}

bool FigureWriting::ByCharacter(CDC& dc, const LOGFONT& font) {
    const double ratio = dc.GetPixelRatio();
    // The answer is measured again when none is known yet or the font or pixel ratio differs;
    // otherwise the cached answer stands.
    if (!m_bKnown || !SameLogFont(m_font, font) || m_ratio != ratio) {
        m_font = font;
        m_ratio = ratio;
        m_bByCharacter = FiguresWriteByCharacter(dc);
        // Widths are stored only when writing by character is allowed, the only case in which Draw
        // reads them.
        if (m_bByCharacter) MeasureCharacters(dc, m_widths);
        m_bKnown = true;
    }
    return m_bByCharacter;
}

bool FigureWriting::Draw(CDC& dc, const std::string& text, const CRect& rc, UINT align) const {
    uint8_t places[kMostCharacters];
    size_t count = 0;
    // Refused whenever the last ByCharacter answered false, so widths from an earlier font are
    // never used.
    if (!m_bByCharacter || (align != DT_RIGHT && align != DT_CENTER) || !SplitCharacters(text, places, count))
        return false;
    return Write(dc, places, count, m_widths, rc, align);
}

}  // namespace chart
