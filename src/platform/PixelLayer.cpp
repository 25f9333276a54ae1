// Layers: what one drawing put on a DC's image, put down again in one pass (see Gdi.h).
//
// A drawing through the DC is a function of the DC's state, the drawing's own inputs and, at
// each pixel it blends over, that pixel as it was. Capturing runs the drawing twice: over
// the image as it is, and over the same image with the top bit of every colour channel
// flipped. A pixel that either run changed and that no blend touched came out the same in
// both (a copy of a colour, whatever lay under it) and is kept as that colour. A pixel a
// blend touched (text written through a mask), or that came out differently in the two runs,
// depends on what lay under it: it is kept with what lay under it the first time, and the
// layer is put down only while that is still there. Drawing that goes through the toolkit's
// painter may blend anywhere (antialiased glyphs and shapes) and is not kept at all.
#include <algorithm>
#include <cstring>

#include "platform/PlatformPrivate.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARROW_LAYER_AVX2 1
#endif

struct CPixelLayer {
    // What the drawing read of the DC besides the pixels
    struct State {
        QSize size;
        qsizetype stride = 0;
        QImage::Format format = QImage::Format_Invalid;
        QPoint org, cur;
        QRegion clip;
        bool clipped = false;
        COLORREF text = 0, bk = 0;
        int bkMode = 0, rop = 0, fillMode = 0, stretchMode = 0;
        UINT textAlign = 0;
        QPen pen;
        QBrush brush;
        QFont font;
        bool operator==(const State& o) const {
            return size == o.size && stride == o.stride && format == o.format && org == o.org &&
                   cur == o.cur && clipped == o.clipped && (!clipped || clip == o.clip) &&
                   text == o.text && bk == o.bk && bkMode == o.bkMode && rop == o.rop &&
                   fillMode == o.fillMode && stretchMode == o.stretchMode &&
                   textAlign == o.textAlign && pen == o.pen && brush == o.brush && font == o.font;
        }
    } state;
    // Pixels by groups of eight in a row of memory: the first one's offset from the image's
    // first pixel, which of the eight are kept (bit i: pixel i) and eight values each.
    struct Groups {
        std::vector<quint32> offsets;
        std::vector<quint8> masks;
        std::vector<quint32> values;
        void Add(quint32 offset, quint8 mask, const quint32* eight) {
            offsets.push_back(offset);
            masks.push_back(mask);
            values.insert(values.end(), eight, eight + 8);
        }
    };
    Groups under;  // what lay under the pixels that depend on it, at the capture
    Groups drawn;  // every pixel the drawing changed or depends on, as it came out
    QRect bounds;  // of the drawn pixels, in the image
    QPoint curAfter;  // the current position the drawing left
    size_t Bytes() const {
        return (under.offsets.size() + drawn.offsets.size()) * (4 + 1 + 32);
    }
};

namespace platform {
namespace {

bool Layerable(const DCState& s) {
    if (!DrawingShortcuts() || !s.surface) return false;
    const Surface& sf = *s.surface;
    const QImage::Format f = sf.image.format();
    return sf.Ratio() == 1.0 && sf.image.isDetached() && !sf.image.isNull() &&
           (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied) &&
           qint64(sf.image.height()) * (sf.image.bytesPerLine() / 4) < (qint64(1) << 31);
}

CPixelLayer::State StateOf(DCState& s) {
    CPixelLayer::State st;
    const QImage& img = s.surface->image;
    st.size = img.size();
    st.stride = img.bytesPerLine() / 4;
    st.format = img.format();
    st.org = s.org, st.cur = s.cur;
    st.clipped = s.Clipped();
    if (st.clipped) st.clip = s.EffectiveClip();
    st.text = s.text, st.bk = s.bk;
    st.bkMode = s.bkMode, st.rop = s.rop, st.fillMode = s.fillMode, st.stretchMode = s.stretchMode;
    st.textAlign = s.textAlign;
    st.pen = s.qpen, st.brush = s.qbrush, st.font = s.qfont;
    return st;
}

// Whether the kept pixels of a group equal the image's.
bool SameAsKept(const quint32* px, quint8 mask, const quint32* kept) {
    for (int i = 0; i < 8; ++i)
        if ((mask >> i & 1) && px[i] != kept[i]) return false;
    return true;
}

void PutGroup(quint32* px, quint8 mask, const quint32* values) {
    if (mask == 0xff) {
        std::memcpy(px, values, 32);
        return;
    }
    for (int i = 0; i < 8; ++i)
        if (mask >> i & 1) px[i] = values[i];
}

#if defined(TARROW_LAYER_AVX2)
__attribute__((target("avx2"))) bool SameAsKeptAvx2(const quint32* image, const CPixelLayer::Groups& g) {
    const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    for (size_t i = 0; i < g.offsets.size(); ++i) {
        const __m256i lanes =
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(g.masks[i]), bits), bits);
        const __m256i now = _mm256_maskload_epi32(reinterpret_cast<const int*>(image + g.offsets[i]), lanes);
        const __m256i kept = _mm256_and_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.values.data() + 8 * i)), lanes);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(now, kept)) != -1) return false;
    }
    return true;
}

__attribute__((target("avx2"))) void PutAvx2(quint32* image, const CPixelLayer::Groups& g) {
    const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    for (size_t i = 0; i < g.offsets.size(); ++i) {
        const __m256i lanes =
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(g.masks[i]), bits), bits);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(image + g.offsets[i]), lanes,
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.values.data() + 8 * i)));
    }
}

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

bool AllSameAsKept(const quint32* image, const CPixelLayer::Groups& g) {
#if defined(TARROW_LAYER_AVX2)
    if (HasAvx2()) return SameAsKeptAvx2(image, g);
#endif
    for (size_t i = 0; i < g.offsets.size(); ++i)
        if (!SameAsKept(image + g.offsets[i], g.masks[i], g.values.data() + 8 * i)) return false;
    return true;
}

void PutAll(quint32* image, const CPixelLayer::Groups& g) {
#if defined(TARROW_LAYER_AVX2)
    if (HasAvx2()) {
        PutAvx2(image, g);
        return;
    }
#endif
    for (size_t i = 0; i < g.offsets.size(); ++i) PutGroup(image + g.offsets[i], g.masks[i], g.values.data() + 8 * i);
}

}  // namespace
}  // namespace platform

using namespace platform;

std::shared_ptr<const CPixelLayer> CDC::CaptureLayer(const std::function<void()>& paint, const CRect& area) {
    if (!paint) return nullptr;
    if (!Layerable(*d)) {
        paint();
        return nullptr;
    }
    const std::shared_ptr<Surface> held = d->surface;  // (kept whatever the drawing selects)
    Surface& sf = *held;
    const CPixelLayer::State before = StateOf(*d);
    const QSize size = sf.image.size();
    const qsizetype stride = sf.image.bytesPerLine() / 4;
    const QRect r = QRect(area.left, area.top, area.Width(), area.Height()).translated(d->org) &
                    QRect(QPoint(0, 0), size);
    if (r.isEmpty()) {
        paint();
        return nullptr;
    }
    const size_t w = size_t(r.width()), count = w * size_t(r.height());
    const auto row = [&](int y) { return reinterpret_cast<quint32*>(sf.image.bits()) + qsizetype(y) * stride + r.left(); };
    // The area's pixels, row after row, out of the image or into it.
    const auto take = [&](std::vector<quint32>& into) {
        into.resize(count);
        for (int y = r.top(); y <= r.bottom(); ++y) std::memcpy(into.data() + size_t(y - r.top()) * w, row(y), w * 4);
    };
    const auto give = [&](const std::vector<quint32>& from) {
        for (int y = r.top(); y <= r.bottom(); ++y) std::memcpy(row(y), from.data() + size_t(y - r.top()) * w, w * 4);
    };
    std::vector<quint32> under, drawn, flipped;
    take(under);
    // (the flipped background must stay a valid image: every pixel opaque)
    const bool opaque = sf.image.format() == QImage::Format_RGB32 ||
                        std::all_of(under.begin(), under.end(), [](quint32 p) { return p >> 24 == 0xff; });
    LayerRecorder first, second;
    // Runs the drawing with rec listening (taken off again should the drawing throw); false
    // where the DC draws on another image afterwards or one of another shape.
    const auto run = [&](LayerRecorder& rec) {
        struct Listening {
            Surface& sf;
            ~Listening() { sf.recorder = nullptr; }
        } listening{sf};
        sf.recorder = &rec;
        paint();
        return d->surface == held && Layerable(*d) && sf.image.size() == size &&
               sf.image.bytesPerLine() / 4 == stride;
    };
    if (!run(first) || first.broken || !opaque) return nullptr;
    // The drawing leaves the state as it found it but for the current position; the second
    // run starts from the same.
    const CPixelLayer::State after = StateOf(*d);
    CPixelLayer::State atStart = after;
    atStart.cur = before.cur;
    if (!(atStart == before)) return nullptr;
    take(drawn);
    flipped.resize(count);
    for (size_t i = 0; i < count; ++i) flipped[i] = under[i] ^ 0x808080u;
    give(flipped);
    d->cur = before.cur;
    bool ran = false;
    try {
        ran = run(second);
    } catch (...) {
        if (sf.image.size() == size && sf.image.bytesPerLine() / 4 == stride) give(drawn);
        throw;
    }
    const bool same = ran && !second.broken && StateOf(*d) == after;
    if (same) take(flipped);
    if (sf.image.size() == size && sf.image.bytesPerLine() / 4 == stride && sf.image.isDetached())
        give(drawn);  // the image as the one drawing left it
    ++sf.version;
    if (!same) return nullptr;
    // The pixels blends touched.
    std::vector<quint8> blended(count, 0);
    for (const LayerRecorder* rec : {&first, &second})
        for (const QRect& rect : rec->blended) {
            const QRect part = rect & r;
            for (int y = part.top(); y <= part.bottom(); ++y)
                std::memset(blended.data() + size_t(y - r.top()) * w + size_t(part.left() - r.left()), 1,
                            size_t(part.width()));
        }
    auto layer = std::make_shared<CPixelLayer>();
    layer->state = before;
    layer->curAfter = after.cur;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); x += 8) {
            quint8 keep = 0, depends = 0;
            quint32 values[8] = {}, lay[8] = {};
            const int n = std::min(8, r.right() + 1 - x);
            for (int i = 0; i < n; ++i) {
                const size_t p = size_t(y - r.top()) * w + size_t(x + i - r.left());
                // (a glyph's faint edge may leave both backgrounds as they were and still
                // change a third: what lies under a blend always counts)
                const bool untouched = drawn[p] == under[p] && flipped[p] == (under[p] ^ 0x808080u);
                if (untouched && !blended[p]) continue;
                keep |= quint8(1u << i);
                values[i] = drawn[p];
                if (blended[p] || drawn[p] != flipped[p]) {
                    depends |= quint8(1u << i);
                    lay[i] = under[p];
                }
                left = std::min(left, x + i), right = std::max(right, x + i);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
            const quint32 offset = quint32(qsizetype(y) * stride + x);
            if (keep) layer->drawn.Add(offset, keep, values);
            if (depends) layer->under.Add(offset, depends, lay);
        }
    if (left <= right) layer->bounds = QRect(QPoint(left, top), QPoint(right, bottom));
    return layer;
}

bool CDC::PutLayer(const CPixelLayer& layer) {
    if (!Layerable(*d)) return false;
    Surface& sf = *d->surface;
    if (!(StateOf(*d) == layer.state)) return false;
    // (a pixel group may reach past the last pixel of the image; its lanes there are off)
    quint32* bits = reinterpret_cast<quint32*>(sf.image.bits());
    if (!AllSameAsKept(bits, layer.under)) return false;
    ++sf.version;
    PutAll(bits, layer.drawn);
    d->cur = layer.curAfter;
    if (d->wnd && !layer.bounds.isEmpty()) d->MarkDirty(layer.bounds);
    return true;
}

size_t CDC::LayerBytes(const CPixelLayer& layer) {
    return layer.Bytes();
}
