// Polygon stamps (see PolygonStamps.h).
#include "platform/PolygonStamps.h"

#include <array>
#include <climits>
#include <cstring>
#include <list>
#include <unordered_map>

#include "platform/ThinLineWriter.h"

namespace platform {

// Small polygons filled with a solid brush and framed with a thin solid pen - the arrows
// beside a chart's figures, markers of a few points - drawn again from kept stamps. The
// toolkit fills and frames such a polygon into the same pixels wherever it sits, moved by
// whole pixels, as long as nothing of it is cut at the image's edges. So a polygon drawn a
// second time with the same shape (its points less the first) and fill rule is drawn once
// by the toolkit into a scratch image, in marker colours, and which pixels took the pen and
// which the brush is kept; from then on those pixels are written straight into the image,
// moved to where the polygon is, inside the clip. Kept per thread, the least recently used
// going first.
namespace {

constexpr int kMaxPoints = 8;
constexpr int kMaxSide = 64;  // larger polygons are left to the toolkit
constexpr int kPad = 2;       // scratch pixels around the points' extent
constexpr size_t kMaxStamps = 256;
constexpr quint32 kPenMark = 0xffff0000u, kBrushMark = 0xff00ff00u;

struct PolygonKey {
    int n = 0;
    bool winding = false;
    std::array<QPoint, kMaxPoints> shape{};  // each point less the first
    bool operator==(const PolygonKey& o) const {
        return n == o.n && winding == o.winding && shape == o.shape;
    }
};

struct PolygonKeyHash {
    size_t operator()(const PolygonKey& k) const {
        size_t v = size_t(k.n) * 0x9e3779b97f4a7c15ull ^ size_t(k.winding);
        for (int i = 0; i < k.n; ++i) {
            v = (v ^ size_t(unsigned(k.shape[i].x()))) * 0x100000001b3ull;
            v = (v ^ size_t(unsigned(k.shape[i].y()))) * 0x100000001b3ull;
        }
        return v;
    }
};

struct PolygonStamp {
    PolygonKey key;
    int uses = 0;
    bool made = false, usable = false;
    // what was drawn, from the first point: offset and whether the brush's (else the pen's)
    struct Pixel {
        qint16 dx, dy;
        bool brush;
    };
    std::vector<Pixel> pixels;
    QRect bounds;  // of the offsets
};

class PolygonStamps {
public:
    // The stamp for key, counted as used; null until it has been asked for twice.
    const PolygonStamp* Find(const PolygonKey& key) {
        auto it = m_index.find(key);
        if (it == m_index.end()) {
            m_list.push_front(PolygonStamp{key, 1, false, false, {}, {}});
            m_index.emplace(key, m_list.begin());
            if (m_list.size() > kMaxStamps) {
                m_index.erase(m_list.back().key);
                m_list.pop_back();
            }
            return nullptr;
        }
        if (it->second != m_list.begin()) m_list.splice(m_list.begin(), m_list, it->second);
        PolygonStamp& st = m_list.front();
        if (!st.made) {
            if (++st.uses < 2) return nullptr;
            Make(st);
        }
        return st.usable ? &st : nullptr;
    }

private:
    void Make(PolygonStamp& st) {
        st.made = true;
        const PolygonKey& k = st.key;
        QRect extent;
        for (int i = 0; i < k.n; ++i) extent |= QRect(k.shape[i], QSize(1, 1));
        const QPoint origin(kPad - extent.left(), kPad - extent.top());  // of the first point
        const QSize need(extent.width() + 2 * kPad, extent.height() + 2 * kPad);
        if (m_scratch.width() < need.width() || m_scratch.height() < need.height())
            m_scratch = QImage(need.expandedTo(m_scratch.size()), QImage::Format_ARGB32_Premultiplied);
        if (m_scratch.isNull()) return;
        m_scratch.fill(0);
        {
            QPainter p(&m_scratch);
            p.setRenderHint(QPainter::Antialiasing, false);
            QPen pen(QColor::fromRgba(kPenMark));
            pen.setWidth(0);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            p.setBrush(QColor::fromRgba(kBrushMark));
            QPolygon poly(k.n);
            for (int i = 0; i < k.n; ++i) poly.setPoint(i, k.shape[i] + origin);
            p.drawPolygon(poly, k.winding ? Qt::WindingFill : Qt::OddEvenFill);
        }
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
        for (int y = 0; y < need.height(); ++y) {
            const quint32* row = reinterpret_cast<const quint32*>(m_scratch.constScanLine(y));
            for (int x = 0; x < need.width(); ++x) {
                const quint32 c = row[x];
                if (!c) continue;
                if (c != kPenMark && c != kBrushMark) {  // not a plain copy: not kept
                    st.pixels = {};
                    return;
                }
                // a pixel at the scratch's border may have been cut by it
                if (x == 0 || y == 0 || x == need.width() - 1 || y == need.height() - 1) {
                    st.pixels = {};
                    return;
                }
                st.pixels.push_back({qint16(x - origin.x()), qint16(y - origin.y()), c == kBrushMark});
                left = std::min(left, x - origin.x()), right = std::max(right, x - origin.x());
                top = std::min(top, y - origin.y()), bottom = std::max(bottom, y - origin.y());
            }
        }
        if (top != INT_MAX) st.bounds = QRect(QPoint(left, top), QPoint(right, bottom));
        st.pixels.shrink_to_fit();
        st.usable = true;
    }

    std::list<PolygonStamp> m_list;  // most recently used first
    std::unordered_map<PolygonKey, std::list<PolygonStamp>::iterator, PolygonKeyHash> m_index;
    QImage m_scratch;
};

thread_local PolygonStamps t_polygonStamps;

}  // namespace

bool PolygonFromStamp(DCState& s, const POINT* pts, int n) {
    if (!DrawingShortcuts() || !s.surface || n < 3 || n > kMaxPoints || s.rop != R2_COPYPEN ||
        s.qpen.style() != Qt::SolidLine || s.qpen.width() != 0 || s.qbrush.style() != Qt::SolidPattern ||
        s.qbrush.color().alpha() != 255)
        return false;
    PolygonKey key;
    key.n = n;
    key.winding = s.fillMode == WINDING;
    QRect extent;
    for (int i = 0; i < n; ++i) {
        const qint64 dx = qint64(pts[i].x) - pts[0].x, dy = qint64(pts[i].y) - pts[0].y;
        if (std::abs(dx) >= kMaxSide || std::abs(dy) >= kMaxSide) return false;
        key.shape[i] = QPoint(int(dx), int(dy));
        extent |= QRect(key.shape[i], QSize(1, 1));
    }
    // the first point on the image; the polygon and a pad around it wholly inside
    const qint64 x0 = qint64(pts[0].x) + s.org.x(), y0 = qint64(pts[0].y) + s.org.y();
    const QSize size = s.surface->image.size();
    if (x0 + extent.left() - kPad < 0 || y0 + extent.top() - kPad < 0 ||
        x0 + extent.right() + kPad >= size.width() || y0 + extent.bottom() + kPad >= size.height())
        return false;
    // an image no painter has begun on yet may still share its pixels
    if (!s.surface->painter.isActive()) s.P();
    ThinLineWriter writer(s);
    const ImageClip* target = writer.Target();
    if (!target) return false;
    const PolygonStamp* st = t_polygonStamps.Find(key);
    if (!st) return false;
    ++s.surface->version;
    const quint32 colors[2] = {writer.Color(), 0xff000000u | s.qbrush.color().rgb()};
    quint32* bits = writer.Bits();
    const qsizetype stride = writer.Stride();
    const QRect drawn = st->bounds.translated(int(x0), int(y0));
    const bool whole = std::any_of(target->rects.begin(), target->rects.end(),
                                   [&](const QRect& r) { return r.contains(drawn); });
    for (const PolygonStamp::Pixel& p : st->pixels) {
        const int x = int(x0) + p.dx, y = int(y0) + p.dy;
        if (!whole && std::none_of(target->rects.begin(), target->rects.end(),
                                   [&](const QRect& r) { return r.contains(x, y); }))
            continue;
        bits[qsizetype(y) * stride + x] = colors[p.brush];
    }
    // the stamp's pixels are all it wrote: a small arrow in a panel's row stays inside the row
    s.MarkDirty(drawn);
    return true;
}

}  // namespace platform
