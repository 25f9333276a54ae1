#pragma once
// How the value panel and the hover labels write their figures: a crosshair moving over
// bars never shown before brings a new figure to most panel rows and both labels at every
// bar, and a text the drawing has never seen is laid out and drawn through the toolkit's
// painter, several times what a text drawn before costs. A figure is a handful of
// characters out of a few dozen (digits, '.', '-', '%', '/', ':', ',', 万, 亿, the
// weekdays), each drawn before: written one character after another it costs a look-up and
// a copy per character, whatever the figure.

#include <iterator>
#include <string>

#include "platform/Gdi.h"

namespace chart {

// Writes text in rc as DrawText with align (DT_RIGHT or DT_CENTER) | DT_VCENTER |
// DT_SINGLELINE does, in the context's font and text colour, one character at a time, each
// at the advance of those before it; false, with nothing written, for a text with other
// characters than the figures' or another alignment. This is
// what writing the text at once shows where the font joins no two of its characters (no
// kerning or ligature) and its characters' advances are whole pixels, which
// `FiguresWriteByCharacter` tells for the figures' characters.
bool DrawFigureByCharacters(CDC& dc, const std::string& text, const CRect& rc, UINT align);

// Whether the figures' characters (kFigureCharacters) in the context's font, at its pixel
// ratio, have whole advances - eight of one are eight times as wide as one - and every
// pair of them is as wide as its two apart. Some hundreds of measures: asked once per font
// and ratio.
bool FiguresWriteByCharacter(CDC& dc);
inline constexpr const char* kFigureCharacters[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                                    ".", "-", "+", "%", "/", ":", ",", "万", "亿", "日",
                                                    "一", "二", "三", "四", "五", "六"};

// FiguresWriteByCharacter's answer for a font at a pixel ratio, with the characters'
// widths, asked again when either changes.
class FigureWriting {
public:
    // For the font selected into dc, which is font; Draw then writes in it.
    bool ByCharacter(CDC& dc, const LOGFONT& font);
    // DrawFigureByCharacters with the widths measured by the last ByCharacter, which
    // answered true; false, with nothing written, otherwise.
    bool Draw(CDC& dc, const std::string& text, const CRect& rc, UINT align) const;

private:
    bool m_bKnown = false, m_bByCharacter = false;
    LOGFONT m_font{};
    double m_ratio = 0;
    int m_widths[std::size(kFigureCharacters)] = {};
};

}  // namespace chart
