// Glyph blending straight into an image (see TextWriter.h).
#include "platform/TextWriter.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {

namespace {
// x * a / 255 per 8-bit channel, rounded as the raster engine rounds it
inline quint32 ByteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

#if defined(__SSE2__)
// ByteMul of 16-bit lanes each holding one channel
inline __m128i ByteMul16(__m128i x, __m128i a) {
    __m128i t = _mm_mullo_epi16(x, a);
    t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
    t = _mm_add_epi16(t, _mm_set1_epi16(0x80));
    return _mm_srli_epi16(t, 8);
}
#endif
// n pixels of colour c from px on, eight at a time where the processor has SSE2 (the
// compiler leaves a plain loop of stores at one a time)
inline void FillRow(quint32* px, int n, quint32 c) {
#if defined(__SSE2__)
    if (n >= 4) {
        // eight at a time, then four, then the last four again over what is already done:
        // a row of a panel or a label is a few dozen pixels, where the odd ones one by one
        // would cost as much as the rest
        const __m128i four = _mm_set1_epi32(int(c));
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), four);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i + 4), four);
        }
        if (i + 4 <= n) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), four);
            i += 4;
        }
        if (i < n) _mm_storeu_si128(reinterpret_cast<__m128i*>(px + n - 4), four);
        return;
    }
#endif
    for (int i = 0; i < n; ++i) px[i] = c;
}
}  // namespace

namespace {

// Four pixels and what is left one by one: the SSE2 blend every x86-64 processor has.
void BlendRowSse2(quint32* px, const uchar* a, int n, quint32 c) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(int(c)), zero);
    const __m128i full = _mm_set1_epi16(0xff);
    for (; i + 4 <= n; i += 4) {
        quint32 k4;
        std::memcpy(&k4, a + i, 4);
        if (!k4) continue;
        if (k4 == 0xffffffffu) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), _mm_set1_epi32(int(c)));
            continue;
        }
        __m128i k = _mm_cvtsi32_si128(int(k4));
        k = _mm_unpacklo_epi8(k, k);
        k = _mm_unpacklo_epi16(k, k);  // each pixel's coverage in its four channels
        const __m128i klo = _mm_unpacklo_epi8(k, zero), khi = _mm_unpackhi_epi8(k, zero);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
        const __m128i lo = _mm_add_epi16(ByteMul16(colour, klo),
                                         ByteMul16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, klo)));
        const __m128i hi = _mm_add_epi16(ByteMul16(colour, khi),
                                         ByteMul16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, khi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        const quint32 k = a[i];
        if (k == 255)
            px[i] = c;
        else if (k)
            px[i] = ByteMul(c, k) + ByteMul(px[i], 255 - k);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARROW_BLEND_AVX2 1
// ByteMul of 16-bit lanes, sixteen channels at a time
__attribute__((target("avx2"))) inline __m256i ByteMul16x2(__m256i x, __m256i a) {
    __m256i t = _mm256_mullo_epi16(x, a);
    t = _mm256_add_epi16(t, _mm256_srli_epi16(t, 8));
    t = _mm256_add_epi16(t, _mm256_set1_epi16(0x80));
    return _mm256_srli_epi16(t, 8);
}

// Eight pixels d under coverage k8 (a byte each), blended with colour (its channels in
// 16-bit lanes)
__attribute__((target("avx2"))) inline __m256i Blend8(quint64 k8, __m256i d, __m256i spread, __m256i zero,
                                                       __m256i colour, __m256i full) {
    const __m256i k = _mm256_shuffle_epi8(_mm256_set1_epi64x(qint64(k8)), spread);
    const __m256i klo = _mm256_unpacklo_epi8(k, zero), khi = _mm256_unpackhi_epi8(k, zero);
    const __m256i lo = _mm256_add_epi16(ByteMul16x2(colour, klo),
                                        ByteMul16x2(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, klo)));
    const __m256i hi = _mm256_add_epi16(ByteMul16x2(colour, khi),
                                        ByteMul16x2(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, khi)));
    return _mm256_packus_epi16(lo, hi);
}

// Eight pixels at a time where the processor has AVX2, the same sums lane for lane: a text's
// rows are mostly partly covered pixels, each blended in full.
__attribute__((target("avx2"))) void BlendRowAvx2(quint32* px, const uchar* a, int n, quint32 c) {
    int i = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i solid = _mm256_set1_epi32(int(c));
    const __m256i colour = _mm256_unpacklo_epi8(solid, zero);
    const __m256i full = _mm256_set1_epi16(0xff);
    // byte j of pixel p's coverage to the four channels of p: pixels 0-3 in the low lane,
    // 4-7 in the high one
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,  //
                                            4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
    for (; i + 8 <= n; i += 8) {
        quint64 k8;
        std::memcpy(&k8, a + i, 8);
        if (!k8) continue;
        if (k8 == ~quint64(0)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + i), solid);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + i), Blend8(k8, d, spread, zero, colour, full));
    }
    if (i < n) {
        // the last one to seven pixels under a mask of their lanes, which reads and writes
        // nothing past them
        quint64 k8 = 0;
        std::memcpy(&k8, a + i, size_t(n - i));
        if (!k8) return;
        const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        int* at = reinterpret_cast<int*>(px + i);
        const __m256i d = _mm256_maskload_epi32(at, lanes);
        _mm256_maskstore_epi32(at, lanes, Blend8(k8, d, spread, zero, colour, full));
    }
}
#endif

using BlendRowFn = void (*)(quint32*, const uchar*, int, quint32);

BlendRowFn ChooseBlendRow() {
#if defined(TARROW_BLEND_AVX2)
    __builtin_cpu_init();  // this may run among the static constructors, before the library's own
    if (__builtin_cpu_supports("avx2")) return BlendRowAvx2;
#endif
    return BlendRowSse2;
}

const BlendRowFn g_blendRow = ChooseBlendRow();

}  // namespace

void BlendRow(quint32* px, const uchar* a, int n, quint32 c) {
    g_blendRow(px, a, n, c);
}

TextWriter::TextWriter(DCState& s) {
    if (!DrawingShortcuts() || !s.surface) return;
    Surface& sf = *s.surface;
    if (sf.Ratio() != 1.0 || !sf.image.isDetached() || !GlyphBlendingAsMasks()) return;
    const QImage::Format f = sf.image.format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied) return;
    if (sf.painter.isActive()) {
        if (sf.painter.opacity() != 1.0) return;
        if (sf.owner == &s) {
            const QTransform& t = sf.painter.worldTransform();
            if (t.type() > QTransform::TxTranslate || t.dx() != s.org.x() ||
                t.dy() != s.org.y())
                return;
        }
    }
    ++sf.version;
    m_org = s.org;
    m_clip = &s.ClipInImage().rects;
    m_bits = reinterpret_cast<quint32*>(sf.image.bits());
    m_stride = sf.image.bytesPerLine() / 4;
}

void TextWriter::Fill(const QRect& logical, COLORREF color) {
    const quint32 c = 0xff000000u | ToQColor(color).rgb();
    Parts(logical.translated(m_org), [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            FillRow(m_bits + qsizetype(y) * m_stride + r.left(), r.width(), c);
    });
}

namespace {
// Whether n pixels from row on are all v.
bool AllOf(const quint32* row, int n, quint32 v) {
#if defined(__SSE2__)
    if (n >= 4) {
        // four at a time, the last four over the end of the others
        const __m128i four = _mm_set1_epi32(int(v));
        auto same = [&](int i) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
            return _mm_movemask_epi8(_mm_cmpeq_epi32(d, four)) == 0xffff;
        };
        for (int i = 0; i + 4 <= n; i += 4)
            if (!same(i)) return false;
        return same(n - 4);
    }
#endif
    for (int i = 0; i < n; ++i)
        if (row[i] != v) return false;
    return true;
}
// n pixels from src to dst, the few of a glyph's row without a call: four at a time where
// the processor has SSE2, the last four over the end of the others
inline void CopyRow(quint32* dst, const quint32* src, int n) {
#if defined(__SSE2__)
    if (n >= 4) {
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        if (i < n)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 4),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 4)));
        return;
    }
#endif
    for (int i = 0; i < n; ++i) dst[i] = src[i];
}
}  // namespace

bool TextWriter::BlendOverOneColour(const TextMask& mask, QPoint origin, quint32 c) {
    const TextMask::Layer& layer = mask.layers.front();
    const QRect at = layer.rect.translated(origin);
    if (m_limited && !m_box.contains(at)) return false;
    if (std::none_of(m_clip->begin(), m_clip->end(), [&](const QRect& r) { return r.contains(at); }))
        return false;
    const int w = at.width(), h = at.height();
    quint32* const first = m_bits + qsizetype(at.top()) * m_stride + at.left();
    const quint32 back = *first;
    for (int y = 0; y < h; ++y)
        if (!AllOf(first + qsizetype(y) * m_stride, w, back)) return false;
    const size_t pixels = size_t(w) * size_t(h);
    TextMask::Painted* const painted = mask.painted;
    const int copies = std::clamp(mask.copies, 1, TextMask::kMostPainted);
    for (int k = 0; k < copies; ++k) {
        const TextMask::Painted& kept = painted[k];
        if (kept.pixels.size() != pixels || kept.colour != c || kept.back != back) continue;
        for (int y = 0; y < h; ++y) CopyRow(first + qsizetype(y) * m_stride, kept.pixels.data() + size_t(y) * w, w);
        // the copy found goes first, the others keep their order behind it
        std::rotate(painted, painted + k, painted + k + 1);
        return true;
    }
    // blended anew, kept in place of the copy found or written longest ago, which goes first
    std::rotate(painted, painted + copies - 1, painted + copies);
    TextMask::Painted& kept = painted[0];
    CountPaintedCopyMade();
    kept.pixels.resize(pixels);
    for (int y = 0; y < h; ++y) {
        quint32* row = first + qsizetype(y) * m_stride;
        BlendRow(row, layer.coverage.data() + size_t(y) * w, w, c);
        CopyRow(kept.pixels.data() + size_t(y) * w, row, w);
    }
    kept.colour = c;
    kept.back = back;
    return true;
}

void TextWriter::Blend(const TextMask& mask, int x, int baseline, COLORREF color) {
    const quint32 c = 0xff000000u | ToQColor(color).rgb();
    const QPoint origin = QPoint(x, baseline) + m_org;
    if (mask.layers.size() == 1 && BlendOverOneColour(mask, origin, c)) return;
    for (const TextMask::Layer& layer : mask.layers) {
        const QRect at = layer.rect.translated(origin);
        Parts(at, [&](const QRect& r) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                BlendRow(m_bits + qsizetype(y) * m_stride + r.left(),
                         layer.coverage.data() + qsizetype(y - at.top()) * at.width() +
                             (r.left() - at.left()),
                         r.width(), c);
        });
    }
}

}  // namespace platform
