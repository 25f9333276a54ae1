// Dashed rows of the line writer (see ThinLineWriter.h): dotted levels run across whole
// panes, and a pixel of the pattern at a time is most of what they cost.
#include "platform/ThinLineWriter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {

namespace {

// One pixel of the pattern at a time: the rest of a row past the last whole group.
void DashRowPlain(quint32* px, int n, const DashRow& d) {
    int s = d.start;
    for (; n > 0; --n, ++px) {
        if (d.wide >> s & 1)
            *px = d.color;
        else if (d.opaque)
            *px = d.bk;
        if (++s == d.period) s = 0;
    }
}

#if defined(__SSE2__)
// Four pixels at a time: each takes the pen's colour where the pattern's bit for it is set,
// else the background's (opaque gaps) or what it had.
void DashRowSse2(quint32* px, int n, const DashRow& d) {
    const __m128i color = _mm_set1_epi32(int(d.color)), bk = _mm_set1_epi32(int(d.bk));
    const __m128i lane = _mm_setr_epi32(1, 2, 4, 8);
    int s = d.start;
    for (; n >= 4; n -= 4, px += 4) {
        const __m128i bits = _mm_set1_epi32(int((d.wide >> s) & 15));
        const __m128i on = _mm_cmpeq_epi32(_mm_and_si128(bits, lane), lane);
        const __m128i under = d.opaque ? bk : _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px),
                         _mm_or_si128(_mm_and_si128(on, color), _mm_andnot_si128(on, under)));
        for (s += 4; s >= d.period;) s -= d.period;
    }
    DashRow rest = d;
    rest.start = s;
    DashRowPlain(px, n, rest);
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARROW_DASH_ROW_AVX2 1
// Eight pixels at a time where the processor has AVX2.
__attribute__((target("avx2"))) void DashRowAvx2(quint32* px, int n, const DashRow& d) {
    const __m256i color = _mm256_set1_epi32(int(d.color)), bk = _mm256_set1_epi32(int(d.bk));
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    int s = d.start;
    for (; n >= 8; n -= 8, px += 8) {
        const __m256i bits = _mm256_set1_epi32(int((d.wide >> s) & 255));
        const __m256i on = _mm256_cmpeq_epi32(_mm256_and_si256(bits, lane), lane);
        const __m256i under = d.opaque ? bk : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), _mm256_blendv_epi8(under, color, on));
        for (s += 8; s >= d.period;) s -= d.period;
    }
    DashRow rest = d;
    rest.start = s;
    DashRowSse2(px, n, rest);
}
#endif

using DashRowFn = void (*)(quint32*, int, const DashRow&);

DashRowFn ChooseDashRow() {
#if defined(TARROW_DASH_ROW_AVX2)
    __builtin_cpu_init();  // this may run among the static constructors
    if (__builtin_cpu_supports("avx2")) return DashRowAvx2;
#endif
#if defined(__SSE2__)
    return DashRowSse2;
#else
    return DashRowPlain;
#endif
}

const DashRowFn g_dashRow = ChooseDashRow();

}  // namespace

void WriteDashRow(quint32* px, int n, const DashRow& d) {
    g_dashRow(px, n, d);
}

}  // namespace platform
