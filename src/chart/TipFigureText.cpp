#include "chart/TipFigureText.h"

#include "chart/PicTipOverlay.h"

#include <cstddef>
#include <iterator>
#include <string_view>

namespace chart {

namespace {

// A figure is short: a longer text is written at once.
constexpr size_t kMostCharacters = 24;

bool IsFigureCharacter(std::string_view c) {
    for (const char* f : kFigureCharacters)
        if (c == f) return true;
    return false;
}

// The characters of text, each one of the figures'; false for a longer text or another
// character.
bool SplitCharacters(const std::string& text, std::string (&chars)[kMostCharacters], size_t& count) {
    count = 0;
    for (size_t i = 0; i < text.size();) {
        if (count == kMostCharacters) return false;
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + len > text.size() || !IsFigureCharacter(std::string_view(text).substr(i, len))) return false;
        chars[count++].assign(text, i, len);
        i += len;
    }
    return true;
}

}  // namespace

bool DrawFigureByCharacters(CDC& dc, const std::string& text, const CRect& rc, UINT align) {
    if (align != DT_RIGHT && align != DT_CENTER) return false;
    std::string chars[kMostCharacters];
    size_t count = 0;
    if (!SplitCharacters(text, chars, count)) return false;
    int widths[kMostCharacters];
    int total = 0;
    for (size_t k = 0; k < count; ++k) total += widths[k] = int(dc.GetTextExtent(chars[k]).cx);
    // each character clipped where the text would be: the rectangle's right edge
    int x = align == DT_RIGHT ? rc.right - total : rc.left + (rc.Width() - total) / 2;
    for (size_t k = 0; k < count; ++k) {
        CRect at(x, rc.top, rc.right, rc.bottom);
        dc.DrawText(chars[k], &at, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        x += widths[k];
    }
    return true;
}

bool FiguresWriteByCharacter(CDC& dc) {
    int widths[std::size(kFigureCharacters)];
    for (size_t i = 0; i < std::size(kFigureCharacters); ++i) {
        const std::string one = kFigureCharacters[i];
        widths[i] = int(dc.GetTextExtent(one).cx);
        std::string eight;
        for (int k = 0; k < 8; ++k) eight += one;
        if (widths[i] <= 0 || int(dc.GetTextExtent(eight).cx) != 8 * widths[i]) return false;
    }
    for (size_t i = 0; i < std::size(kFigureCharacters); ++i)
        for (size_t j = 0; j < std::size(kFigureCharacters); ++j) {
            const std::string pair = std::string(kFigureCharacters[i]) + kFigureCharacters[j];
            if (int(dc.GetTextExtent(pair).cx) != widths[i] + widths[j]) return false;
        }
    return true;
}

bool FigureWriting::ByCharacter(CDC& dc, const LOGFONT& font) {
    const double ratio = dc.GetPixelRatio();
    if (!m_bKnown || !SameLogFont(m_font, font) || m_ratio != ratio) {
        m_font = font;
        m_ratio = ratio;
        m_bByCharacter = FiguresWriteByCharacter(dc);
        m_bKnown = true;
    }
    return m_bByCharacter;
}

}  // namespace chart
