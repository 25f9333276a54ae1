#pragma once
// The cosmetic stroker of thin copied lines, written straight into a ratio-1 image pixel for
// pixel as the toolkit strokes them: DrawSegments draws through it (and writes runs of lines
// drawn again from what it recorded of them, LineRuns), and the arc stamps write with what it
// takes from the DC.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/PlatformPrivate.h"

namespace platform {

// A stretch of a dashed row, left to right: pixel i takes `color` where bit start + i of the
// pattern repeated (bit b: the pattern's pixel b % period is drawn) is set, else `bk` in
// opaque mode or nothing.
struct DashRow {
    quint64 wide;  // the pattern repeated from bit 0 on, for start < period <= kMaxPeriod
    int start, period;
    quint32 color, bk;
    bool opaque;
    static constexpr int kMaxPeriod = 56;  // eight bits past any start lie in `wide`
};
// Writes n pixels of a dashed row from px on, several at a time (ThinLineWriter.cpp).
void WriteDashRow(quint32* px, int n, const DashRow& row);

// Writes n pixels of one colour from px on, eight at a time where the processor has AVX2,
// else four (ThinLineWriter.cpp).
void WriteSolidRow(quint32* px, int n, quint32 color);

// n pixels of one colour from px on, left to right.
inline void FillRow(quint32* px, int n, quint32 color) {
    if (n >= 32) {  // levels across a pane
        WriteSolidRow(px, n, color);
        return;
    }
    if (n >= 8) {  // four at a time
        const quint32 four[4] = {color, color, color, color};
        for (; n >= 4; n -= 4, px += 4) std::memcpy(px, four, sizeof four);
    }
    for (; n > 0; --n) *px++ = color;
}

// Where the line writer's pixels go: straight into the image, in the pen's colour or the
// background's (a dashed pen's gaps in opaque mode)...
struct ImagePixels {
    quint32 pen, bk;
    void Pen(quint32* p) const { *p = pen; }
    void Bk(quint32* p) const { *p = bk; }
    void Row(quint32* p, int n) const { FillRow(p, n, pen); }  // from the left end
    void Column(quint32* p, qsizetype stride, int n) const {  // from the top end
        for (; n > 0; --n, p += stride) *p = pen;
    }
    // (reversed: the pattern runs from the right end, the line running left)
    void DashedRow(quint32* p, int n, const DashRow& row, bool) const { WriteDashRow(p, n, row); }
};

// ...or into a record of where they go, to be written again without working them out anew
// (see LineRuns): offsets from the image's first pixel, in a stream of words, each group
// headed by its kind and count.
class LinePixelRecord {
public:
    enum Kind : quint32 { kPen, kBk, kRow, kColumn, kDashedRow };
    static constexpr int kKindShift = 28;
    static constexpr quint32 kMaxCount = (quint32(1) << kKindShift) - 1;
    explicit LinePixelRecord(const quint32* image) : m_image(image) {}
    void Pixel(const quint32* p, Kind kind) {
        if (m_batch >= 0 && m_words[size_t(m_batch)] >> kKindShift == kind &&
            (m_words[size_t(m_batch)] & kMaxCount) < kMaxCount) {
            ++m_words[size_t(m_batch)];
        } else {
            m_batch = int(m_words.size());
            m_words.push_back(quint32(kind) << kKindShift | 1);
        }
        m_words.push_back(Offset(p));
    }
    void Span(Kind kind, const quint32* p, int n, quint32 extra = 0) {
        m_batch = -1;
        m_words.push_back(quint32(kind) << kKindShift | quint32(n));
        m_words.push_back(Offset(p));
        if (kind == kDashedRow) m_words.push_back(extra);
    }
    std::vector<quint32>& Words() { return m_words; }

private:
    quint32 Offset(const quint32* p) const { return quint32(p - m_image); }
    const quint32* m_image;
    std::vector<quint32> m_words;
    int m_batch = -1;  // the word heading the last group of single pixels, if it is the last
};
struct RecordedPixels {
    LinePixelRecord* record;
    void Pen(quint32* p) const { record->Pixel(p, LinePixelRecord::kPen); }
    void Bk(quint32* p) const { record->Pixel(p, LinePixelRecord::kBk); }
    void Row(quint32* p, int n) const { record->Span(LinePixelRecord::kRow, p, n); }
    void Column(quint32* p, qsizetype, int n) const { record->Span(LinePixelRecord::kColumn, p, n); }
    void DashedRow(quint32* p, int n, const DashRow& row, bool reversed) const {
        record->Span(LinePixelRecord::kDashedRow, p, n, quint32(row.start) | quint32(reversed) << 31);
    }
};

// Thin lines written straight into a ratio-1 image: what the toolkit's stroke of such a
// line sets, pixel for pixel, at a fraction of its cost (most of it setting up the stroke,
// and for dashed pens a buffer cleared per line).
//   - a line along a row or column covers its lower end to the pixel before its higher
//     end, whichever way it runs;
//   - a slanted line steps along its longer axis as the toolkit's does (see Slanted);
//   - a dash pattern starts at the line's first pixel (its start point, or the pixel before
//     it when the line runs left or up) and runs in the line's direction; in opaque mode
//     the gaps take the background colour. Where the first pixel of a line along a row
//     or column is clipped away the toolkit shifts the pattern its own way, so such lines
//     are left to it, as are slanted dashed lines in opaque mode.
// What it takes from the image and the clip is kept in the DC (ClipInImage) while they
// stay; the painter is not involved.
class ThinLineWriter {
public:
    explicit ThinLineWriter(DCState& s) {
        if (!s.surface || s.rop != R2_COPYPEN) return;
        Surface& sf = *s.surface;
        const ThinPen& pen = PenOf(s);
        if (!pen.usable || !sf.image.isDetached()) return;
        const QImage::Format f = sf.image.format();
        if (sf.Ratio() != 1.0 || (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 &&
                                  f != QImage::Format_ARGB32_Premultiplied))
            return;
        const ImageClip& t = s.ClipInImage();
        if (t.rects.empty()) return;  // nothing shows: left to the toolkit
        m_target = &t;
        if (t.rects.size() == 1) {
            const QRect& r = t.rects.front();
            m_innerLeft = r.left(), m_innerTop = r.top();
            m_innerWidth = unsigned(r.width()), m_innerHeight = unsigned(r.height());
        }
        m_bits = reinterpret_cast<quint32*>(sf.image.bits());  // its own: not copied
        m_stride = sf.image.bytesPerLine() / 4;
        m_org = s.org;
        m_color = pen.pixel;
        m_runs = pen.runs;
        m_runCount = pen.runCount;
        m_period = pen.period;
        m_onMask = pen.onMask;
        m_opaqueGaps = m_period && s.bkMode == OPAQUE;
        m_bk = 0xff000000u | quint32(GetRValue(s.bk)) << 16 | quint32(GetGValue(s.bk)) << 8 |
               GetBValue(s.bk);
    }

    // Whether pixels can be written at all (the image, pen and raster mode allow it); what
    // the arc stamps below write with.
    const ImageClip* Target() const { return m_target; }
    quint32* Bits() const { return m_bits; }
    qsizetype Stride() const { return m_stride; }
    quint32 Color() const { return m_color; }
    quint32 Bk() const { return m_bk; }
    bool OpaqueGaps() const { return m_opaqueGaps; }
    int RunCount() const { return m_runCount; }
    const int* Runs() const { return m_runs; }
    int Period() const { return m_period; }
    quint64 OnMask() const { return m_onMask; }
    QPoint Origin() const { return m_org; }
    // The pattern of a dashed row from its left end, the line running right or left.
    DashRow RowPattern(bool reversed) const {
        return DashRow{Repeated(reversed ? Reversed(m_onMask) : m_onMask), 0, m_period, m_color,
                       m_bk, m_opaqueGaps};
    }

    // Draws a (logical) line if it can; false leaves it to the toolkit.
    Q_ALWAYS_INLINE bool Draw(QPoint a, QPoint b) const { return DrawTo(a, b, ImagePixels{m_color, m_bk}); }
    // The same, its pixels going to out (ImagePixels, RecordedPixels).
    template <class Out>
    Q_ALWAYS_INLINE bool DrawTo(QPoint a, QPoint b, Out out) const {
        if (!m_target) return false;
        a += m_org;
        b += m_org;
        if (Inner(a) && Inner(b)) return Within(a, b, out);
        const QRect& box = m_target->bounds;
        if (a.x() != b.x() && a.y() != b.y()) {
            // a slanted line's pixels lie within a pixel of its ends' box, the cut's
            // rounding included
            if (std::max(a.x(), b.x()) < box.left() - 1 || std::min(a.x(), b.x()) > box.right() + 1 ||
                std::max(a.y(), b.y()) < box.top() - 1 || std::min(a.y(), b.y()) > box.bottom() + 1)
                return true;  // wholly outside the clip
            return m_opaqueGaps ? false : Slanted(a, b, out);
        }
        const bool row = a.y() == b.y();
        const int line = row ? a.y() : a.x();  // the row or column
        const int from = row ? a.x() : a.y(), to = row ? b.x() : b.y();
        const int lo = std::min(from, to), hi = std::max(from, to) - 1;
        const int first = from < to ? from : from - 1;
        if (row ? line < box.top() || line > box.bottom() || hi < box.left() || lo > box.right()
                : line < box.left() || line > box.right() || hi < box.top() || lo > box.bottom())
            return true;  // wholly outside the clip
        if (m_period) {
            const int x = row ? first : line, y = row ? line : first;
            if (x < box.left() || x > box.right() || y < box.top() || y > box.bottom())
                return false;
        }
        for (const QRect& r : m_target->rects) {
            int start, stop;
            if (row) {
                if (line < r.top() || line > r.bottom()) continue;
                start = std::max(lo, r.left()), stop = std::min(hi, r.right());
            } else {
                if (line < r.left() || line > r.right()) continue;
                start = std::max(lo, r.top()), stop = std::min(hi, r.bottom());
            }
            if (start > stop) continue;
            const qsizetype advance = row ? 1 : m_stride;
            quint32* px = row ? m_bits + qsizetype(line) * m_stride + start
                              : m_bits + qsizetype(start) * m_stride + line;
            const int n = stop - start + 1;
            if (!m_period)
                Fill(px, advance, n, out);
            else if (from < to)
                Dashes(px, advance, start - first, n, out);
            else  // from the higher end down, as the line runs
                Dashes(px + (n - 1) * advance, -advance, first - stop, n, out);
        }
        return true;
    }

private:
    // n pixels from px on, advance apart
    template <class Out>
    static void Fill(quint32* px, qsizetype advance, int n, Out out) {
        if (advance == 1)
            out.Row(px, n);
        else if (advance == -1)
            out.Row(px - (n - 1), n);
        else if (advance > 0)
            out.Column(px, advance, n);
        else
            out.Column(px + (n - 1) * advance, -advance, n);
    }

    // n pixels of a dashed line from px on, the first at pos along the line: pixel by
    // pixel to the end of the pattern's period, then whole periods by the bits of the
    // pattern (dots and short dashes are a few pixels each, too short to fill as runs)
    template <class Out>
    void Dashes(quint32* px, qsizetype advance, int pos, int n, Out out) const {
        if ((advance == 1 || advance == -1) && n >= 8 && m_period <= DashRow::kMaxPeriod) {
            // along a row, in memory order: from its left end, the pattern running backwards
            // when the line runs left
            DashRow row = RowPattern(advance == -1);
            if (advance == 1) {
                row.start = pos % m_period;
            } else {
                row.start = (m_period - (pos + n) % m_period) % m_period;
                px -= n - 1;
            }
            out.DashedRow(px, n, row, advance == -1);
            return;
        }
        const int period = m_period;
        const quint64 on = m_onMask;
        const bool opaque = m_opaqueGaps;
        int k = pos % period;
        auto one = [&] {
            if (on >> k & 1)
                out.Pen(px);
            else if (opaque)
                out.Bk(px);
            px += advance;
            --n;
            if (++k == period) k = 0;
        };
        while (k && n > 0) one();
        const quint64 gaps = opaque ? ~on & PeriodMask() : 0;
        for (; n >= period; n -= period, px += advance * period) {
            for (quint64 m = on; m; m &= m - 1) out.Pen(px + std::countr_zero(m) * advance);
            for (quint64 m = gaps; m; m &= m - 1) out.Bk(px + std::countr_zero(m) * advance);
        }
        while (n > 0) one();
    }
    // The pattern's bits over 64 bits, period after period.
    quint64 Repeated(quint64 bits) const {
        quint64 wide = 0;
        for (int b = 0; b < 64; b += m_period) wide |= bits << b;
        return wide;
    }
    // The pattern's bits of one period the other way round.
    quint64 Reversed(quint64 bits) const {
        quint64 back = 0;
        for (int b = 0; b < m_period; ++b) back |= (bits >> b & 1) << (m_period - 1 - b);
        return back;
    }
    quint64 PeriodMask() const { return m_period == 64 ? ~quint64(0) : (quint64(1) << m_period) - 1; }

    // What the writer takes from the DC's pen: kept in the DC for the last two pens, found
    // again by what the pen was made from (the DC makes its toolkit pen from the selected
    // pen's style, width and colour and the raster mode alone; see DCState::SetPen).
    static const ThinPen& PenOf(DCState& s) {
        const CPen& selected = s.penSpec;
        for (const ThinPen& p : s.thinPens)
            if (p.made && p.style == selected.m_style && p.width == selected.m_width &&
                p.color == selected.m_color && p.rop == s.rop)
                return p;
        ThinPen& p = s.thinPens[s.thinPenNext];
        s.thinPenNext = (s.thinPenNext + 1) % 2;
        p = ThinPen();
        p.made = true;
        p.style = selected.m_style, p.width = selected.m_width, p.color = selected.m_color, p.rop = s.rop;
        const QPen& pen = s.qpen;
        if (pen.width() != 0) return p;
        if (pen.style() == Qt::CustomDashLine) {
            if (pen.dashOffset() != 0) return p;
            const QList<qreal> dashes = pen.dashPattern();
            if (dashes.isEmpty() || dashes.size() % 2 || dashes.size() > ThinPen::kMaxRuns) return p;
            for (qreal len : dashes) {
                const int n = int(len);
                if (n != len || n <= 0 || p.period + n > 64) {
                    p.runCount = p.period = 0, p.onMask = 0;
                    return p;
                }
                if (p.runCount % 2 == 0) p.onMask |= ((n == 64 ? 0 : quint64(1) << n) - 1) << p.period;
                p.runs[p.runCount++] = n;
                p.period += n;
            }
        } else if (pen.style() != Qt::SolidLine) {
            return p;
        }
        p.pixel = 0xff000000u | pen.color().rgb();
        p.usable = true;
        return p;
    }

    // Whether a point lies in the clip when the clip is one rectangle (never when it is more).
    bool Inner(QPoint p) const {
        return unsigned(p.x()) - unsigned(m_innerLeft) < m_innerWidth &&
               unsigned(p.y()) - unsigned(m_innerTop) < m_innerHeight;
    }

    // A line with both ends in the clip's one rectangle, which lies in the image: so does
    // every pixel it sets (a slanted line's steps stay between its ends across), so nothing
    // is cut or clipped, and the steps of a slanted line start at its lower end itself. The
    // pixels are those Draw and Slanted set for it; curves come as thousands of such lines
    // a few pixels long, for which the set-up of a cut line costs more than its pixels.
    template <class Out>
    Q_ALWAYS_INLINE bool Within(QPoint a, QPoint b, Out out) const {
        const int dx = b.x() - a.x(), dy = b.y() - a.y();
        if (dx == 0 || dy == 0) {
            // from the start pixel on, or from the pixel before it when the line runs left
            // or up; the pattern starts there
            const int d = dx ? dx : dy, n = std::abs(d);
            const qsizetype advance = dx ? 1 : m_stride;
            quint32* px = m_bits + qsizetype(a.y()) * m_stride + a.x();
            if (d > 0) {
                if (!m_period)
                    Fill(px, advance, n, out);
                else
                    Dashes(px, advance, 0, n, out);
            } else {
                if (!m_period)
                    Fill(px - n * advance, advance, n, out);
                else
                    Dashes(px - advance, -advance, 0, n, out);
            }
            return true;
        }
        if (m_opaqueGaps) return false;
        const bool steep = std::abs(dx) < std::abs(dy);
        // along the longer axis from its lower end
        int along = steep ? a.y() : a.x(), across = steep ? a.x() : a.y();
        int len = steep ? dy : dx, rise = steep ? dx : dy;
        const bool backwards = len < 0;
        if (backwards) {
            along += len, across += rise;
            len = -len, rise = -rise;
        }
        // the 16.16 step of integer ends: FixedDiv of their 26.6 differences
        const int inc = len <= kShort ? kSteps.inc[len][rise + len] : int(qint64(rise) * 65536 / len);
        int y = across * 65536 + (inc > 0 ? inc >> 1 : 0);
        const qsizetype alongStride = steep ? m_stride : 1, acrossStride = steep ? 1 : m_stride;
        quint32* base = m_bits + along * alongStride;
        // (the loops read no member: a pixel's store may change any unsigned one, as far as
        // the compiler knows)
        if (!m_period) {
            for (int i = 0; i < len; ++i, y += inc, base += alongStride)
                out.Pen(base + (y >> 16) * acrossStride);
            return true;
        }
        const int period = m_period;
        const quint64 on = m_onMask;
        int k = backwards ? (len - 1) % period : 0;
        const int dk = backwards ? period - 1 : 1;
        for (int i = 0; i < len; ++i, y += inc, base += alongStride) {
            if (on >> k & 1) out.Pen(base + (y >> 16) * acrossStride);
            k += dk;
            if (k >= period) k -= period;
        }
        return true;
    }

    // FixedDiv's quotients for the lines of integer ends up to kShort steps long, by length
    // and rise: a division costs more than a short line's pixels.
    static constexpr int kShort = 16;
    struct StepTable {
        int inc[kShort + 1][2 * kShort + 1];
    };
    static constexpr StepTable kSteps = [] {
        StepTable t{};
        for (int len = 1; len <= kShort; ++len)
            for (int rise = -len; rise <= len; ++rise) t.inc[len][rise + len] = rise * 65536 / len;
        return t;
    }();

    static int FixedDiv(int x, int y) {  // 16.16 quotient of two 26.6 values
        if (std::abs(x) > 0x7fff) return int(qint64(x) * (1 << 16) / y);
        return x * (1 << 16) / y;
    }

    // Cuts the line to the image's bounds widened a little, in floating point, as the
    // toolkit's stroke does before stepping; false if nothing is left.
    bool CutToImage(qreal& x1, qreal& y1, qreal& x2, qreal& y2) const {
        const qreal xmin = -1, xmax = m_target->size.width() + 1;
        const qreal ymin = -1, ymax = m_target->size.height() + 1;
        if (x1 < xmin) {
            if (x2 <= xmin) return false;
            y1 += (y2 - y1) / (x2 - x1) * (xmin - x1);
            x1 = xmin;
        } else if (x1 > xmax) {
            if (x2 >= xmax) return false;
            y1 += (y2 - y1) / (x2 - x1) * (xmax - x1);
            x1 = xmax;
        }
        if (x2 < xmin) {
            y2 += (y2 - y1) / (x2 - x1) * (xmin - x2);
            x2 = xmin;
        } else if (x2 > xmax) {
            y2 += (y2 - y1) / (x2 - x1) * (xmax - x2);
            x2 = xmax;
        }
        if (y1 < ymin) {
            if (y2 <= ymin) return false;
            x1 += (x2 - x1) / (y2 - y1) * (ymin - y1);
            y1 = ymin;
        } else if (y1 > ymax) {
            if (y2 >= ymax) return false;
            x1 += (x2 - x1) / (y2 - y1) * (ymax - y1);
            y1 = ymax;
        }
        if (y2 < ymin) {
            x2 += (x2 - x1) / (y2 - y1) * (ymin - y2);
            y2 = ymin;
        } else if (y2 > ymax) {
            x2 += (x2 - x1) / (y2 - y1) * (ymax - y2);
            y2 = ymax;
        }
        return true;
    }

    // A slanted line: cut to the image, then stepped along its longer axis in 26.6 and
    // 16.16 fixed point from its upper or left end, one pixel per step up to the other
    // end; pixels outside the clip are left alone. A dash pattern runs from the line's
    // first step (of what the cut left), one pattern pixel per step.
    template <class Out>
    Q_ALWAYS_INLINE bool Slanted(QPoint a, QPoint b, Out out) const {
        int x1, y1, x2, y2;
        const int w = m_target->size.width(), h = m_target->size.height();
        if (std::min(a.x(), b.x()) >= -1 && std::max(a.x(), b.x()) <= w + 1 &&
            std::min(a.y(), b.y()) >= -1 && std::max(a.y(), b.y()) <= h + 1) {
            // nothing to cut
            x1 = a.x() * 64, y1 = a.y() * 64, x2 = b.x() * 64, y2 = b.y() * 64;
        } else {
            qreal fx1 = a.x(), fy1 = a.y(), fx2 = b.x(), fy2 = b.y();
            if (!CutToImage(fx1, fy1, fx2, fy2)) return true;
            x1 = int(fx1 * 64.), y1 = int(fy1 * 64.), x2 = int(fx2 * 64.), y2 = int(fy2 * 64.);
        }
        const bool steep = std::abs(x2 - x1) < std::abs(y2 - y1);
        if (steep) {
            std::swap(x1, y1);
            std::swap(x2, y2);
        }
        // now x is the long axis
        const bool backwards = x1 > x2;
        if (backwards) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        int x = (x1 + 32) >> 6;
        const int xs = (x2 + 32) >> 6;
        if (x == xs) return true;  // (also what the cut left of a line at a corner)
        const int inc = FixedDiv(y2 - y1, x2 - x1);
        int y = y1 * (1 << 10);
        const int round = inc > 0 ? 32 : 0;
        y += ((x * (1 << 6)) + round - x1) * inc >> 6;
        // only the steps within the clip's extent along the long axis are taken (the
        // position of the first is what the steps before it would have summed to)
        const ImageClip& t = *m_target;
        const bool oneRect = t.rects.size() == 1;
        const QRect& box = oneRect ? t.rects.front() : t.bounds;
        int first = std::max(x, steep ? box.top() : box.left());
        int last = std::min(xs - 1, steep ? box.bottom() : box.right());
        if (first > last) return true;
        y += (first - x) * inc;
        // and of those the ones across the extent: one stretch, the line being straight,
        // found by division (a line far past the clip's side steps long before it enters,
        // if it does); a step moves at most one pixel across, so none jumps the extent
        const qint64 lo = qint64(steep ? box.left() : box.top()) * 65536,
                     hi = qint64(steep ? box.right() : box.bottom()) * 65536 + 65535;
        if (y < lo || y > hi) {
            if (y < lo ? inc <= 0 : inc >= 0) return true;  // moving away
            const qint64 gap = y < lo ? lo - y : y - hi, speed = std::abs(inc);
            const qint64 skip = (gap + speed - 1) / speed;
            if (skip > last - first) return true;
            first += int(skip);
            y += int(skip) * inc;
        }
        const qint64 yLast = y + qint64(last - first) * inc;
        if (yLast < lo || yLast > hi) {
            const qint64 gap = yLast < lo ? lo - yLast : yLast - hi, speed = std::abs(inc);
            last -= int((gap + speed - 1) / speed);
        }
        quint32* const bits = m_bits;  // (the loops read no member, as in Within)
        const qsizetype stride = m_stride;
        if (m_period) {
            // the position in the pattern, forwards or backwards as the line runs
            const int period = m_period;
            const quint64 on = m_onMask;
            int k = (backwards ? xs - 1 - first : first - x) % period;
            const int dk = backwards ? period - 1 : 1;
            for (int step = first; step <= last; ++step, y += inc) {
                if (on >> k & 1) {
                    const int across = y >> 16;
                    const int px = steep ? across : step, py = steep ? step : across;
                    if (oneRect || InClip(px, py)) out.Pen(bits + qsizetype(py) * stride + px);
                }
                k += dk;
                if (k >= period) k -= period;
            }
            return true;
        }
        if (oneRect) {
            if (steep) {
                quint32* row = bits + qsizetype(first) * stride;
                for (x = first; x <= last; ++x, y += inc, row += stride) out.Pen(row + (y >> 16));
            } else {
                for (x = first; x <= last; ++x, y += inc) out.Pen(bits + qsizetype(y >> 16) * stride + x);
            }
            return true;
        }
        for (x = first; x <= last; ++x, y += inc) {
            const int across = y >> 16;
            const int px = steep ? across : x, py = steep ? x : across;
            if (InClip(px, py)) out.Pen(bits + qsizetype(py) * stride + px);
        }
        return true;
    }

    bool InClip(int x, int y) const {
        for (const QRect& r : m_target->rects)
            if (r.contains(x, y)) return true;
        return false;
    }

    const ImageClip* m_target = nullptr;  // null: every line is left to the toolkit
    quint32* m_bits = nullptr;
    qsizetype m_stride = 0;
    quint32 m_color = 0, m_bk = 0;
    bool m_opaqueGaps = false;
    const int* m_runs = nullptr;  // dash, gap, dash, ... in pixels; none: solid
    int m_runCount = 0, m_period = 0;
    quint64 m_onMask = 0;  // bit k: the pattern's pixel k is drawn
    QPoint m_org;
    // the clip's one rectangle (none when it has more)
    int m_innerLeft = 0, m_innerTop = 0;
    unsigned m_innerWidth = 0, m_innerHeight = 0;
};

// Runs of lines drawn again. A figure is painted many times as it stands, its lines in the
// same runs, from the same arrays, under the same origin, clip and pen: what the writer writes
// for a run depends on its ends, the origin, the clip, the image's size and the pen's pattern
// alone (the colours aside), so the second time a run comes under the same state its pixels
// are recorded (where they go and in which of the two colours), and from then on written
// again from the record while its ends are the same (checked against a copy, or known by the
// stamp they came with, see CDC::DrawSegments) and the state is. Runs the writer leaves a
// line of to the toolkit are not kept. Kept per thread, a few thousand runs and some
// megabytes of records.
class LineRuns {
public:
    // Draws the run of count lines (ends in pairs, logical; stamp: theirs or 0) with writer if
    // it can from what it keeps of it; false: the caller draws the run (nothing was drawn).
    static bool Draw(const POINT* ends, int count, quint64 stamp, const ThinLineWriter& writer);
};

}  // namespace platform
