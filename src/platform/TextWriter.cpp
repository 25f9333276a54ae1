// Glyph blending straight into an image (see TextWriter.h).
#include "platform/TextWriter.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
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
    int i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(int(c));
    for (; i + 8 <= n; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i + 4), four);
    }
#endif
    for (; i < n; ++i) px[i] = c;
}
}  // namespace

void BlendRow(quint32* px, const uchar* a, int n, quint32 c) {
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

void TextWriter::Blend(const TextMask& mask, int x, int baseline, COLORREF color) {
    const quint32 c = 0xff000000u | ToQColor(color).rgb();
    const QPoint origin = QPoint(x, baseline) + m_org;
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
