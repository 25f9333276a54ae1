// Text of the device context: TextOut, DrawText and the font's metrics.
#include <algorithm>
#include <climits>

#include "platform/PlatformPrivate.h"
#include "platform/Services.h"
#include "platform/TextWriter.h"

using namespace platform;

static QString StripPrefix(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&') && i + 1 < s.size()) {
            ++i;
            out += s[i];
        } else if (s[i] != QLatin1Char('&')) {
            out += s[i];
        }
    }
    return out;
}

// Whether text is one line as it stands: no control characters (tabs, line breaks) and,
// unless prefixes are left alone, no '&'.
static bool PlainLine(const std::string& text, bool prefixes) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f || (prefixes && c == '&')) return false;
    return true;
}

// The advance of s in the DC's font, kept with the font's shaped texts.
static int TextWidth(DCState& s, const QString& text) {
    if (!DrawingShortcuts()) return s.metrics->horizontalAdvance(text);
    return s.Shapes().Get(text, false).width;
}

// Draws one line of text with its baseline's left end at (x, baseline), in the painter's
// pen: from the shaped runs where they show it exactly, else laid out anew.
static void DrawTextLine(DCState& s, QPainter& p, int x, int baseline, const QString& text) {
    if (text.isEmpty()) return;
    if (DrawingShortcuts()) {
        const ShapedText& shaped = s.Shapes().Get(text, true);
        if (shaped.runsDrawable) {
            for (const QGlyphRun& run : shaped.runs) p.drawGlyphRun(QPointF(x, baseline), run);
            return;
        }
    }
    p.setFont(s.qfont);
    p.drawText(QPoint(x, baseline), text);
}

CSize CDC::GetTextExtent(const std::string& text) const {
    if (DrawingShortcuts()) {
        const QString* unused;
        return CSize(d->Shapes().GetUtf8(text, false, &unused).width, d->fontHeight);
    }
    return CSize(TextWidth(*d, ToQ(text)), d->fontHeight);
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const {
    if (!tm) return FALSE;
    const QFontMetrics& fm = *d->metrics;
    tm->tmHeight = fm.height();
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmInternalLeading = std::max(0, fm.height() - d->qfont.pixelSize());
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    tm->tmWeight = d->qfont.bold() ? FW_BOLD : FW_NORMAL;
    return TRUE;
}

// The mask of a one-line text to write straight into the DC's image, or null: the text is
// then drawn through the painter.
static const TextMask* DirectMask(DCState& s, const TextWriter& writer, const ShapedText* shaped) {
    if (!writer || !shaped || !shaped->runsDrawable) return nullptr;
    return s.Shapes().Mask(*shaped);
}

// What writes a one-line text straight into the DC's image: its own mask, or, before it has
// one, its characters' masks (a text put together from them); neither: it is drawn through
// the painter.
struct DirectText {
    const TextMask* mask = nullptr;
    const std::vector<std::pair<const TextMask*, int>>* characters = nullptr;
    explicit operator bool() const { return mask || characters; }
    void Blend(TextWriter& writer, int x, int baseline, COLORREF colour) const {
        if (mask) {
            writer.Blend(*mask, x, baseline, colour);
            return;
        }
        // glyph after glyph, as the engine blends them
        for (const auto& [m, dx] : *characters) writer.Blend(*m, x + dx, baseline, colour);
    }
};

static DirectText Direct(DCState& s, const TextWriter& writer, const ShapedText* shaped) {
    DirectText direct;
    direct.mask = DirectMask(s, writer, shaped);
    if (!direct.mask && writer && shaped && shaped->runsDrawable)
        direct.characters = s.Shapes().CharacterMasks(*shaped);
    return direct;
}

// Whether a point is near enough for the writer's sums; far-off texts are left to the painter.
static bool Near(int x, int y) {
    constexpr int kFar = 1 << 24;
    return x >= -kFar && x <= kFar && y >= -kFar && y <= kFar;
}

BOOL CDC::TextOut(int x, int y, const std::string& text) {
    if (!d->surface) return FALSE;
    platform::NoteShownText(text);
    const ShapedText* shaped = nullptr;
    QString s;
    if (DrawingShortcuts() && PlainLine(text, false)) {
        const QString* found;
        shaped = &d->Shapes().GetUtf8(text, true, &found);
        s = *found;
    } else {
        s = ToQ(text);
    }
    const int w = shaped ? shaped->width : TextWidth(*d, s), h = d->fontHeight,
              ascent = d->fontAscent;
    UINT ha = d->textAlign & 6, va = d->textAlign & 24;
    if (ha == TA_CENTER)
        x -= w / 2;
    else if (ha == TA_RIGHT)
        x -= w;
    if (va == TA_BOTTOM)
        y -= h;
    else if (va == TA_BASELINE)
        y -= ascent;
    QRect box(x, y, w, h);
    TextWriter writer = shaped ? TextWriter(*d) : TextWriter();
    if (const DirectText direct = Near(x, y) ? Direct(*d, writer, shaped) : DirectText()) {
        if (d->bkMode == OPAQUE) writer.Fill(box, d->bk);
        direct.Blend(writer, x, y + ascent, d->text);
    } else {
        QPainter* p = d->P();
        if (!p) return FALSE;
        // text is always drawn as a copy, whatever the raster mode (as the classic text
        // output does): a label drawn while placing a XOR rubber band keeps its colour
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (d->bkMode == OPAQUE) p->fillRect(box, ToQColor(d->bk));
        p->setPen(ToQColor(d->text));
        DrawTextLine(*d, *p, x, y + ascent, s);
        p->setCompositionMode(d->Composition());
        p->setPen(d->qpen);
    }
    d->MarkDirty(box.adjusted(-2, -2, 2, 2).translated(d->org));
    return TRUE;
}

// Breaks text into lines that fit width: at spaces between words, and between any two
// CJK characters, as the classic word break does.
static QStringList WrapLines(const QString& para, const QFontMetrics& fm, int width) {
    QStringList lines;
    QString line;
    int i = 0, n = para.size();
    while (i < n) {
        // next token: a run of non-space Latin characters, a run of spaces, or one other character
        int j = i;
        if (para[i].isSpace()) {
            while (j < n && para[j].isSpace()) ++j;
        } else if (para[i].unicode() < 0x2E80) {
            while (j < n && !para[j].isSpace() && para[j].unicode() < 0x2E80) ++j;
        } else {
            j = i + (para[i].isHighSurrogate() && i + 1 < n ? 2 : 1);
        }
        QString tok = para.mid(i, j - i);
        if (!line.isEmpty() && fm.horizontalAdvance(line + tok) > width) {
            if (!tok.trimmed().isEmpty()) {
                lines << line;
                line.clear();
            } else {
                lines << line;
                line.clear();
                i = j;
                continue;
            }
        }
        if (line.isEmpty() && tok.trimmed().isEmpty() && !lines.isEmpty()) {
            i = j;
            continue;
        }
        line += tok;
        i = j;
    }
    lines << line;
    return lines;
}

// Where the first line of a DrawText goes: a single line is placed in the rectangle as the
// format says, and then the height DrawText reports (`result`) runs to its bottom.
static int FirstLineTop(const CRect& r, UINT fmt, int lineH, int& result) {
    if (!(fmt & DT_SINGLELINE)) return r.top;
    int y = r.top;
    if (fmt & DT_VCENTER)
        y = r.top + (r.Height() - lineH) / 2;
    else if (fmt & DT_BOTTOM)
        y = r.bottom - lineH;
    if (fmt & (DT_VCENTER | DT_BOTTOM)) result = y - r.top + lineH;
    return y;
}

// A line drawn through the painter from its shaped runs at (x, top): what the general way
// below draws for it (the same clip, fill and runs), without converting, finding and
// measuring the text again. Texts drawn for the first time (a list paged into rows never
// shown, new figures) have no mask yet and go this way.
static bool PaintRuns(DCState& d, const ShapedText& shaped, bool nonEmpty, const CRect& r, int x, int y,
                      UINT fmt) {
    const int lineH = d.fontHeight, w = shaped.width;
    bool clip = false;
    if (!(fmt & DT_NOCLIP)) {
        const QRect box = ToQRect(r);
        if (d.bkMode == OPAQUE && w > 0 && !box.contains(QRect(x, y, w, lineH))) clip = true;
        if (nonEmpty) {
            const int m = d.qfont.bold() || d.qfont.italic() ? 2 : 0;
            const QRect ink =
                shaped.ink.translated(x, y + d.fontAscent).toAlignedRect().adjusted(-m, -m, m, m);
            if (!box.contains(ink)) clip = true;
        }
    }
    QPainter* p = d.P();
    if (!p) return false;
    if (clip) {
        p->save();
        p->setClipRect(ToQRect(r), Qt::IntersectClip);
    }
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setPen(ToQColor(d.text));
    if (d.bkMode == OPAQUE) p->fillRect(QRect(x, y, w, lineH), ToQColor(d.bk));
    for (const QGlyphRun& run : shaped.runs) p->drawGlyphRun(QPointF(x, y + d.fontAscent), run);
    if (clip) p->restore();
    p->setCompositionMode(d.Composition());
    p->setPen(d.qpen);
    d.MarkDirty(ToQRect(r).united(QRect(r.left, r.top, r.Width(), lineH)).translated(d.org));
    return true;
}

// DrawText of a text that is one line as it stands, neither wrapped nor elided: written
// straight into the image where it can be. False leaves it to the general way. onlyByCharacters:
// written from its characters' masks without an entry of its own, or not at all
// (DrawTextByCharacters).
static bool DrawOneLine(DCState& d, const std::string& text, LPRECT rc, UINT fmt, int& result,
                        bool onlyByCharacters = false, LPRECT drawn = nullptr) {
    if (!DrawingShortcuts() || (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) ||
        ((fmt & DT_WORDBREAK) && !(fmt & DT_SINGLELINE)) || !PlainLine(text, !(fmt & DT_NOPREFIX)))
        return false;
    const int lineH = d.fontHeight;
    const CRect r(WithinReach(*rc));
    if (fmt & DT_CALCRECT) {
        int w = 0;
        if (onlyByCharacters) {
            if (!d.Shapes().CharacterRun(text, w)) return false;
        } else {
            const QString* unused;
            w = d.Shapes().GetUtf8(text, false, &unused).width;
        }
        rc->right = rc->left + w;
        rc->bottom = rc->top + lineH;
        result = lineH;
        return true;
    }
    TextWriter writer(d);
    if (!writer || !Near(r.left, r.top) || !Near(r.right, r.bottom)) return false;
    int w = 0;
    const ShapedText* shaped = nullptr;
    DirectText direct;
    if (onlyByCharacters) {
        direct.characters = d.Shapes().CharacterRun(text, w);
        if (!direct) return false;
    } else {
        const QString* unused;
        shaped = &d.Shapes().GetUtf8(text, true, &unused);
        w = shaped->width;
    }
    result = lineH;
    const int y = FirstLineTop(r, fmt, lineH, result);
    const int x = (fmt & DT_CENTER) ? r.left + (r.Width() - w) / 2
                  : (fmt & DT_RIGHT) ? r.right - w
                                     : r.left;
    if (!Near(x, y)) return false;
    if (!direct) direct = Direct(d, writer, shaped);
    if (!direct) return shaped->runsDrawable && PaintRuns(d, *shaped, !text.empty(), r, x, y, fmt);
    if (!(fmt & DT_NOCLIP)) writer.Limit(ToQRect(r));
    if (d.bkMode == OPAQUE) writer.Fill(QRect(x, y, w, lineH), d.bk);
    direct.Blend(writer, x, y + d.fontAscent, d.text);
    if (onlyByCharacters) {
        // what was written: the characters' ink (and the fill), inside the rectangle
        QRect ink = d.bkMode == OPAQUE ? QRect(x, y, w, lineH) : QRect();
        for (const auto& [mask, dx] : *direct.characters)
            for (const TextMask::Layer& layer : mask->layers)
                ink |= layer.rect.translated(x + dx, y + d.fontAscent);
        if (!(fmt & DT_NOCLIP)) ink &= ToQRect(r);
        if (drawn) *drawn = FromQRect(ink);
        if (!ink.isEmpty()) d.MarkDirty(ink.translated(d.org));
        return true;
    }
    d.MarkDirty(ToQRect(r).united(QRect(r.left, r.top, r.Width(), lineH)).translated(d.org));
    return true;
}

BOOL CDC::DrawTextByCharacters(const std::string& text, LPRECT rc, UINT fmt, LPRECT drawn) {
    if (!rc || (!(fmt & DT_CALCRECT) && !d->surface)) return FALSE;
    int result;
    if (!DrawOneLine(*d, text, rc, fmt, result, true, drawn)) return FALSE;
    if (!(fmt & DT_CALCRECT)) platform::NoteShownText(text);
    return TRUE;
}

int CDC::DrawText(const std::string& text, LPRECT rc, UINT fmt) {
    if (!rc) return 0;
    if (!(fmt & DT_CALCRECT)) platform::NoteShownText(text);
    if (int result; DrawOneLine(*d, text, rc, fmt, result)) return result;
    QString s = ToQ(text);
    if (!(fmt & DT_NOPREFIX)) s = StripPrefix(s);
    if (fmt & DT_EXPANDTABS) s.replace(QLatin1Char('\t'), QStringLiteral("        "));
    const QFontMetrics& fm = *d->metrics;
    const int lineH = d->fontHeight;
    CRect r(WithinReach(*rc));
    QStringList lines;
    if (fmt & DT_SINGLELINE) {
        QString one = s;
        one.replace(QLatin1String("\r\n"), QLatin1String(" "))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << one;
    } else {
        QString norm = s;
        norm.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        for (const QString& para : norm.split(QLatin1Char('\n'))) {
            if (fmt & DT_WORDBREAK)
                lines << WrapLines(para, fm, std::max(1, r.Width()));
            else
                lines << para;
        }
    }
    if (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
        for (QString& l : lines) l = fm.elidedText(l, Qt::ElideRight, std::max(0, r.Width()));
    int textH = lineH * (int)lines.size();
    if (fmt & DT_CALCRECT) {
        int w = 0;
        for (const QString& l : lines) w = std::max(w, TextWidth(*d, l));
        if (!(fmt & DT_WORDBREAK) || w < r.Width() || lines.size() == 1) rc->right = rc->left + w;
        rc->bottom = rc->top + textH;
        return textH;
    }
    int result = textH;
    int y = FirstLineTop(r, fmt, lineH, result);
    QPainter* p = d->P();
    if (!p) return 0;
    // Clipping to the rectangle is left out where every line's glyphs and background lie
    // inside it anyway: glyphs cut by a clip, even only in the empty border of their
    // images, are drawn the slow way, and labels are mostly placed in rectangles of just
    // their extent.
    bool clip = !(fmt & DT_NOCLIP);
    if (clip && DrawingShortcuts()) {
        clip = false;
        const QRect box = ToQRect(r);
        int ly = y;
        for (const QString& l : lines) {
            const int w = TextWidth(*d, l);
            const int x = (fmt & DT_CENTER) ? r.left + (r.Width() - w) / 2
                          : (fmt & DT_RIGHT) ? r.right - w
                                             : r.left;
            if (d->bkMode == OPAQUE && w > 0 && !box.contains(QRect(x, ly, w, lineH))) clip = true;
            if (!l.isEmpty()) {
                const ShapedText& shaped = d->Shapes().Get(l, true);
                // emboldened and slanted glyphs may reach past the measured outline
                const int m = d->qfont.bold() || d->qfont.italic() ? 2 : 0;
                const QRect ink = shaped.ink.translated(x, ly + d->fontAscent)
                                      .toAlignedRect()
                                      .adjusted(-m, -m, m, m);
                if (!shaped.runsDrawable || !box.contains(ink)) clip = true;
            }
            if (clip) break;
            ly += lineH;
        }
    }
    if (clip) {
        p->save();
        p->setClipRect(ToQRect(r), Qt::IntersectClip);
    }
    p->setFont(d->qfont);
    // a copy whatever the raster mode, as TextOut
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setPen(ToQColor(d->text));
    for (const QString& l : lines) {
        int w = TextWidth(*d, l);
        int x = r.left;
        if (fmt & DT_CENTER)
            x = r.left + (r.Width() - w) / 2;
        else if (fmt & DT_RIGHT)
            x = r.right - w;
        if (d->bkMode == OPAQUE) p->fillRect(QRect(x, y, w, lineH), ToQColor(d->bk));
        DrawTextLine(*d, *p, x, y + d->fontAscent, l);
        y += lineH;
    }
    if (clip) p->restore();
    p->setCompositionMode(d->Composition());
    p->setPen(d->qpen);
    d->MarkDirty(ToQRect(r).united(QRect(r.left, r.top, r.Width(), textH)).translated(d->org));
    return result;
}
