// Arc stamps (see ArcStamps.h).
#include "platform/ArcStamps.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <list>
#include <unordered_map>

#include "platform/ThinLineWriter.h"

namespace platform {

// Thin arcs drawn again from kept stamps. The toolkit strokes an arc with a thin pen (solid
// or dashed, transparent or opaque gaps) into the same pixels wherever its box sits, as long
// as no part of the stroke is cut at the image's edges (a cut moves where the steps fall and
// where the dash pattern runs) and the coordinates stay positive (they are truncated). So an
// arc drawn a second time with the same box size, angles and pen is drawn once by the
// toolkit into a scratch image, in marker colours, and which pixels took the pen and which
// the background is kept; from then on those pixels are written straight into the image,
// moved to where the box is, inside the clip. A solid arc that reaches out of the image is
// stroked into a scratch image with the image's edges it crosses in their places, and its
// stamp holds for that place only. Kept per thread, the least recently used going first:
// enough for the arcs of a chart's tools at each of the sizes a wheel zoom goes back and
// forth through (every step changes every box, and the steps come back).
namespace {

struct ArcKey {
    int w = 0, h = 0, start = 0, span = 0;
    int runCount = 0;  // 0: solid
    bool opaque = false;
    std::array<int, 16> runs{};
    // for an arc reaching out of the image, where its extent starts and the image's size
    // along that axis (else 0)
    int x = 0, y = 0, imageW = 0, imageH = 0;
    bool operator==(const ArcKey& o) const {
        return w == o.w && h == o.h && start == o.start && span == o.span &&
               runCount == o.runCount && opaque == o.opaque && runs == o.runs && x == o.x &&
               y == o.y && imageW == o.imageW && imageH == o.imageH;
    }
};

struct ArcKeyHash {
    size_t operator()(const ArcKey& k) const {
        size_t v = size_t(k.w) * 0x9e3779b97f4a7c15ull;
        for (int x :
             {k.h, k.start, k.span, k.runCount, int(k.opaque), k.x, k.y, k.imageW, k.imageH})
            v = (v ^ size_t(unsigned(x))) * 0x100000001b3ull;
        for (int i = 0; i < k.runCount; ++i)
            v = (v ^ size_t(unsigned(k.runs[i]))) * 0x100000001b3ull;
        return v;
    }
};

struct ArcStamp {
    ArcKey key;
    int uses = 0;
    bool made = false, usable = false;
    // what was drawn, row by row from the top of bounds: x << 1 | (1 if the background's),
    // in scratch coordinates, left to right; row k's from rows[k] to rows[k + 1]
    std::vector<quint16> pixels;
    std::vector<quint32> rows;
    QRect bounds;  // of the pixels, in scratch coordinates
};

constexpr int kArcPad = 2;         // scratch pixels around the box's extent
constexpr int kArcMaxSide = 2048;  // larger boxes are left to the toolkit
constexpr size_t kArcMaxStamps = 2048;
constexpr size_t kArcMaxPixels = size_t(1) << 20;  // kept per thread, all stamps together
constexpr qint64 kArcMaxScratch = qint64(1) << 20;  // pixels of scratch image kept
// how far from the ideal ellipse the toolkit's thin stroke may set a pixel, with room to
// spare: its curve is flattened to within a fraction of a pixel, and a thin stroke lies
// within a pixel of its path
constexpr double kArcNear = 3;
constexpr quint32 kArcPenMark = 0xffff0000u, kArcBkMark = 0xff00ff00u;

// Where a thin stroke of the ellipse in box (scratch coordinates) can lie, row by row: the
// columns within kArcNear of where the ideal curve passes the row, on its left and right
// side.
class ArcRing {
public:
    explicit ArcRing(const QRect& box) {
        const QRectF r = QRectF(box).normalized();
        m_cx = r.center().x(), m_cy = r.center().y();
        m_a = r.width() / 2, m_b = r.height() / 2;
    }
    int FirstRow() const { return int(std::floor(m_cy - m_b - kArcNear)); }
    int LastRow() const { return int(std::ceil(m_cy + m_b + kArcNear)); }
    // The spans of row y (pixels y to y + 1) within [0, width), as first and last columns
    // into spans; how many numbers it wrote (0, 2 or 4).
    int Spans(int y, int width, int spans[4]) const {
        // the curve's points whose height lies near the row
        const double lo = y - kArcNear - m_cy, hi = y + 1 + kArcNear - m_cy;
        if (hi < -m_b || lo > m_b) return 0;
        double inner = 0, outer = m_a;  // the least and the most half-width there
        if (m_b > 0) {
            const double tLo = std::max(-1.0, lo / m_b), tHi = std::min(1.0, hi / m_b);
            const double nearest = tLo <= 0 && tHi >= 0 ? 0 : std::min(std::abs(tLo), std::abs(tHi));
            const double farthest = std::max(std::abs(tLo), std::abs(tHi));
            outer = m_a * std::sqrt(std::max(0.0, 1 - nearest * nearest));
            inner = m_a * std::sqrt(std::max(0.0, 1 - farthest * farthest));
        }
        const int l0 = int(std::floor(m_cx - outer - kArcNear)), l1 = int(std::ceil(m_cx - inner + kArcNear));
        const int r0 = int(std::floor(m_cx + inner - kArcNear)), r1 = int(std::ceil(m_cx + outer + kArcNear));
        int n = 0;
        auto add = [&](int from, int to) {
            from = std::max(from, 0), to = std::min(to, width - 1);
            if (from > to) return;
            if (n && from <= spans[n - 1] + 1) {
                spans[n - 1] = std::max(spans[n - 1], to);
                return;
            }
            spans[n++] = from;
            spans[n++] = to;
        };
        add(l0, l1);
        add(r0, r1);
        return n;
    }

private:
    double m_cx = 0, m_cy = 0, m_a = 0, m_b = 0;
};

class ArcStamps {
public:
    // The stamp for key, counted as used; null until it has been asked for twice.
    // box: the arc's box in the scratch image, of size area.
    const ArcStamp* Find(const ArcKey& key, const QPen& pen, bool opaque, const QRect& box,
                         const QSize& area) {
        auto it = m_index.find(key);
        if (it == m_index.end()) {
            m_list.push_front(ArcStamp{key, 1, false, false, {}, {}, {}});
            m_index.emplace(key, m_list.begin());
            Trim();
            return nullptr;
        }
        m_list.splice(m_list.begin(), m_list, it->second);
        ArcStamp& st = m_list.front();
        if (!st.made) {
            if (++st.uses < 2) return nullptr;
            Make(st, pen, opaque, box, area);
            m_pixels += st.pixels.size() + st.rows.size();
            Trim();
        }
        return st.usable ? &st : nullptr;
    }

private:
    void Trim() {
        while (m_list.size() > 1 && (m_list.size() > kArcMaxStamps || m_pixels > kArcMaxPixels)) {
            m_pixels -= m_list.back().pixels.size() + m_list.back().rows.size();
            m_index.erase(m_list.back().key);
            m_list.pop_back();
        }
    }

    void Make(ArcStamp& st, const QPen& pen, bool opaque, const QRect& box, const QSize& need) {
        st.made = true;
        // The scratch is kept clear between stamps: each takes back the pixels it finds.
        if (m_scratch.width() < need.width() || m_scratch.height() < need.height()) {
            m_scratch = QImage(need.expandedTo(m_scratch.size()).expandedTo(QSize(64, 64)),
                               QImage::Format_ARGB32_Premultiplied);
            if (m_scratch.isNull()) return;
            m_scratch.fill(0u);
        }
        const int stride = m_scratch.bytesPerLine() / 4;
        quint32* bits = reinterpret_cast<quint32*>(m_scratch.bits());
        {
            // drawn on the scratch's pixels as an image of the size needed, whose edges are
            // where the stroke is cut (and which it cannot reach past)
            QImage view(reinterpret_cast<uchar*>(bits), need.width(), need.height(), m_scratch.bytesPerLine(),
                        QImage::Format_ARGB32_Premultiplied);
            QPainter p(&view);
            p.setRenderHint(QPainter::Antialiasing, false);
            QPen marker(pen);
            marker.setColor(QColor::fromRgba(kArcPenMark));
            p.setPen(marker);
            p.setBrush(Qt::NoBrush);
            p.setBackground(QBrush(QColor::fromRgba(kArcBkMark)));
            p.setBackgroundMode(opaque ? Qt::OpaqueMode : Qt::TransparentMode);
            p.drawArc(box, st.key.start, st.key.span);
        }
        // Only the ring along the ellipse can have been drawn: each row is looked at where
        // the curve passes it, give or take kArcNear pixels.
        const ArcRing ring(box);
        const int rowFrom = std::max(0, ring.FirstRow()), rowTo = std::min(need.height() - 1, ring.LastRow());
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (int y = rowFrom; y <= rowTo; ++y) {
            quint32* row = bits + qsizetype(y) * stride;
            if (top != INT_MAX) st.rows.push_back(quint32(st.pixels.size()));
            int spans[4];
            const int count = ring.Spans(y, need.width(), spans);
            for (int k = 0; k < count; k += 2) {
                const int to = spans[k + 1];
                for (int x = spans[k]; x <= to; ++x) {
                    if (!(x & 15) && x + 16 <= to + 1) {  // sixteen untouched pixels at a time
                        quint64 words[8];
                        std::memcpy(words, row + x, sizeof words);
                        if (!(words[0] | words[1] | words[2] | words[3] | words[4] | words[5] | words[6] | words[7])) {
                            x += 15;
                            continue;
                        }
                    }
                    const quint32 c = row[x];
                    if (!c) continue;
                    if (c != kArcPenMark && c != kArcBkMark) {  // not a plain copy: not kept
                        for (int r = 0; r < need.height(); ++r)
                            std::memset(bits + qsizetype(r) * stride, 0, size_t(need.width()) * 4);
                        st.pixels = {};
                        st.rows = {};
                        return;
                    }
                    row[x] = 0;
                    if (top == INT_MAX) {
                        top = y;
                        st.rows.push_back(0);
                    }
                    st.pixels.push_back(quint16(x << 1 | (c == kArcBkMark)));
                    left = std::min(left, x), right = std::max(right, x);
                    bottom = y;
                }
            }
        }
        if (top != INT_MAX) {
            st.rows.resize(bottom - top + 2);  // (the empty rows after the last dropped)
            st.rows.back() = quint32(st.pixels.size());
            st.bounds = QRect(QPoint(left, top), QPoint(right, bottom));
        }
        st.pixels.shrink_to_fit();
        st.rows.shrink_to_fit();
        st.usable = true;
        if (qint64(m_scratch.width()) * m_scratch.height() > kArcMaxScratch) m_scratch = QImage();
    }

    std::list<ArcStamp> m_list;  // most recently used first
    std::unordered_map<ArcKey, std::list<ArcStamp>::iterator, ArcKeyHash> m_index;
    size_t m_pixels = 0;
    QImage m_scratch;
};

thread_local ArcStamps t_arcStamps;

// Where one axis of an arc's extent, from lo to lo + len on the image, goes in the scratch
// image (scratch = image - origin, size pixels): within the image, at the pad whatever lo
// is; reaching out of it, with the image's edges that it crosses where the image has them
// (the stroke is cut a pixel past them, which moves the steps of the lines cut), so that
// the stamp holds for that place only.
struct ArcAxis {
    int origin, size;
    bool within;
};
ArcAxis PlaceArcAxis(int lo, int len, int image) {
    const int hi = lo + len;
    const bool before = lo < 0;
    const bool after = hi > image - 1;
    if (!before && !after) return {lo - kArcPad, len + 1 + 2 * kArcPad, true};
    if (before && after) return {0, image, false};
    if (before) return {0, hi + 1 + kArcPad, false};
    return {lo - kArcPad, image - (lo - kArcPad), false};
}

}  // namespace

bool ArcFromStamp(DCState& s, int l, int t, int r, int b, int start, int span) {
    if (!DrawingShortcuts() || !s.surface || s.rop != R2_COPYPEN || s.qpen.style() == Qt::NoPen)
        return false;
    const qint64 w = qint64(r) - l, h = qint64(b) - t;
    if (std::abs(w - 1) >= kArcMaxSide || std::abs(h - 1) >= kArcMaxSide) return false;
    // the box's extent on the image, from its left (or right) edge to one pixel before the
    // other
    const int ew = int(std::abs(w - 1)), eh = int(std::abs(h - 1));
    const qint64 x0 = std::min<qint64>(l, r - qint64(1)) + s.org.x();
    const qint64 y0 = std::min<qint64>(t, b - qint64(1)) + s.org.y();
    const QSize size = s.surface->image.size();
    // wholly outside (a stroke cut to within a pixel of the image shows nothing): left to
    // the toolkit, which draws nothing either
    if (x0 + ew <= -2 || y0 + eh <= -2 || x0 >= size.width() + 2 || y0 >= size.height() + 2)
        return false;
    // an image no painter has begun on yet may still share its pixels
    if (!s.surface->painter.isActive()) s.P();
    ThinLineWriter writer(s);
    const ImageClip* target = writer.Target();
    if (!target) return false;
    const ArcAxis ax = PlaceArcAxis(int(x0), ew, size.width());
    const ArcAxis ay = PlaceArcAxis(int(y0), eh, size.height());
    // (dashed arcs reaching out of the image are not drawn the same way each time they are
    // drawn there: left to the toolkit)
    if ((!ax.within || !ay.within) && writer.RunCount()) return false;
    ArcKey key;
    key.w = int(w), key.h = int(h), key.start = start, key.span = span;
    key.runCount = writer.RunCount();
    std::copy(writer.Runs(), writer.Runs() + key.runCount, key.runs.begin());
    key.opaque = writer.OpaqueGaps();
    if (!ax.within) key.x = int(x0), key.imageW = size.width();
    if (!ay.within) key.y = int(y0), key.imageH = size.height();
    const QRect box(l + s.org.x() - ax.origin, t + s.org.y() - ay.origin, int(w) - 1, int(h) - 1);
    const ArcStamp* st = t_arcStamps.Find(key, s.qpen, key.opaque, box, QSize(ax.size, ay.size));
    if (!st) return false;
    ++s.surface->version;
    if (!st->pixels.empty()) {
        // scratch to image
        const int dx = ax.origin, dy = ay.origin;
        const QRect drawn = st->bounds.translated(dx, dy);
        quint32* bits = writer.Bits();
        const qsizetype stride = writer.Stride();
        const quint32 colors[2] = {writer.Color(), writer.Bk()};
        const quint16* px = st->pixels.data();
        const quint32* rows = st->rows.data();
        // rows top to bottom of the drawn pixels within one clip rectangle (the clip's
        // rectangles do not overlap: each pixel is written once)
        for (const QRect& rc : target->rects) {
            const int top = std::max(rc.top(), drawn.top());
            const int bottom = std::min(rc.bottom(), drawn.bottom());
            if (top > bottom || rc.right() < drawn.left() || rc.left() > drawn.right()) continue;
            const bool whole = rc.left() <= drawn.left() && rc.right() >= drawn.right();
            // in scratch x << 1: the rectangle's columns
            const int lo = (rc.left() - dx) * 2, hi = (rc.right() - dx) * 2 + 1;
            for (int y = top; y <= bottom; ++y) {
                quint32* line = bits + qsizetype(y) * stride;
                const int k = y - drawn.top();
                const quint16 *p = px + rows[k], *end = px + rows[k + 1];
                if (whole) {
                    for (; p < end; ++p) line[(*p >> 1) + dx] = colors[*p & 1];
                } else {
                    for (; p < end; ++p)
                        if (*p >= lo && *p <= hi) line[(*p >> 1) + dx] = colors[*p & 1];
                }
            }
        }
    }
    s.MarkDirty(QRect(l, t, r - l, b - t).normalized().adjusted(-8, -8, 8, 8).translated(s.org));
    return true;
}

}  // namespace platform
