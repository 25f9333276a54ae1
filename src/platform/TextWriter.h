#pragma once
// One-line text written straight into a window's or bitmap's image: the glyph blending of the
// toolkit's raster engine, four or eight pixels at a time (SSE2, AVX2).
#include <vector>

#include "platform/PlatformPrivate.h"

namespace platform {

// px[i] = c * a[i] + px[i] * (255 - a[i]) per channel, each product over 255 rounded on its
// own: the colour itself where a is 255, the pixel as it was where a is 0; four pixels at a
// time with SSE2, eight with AVX2 where the processor has it
void BlendRow(quint32* px, const uchar* a, int n, quint32 c);

// Text written straight into a ratio-1 image of 32-bit pixels drawn on through a plain
// translation, pixel for pixel what the toolkit's raster engine writes for it: a glyph of
// plain coverage a blends the pen's colour c over a pixel d as c * a + d * (255 - a) / 255
// per channel (each product rounded on its own, no gamma correction), and a fill of an
// opaque colour stores it. Only inside the DC's clip, and the limit when one is set. The
// painter is not needed: what it would be given is the DC's state.
class TextWriter {
public:
    TextWriter() = default;  // writes nothing
    explicit TextWriter(DCState& s);
    explicit operator bool() const { return m_bits != nullptr; }
    void Limit(const QRect& logical) {
        m_box = logical.translated(m_org);
        m_limited = true;
    }
    void Fill(const QRect& logical, COLORREF color);
    // the mask with the left end of its baseline at logical (x, baseline)
    void Blend(const TextMask& mask, int x, int baseline, COLORREF color);

private:
    // A one-layer mask lying whole in sight over pixels of one colour: the painted copy
    // where it was blended in these colours, else blended and kept as the painted copy.
    // False (nothing written) where the layer is cut or the pixels under it differ.
    bool BlendOverOneColour(const TextMask& mask, QPoint origin, quint32 c);
    // the parts of a device rectangle inside the clip (and the limit)
    template <class F>
    void Parts(QRect r, F f) {
        if (m_limited) r &= m_box;
        if (r.isEmpty()) return;
        for (const QRect& c : *m_clip) {
            const QRect part = r & c;
            if (!part.isEmpty()) f(part);
        }
    }
    quint32* m_bits = nullptr;
    qsizetype m_stride = 0;
    QPoint m_org;
    const std::vector<QRect>* m_clip = nullptr;
    QRect m_box;
    bool m_limited = false;
};

}  // namespace platform
