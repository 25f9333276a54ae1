// Rows of the line writer (see ThinLineWriter.h), several pixels at a time: levels, dotted or
// solid, run across whole panes, and for dotted ones a pixel of the pattern at a time was most
// of what they cost. And the runs of lines it keeps (LineRuns).
#include "platform/ThinLineWriter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {

namespace {

// (The row writers read the pattern into locals first: a store of pixels may change any of its
// fields, as far as the compiler knows.)

// One pixel of the pattern at a time: the rest of a row past the last whole group.
void DashRowPlain(quint32* px, int n, const DashRow& d) {
    const quint64 wide = d.wide;
    const int period = d.period;
    const quint32 color = d.color, bk = d.bk;
    const bool opaque = d.opaque;
    int s = d.start;
    for (; n > 0; --n, ++px) {
        if (wide >> s & 1)
            *px = color;
        else if (opaque)
            *px = bk;
        if (++s == period) s = 0;
    }
}

#if defined(__SSE2__)
// Four pixels at a time: each takes the pen's colour where the pattern's bit for it is set,
// else the background's (opaque gaps) or what it had.
void DashRowSse2(quint32* px, int n, const DashRow& d) {
    const __m128i color = _mm_set1_epi32(int(d.color)), bk = _mm_set1_epi32(int(d.bk));
    const __m128i lane = _mm_setr_epi32(1, 2, 4, 8);
    const quint64 wide = d.wide;
    const int period = d.period, step = 4 % period;
    const bool opaque = d.opaque;
    int s = d.start;
    for (; n >= 4; n -= 4, px += 4) {
        const __m128i bits = _mm_set1_epi32(int((wide >> s) & 15));
        const __m128i on = _mm_cmpeq_epi32(_mm_and_si128(bits, lane), lane);
        const __m128i under = opaque ? bk : _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px),
                         _mm_or_si128(_mm_and_si128(on, color), _mm_andnot_si128(on, under)));
        s += step;  // (s and step below the period: one period at most over)
        if (s >= period) s -= period;
    }
    DashRow rest = d;
    rest.start = s;
    DashRowPlain(px, n, rest);
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARROW_ROWS_AVX2 1
// Eight pixels at a time where the processor has AVX2.
__attribute__((target("avx2"))) void DashRowAvx2(quint32* px, int n, const DashRow& d) {
    const __m256i color = _mm256_set1_epi32(int(d.color)), bk = _mm256_set1_epi32(int(d.bk));
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const quint64 wide = d.wide;
    const int period = d.period, step = 8 % period;
    const bool opaque = d.opaque;
    int s = d.start;
    for (; n >= 8; n -= 8, px += 8) {
        const __m256i bits = _mm256_set1_epi32(int((wide >> s) & 255));
        const __m256i on = _mm256_cmpeq_epi32(_mm256_and_si256(bits, lane), lane);
        const __m256i under = opaque ? bk : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), _mm256_blendv_epi8(under, color, on));
        s += step;  // (s and step below the period: one period at most over)
        if (s >= period) s -= period;
    }
    DashRow rest = d;
    rest.start = s;
    DashRowSse2(px, n, rest);
}
#endif

void SolidRowPlain(quint32* px, int n, quint32 color) {
    const quint32 four[4] = {color, color, color, color};
    for (; n >= 4; n -= 4, px += 4) std::memcpy(px, four, sizeof four);
    for (; n > 0; --n) *px++ = color;
}

#if defined(TARROW_ROWS_AVX2)
__attribute__((target("avx2"))) void SolidRowAvx2(quint32* px, int n, quint32 color) {
    const __m256i eight = _mm256_set1_epi32(int(color));
    for (; n >= 8; n -= 8, px += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), eight);
    SolidRowPlain(px, n, color);
}
#endif

using DashRowFn = void (*)(quint32*, int, const DashRow&);
using SolidRowFn = void (*)(quint32*, int, quint32);

SolidRowFn ChooseSolidRow() {
#if defined(TARROW_ROWS_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return SolidRowAvx2;
#endif
    return SolidRowPlain;
}

const SolidRowFn g_solidRow = ChooseSolidRow();

DashRowFn ChooseDashRow() {
#if defined(TARROW_ROWS_AVX2)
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

void WriteSolidRow(quint32* px, int n, quint32 color) {
    g_solidRow(px, n, color);
}

void WriteDashRow(quint32* px, int n, const DashRow& d) {
    g_dashRow(px, n, d);
}

}  // namespace platform

namespace platform {

namespace {

// What a run's pixels depend on besides its ends (the colours aside): see LineRuns. A clip
// of more rectangles than are held here is not kept.
struct RunState {
    static constexpr int kMaxRects = 4;
    QPoint org;
    QSize size;
    qsizetype stride = 0;
    int period = 0;
    quint64 onMask = 0;
    bool opaque = false;
    int rectCount = 0;
    QRect rects[kMaxRects];
    static bool Keepable(const ThinLineWriter& w) { return w.Target()->rects.size() <= size_t(kMaxRects); }
    bool Same(const ThinLineWriter& w) const {
        const ImageClip& t = *w.Target();
        return org == w.Origin() && stride == w.Stride() && period == w.Period() &&
               onMask == w.OnMask() && opaque == w.OpaqueGaps() && size == t.size &&
               size_t(rectCount) == t.rects.size() && std::equal(rects, rects + rectCount, t.rects.begin());
    }
    void Take(const ThinLineWriter& w) {
        const ImageClip& t = *w.Target();
        org = w.Origin(), size = t.size, stride = w.Stride();
        period = w.Period(), onMask = w.OnMask(), opaque = w.OpaqueGaps();
        rectCount = int(t.rects.size());
        std::copy(t.rects.begin(), t.rects.end(), rects);
    }
};

struct KeptRun {
    enum class Stage : uchar { Seen, Kept, NotKept } stage = Stage::Seen;  // under state
    RunState state;
    std::vector<POINT> copy;     // the ends recorded
    std::vector<quint32> words;  // the record (LinePixelRecord)
    size_t Bytes() const { return copy.capacity() * sizeof(POINT) + words.capacity() * sizeof(quint32); }
};

// Runs by where their ends are and how many: sets of a few, the least recently asked for in a
// set giving way; the records together kept under a bound. What a run is found by is kept
// apart from the rest, a set to a cache line.
class RunTable {
public:
    static constexpr int kSets = 1024, kWays = 4;
    static constexpr size_t kMaxBytes = size_t(32) << 20;

    // The run of those ends, or a slot given to them, emptied (*fresh).
    KeptRun& Find(const POINT* ends, int count, bool* fresh) {
        const size_t h = (reinterpret_cast<quintptr>(ends) >> 3) * 0x9e3779b97f4a7c15ull ^ size_t(count);
        const size_t set = (h >> 20) % kSets;
        Key* keys = m_keys[set].ways;
        ++m_clock;
        int victim = 0;
        for (int i = 0; i < kWays; ++i) {
            Key& k = keys[i];
            if (k.ends == ends && k.count == count) {
                k.used = m_clock;
                *fresh = false;
                return m_runs[set * kWays + size_t(i)];
            }
            if (m_clock - k.used > m_clock - keys[victim].used) victim = i;
        }
        KeptRun& run = m_runs[set * kWays + size_t(victim)];
        Drop(run);
        keys[victim] = Key{ends, count, m_clock};
        *fresh = true;
        return run;
    }
    // Frees what the run keeps; it is seen anew.
    void Drop(KeptRun& r) {
        if (r.stage == KeptRun::Stage::Kept) m_bytes -= r.Bytes();
        Free(r);
        r.stage = KeptRun::Stage::Seen;
    }
    // Whether the run's new record fits under the bound (else it is freed).
    bool Keep(KeptRun& r) {
        if (m_bytes + r.Bytes() > kMaxBytes) {
            Free(r);
            return false;
        }
        m_bytes += r.Bytes();
        r.stage = KeptRun::Stage::Kept;
        return true;
    }

private:
    static void Free(KeptRun& r) {
        std::vector<POINT>().swap(r.copy);  // (assigning an empty one would keep the memory)
        std::vector<quint32>().swap(r.words);
    }

    struct Key {
        const POINT* ends = nullptr;  // where the run was found (not read: see KeptRun::copy)
        int count = 0;
        quint32 used = 0;  // when it was last asked for
    };
    struct alignas(64) KeySet {
        Key ways[kWays];
    };
    std::vector<KeySet> m_keys = std::vector<KeySet>(kSets);
    std::vector<KeptRun> m_runs = std::vector<KeptRun>(size_t(kSets) * kWays);
    quint32 m_clock = 0;
    size_t m_bytes = 0;
};

RunTable& Runs() {
    thread_local std::unique_ptr<RunTable> table;  // (made by the threads that draw)
    if (!table) table = std::make_unique<RunTable>();
    return *table;
}

void Replay(const KeptRun& run, const ThinLineWriter& w) {
    quint32* const bits = w.Bits();
    const qsizetype stride = w.Stride();
    const quint32 colors[2] = {w.Color(), w.Bk()};
    const quint32 *p = run.words.data(), *const end = p + run.words.size();
    while (p < end) {
        const quint32 head = *p++;
        const quint32 kind = head >> LinePixelRecord::kKindShift, n = head & LinePixelRecord::kMaxCount;
        switch (kind) {
            case LinePixelRecord::kPen:
            case LinePixelRecord::kBk: {
                const quint32 c = colors[kind];
                for (quint32 i = 0; i < n; ++i) bits[p[i]] = c;
                p += n;
                break;
            }
            case LinePixelRecord::kRow:
                FillRow(bits + *p++, int(n), colors[0]);
                break;
            case LinePixelRecord::kColumn: {
                quint32* px = bits + *p++;
                for (quint32 i = 0; i < n; ++i, px += stride) *px = colors[0];
                break;
            }
            case LinePixelRecord::kDashedRow: {
                quint32* px = bits + *p++;
                const quint32 start = *p++;
                DashRow row = w.RowPattern(start >> 31);
                row.start = int(start & 0x7fffffff);
                WriteDashRow(px, int(n), row);
                break;
            }
        }
    }
}

}  // namespace

bool LineRuns::Draw(const POINT* ends, int count, const ThinLineWriter& writer) {
    if (count <= 0 || !writer.Target() || !RunState::Keepable(writer)) return false;
    // offsets from the image's first pixel in 32 bits
    if (qint64(writer.Target()->size.height()) * writer.Stride() >= (qint64(1) << 31)) return false;
    RunTable& table = Runs();
    bool fresh = false;
    KeptRun& run = table.Find(ends, count, &fresh);
    if (fresh || !run.state.Same(writer)) {
        table.Drop(run);
        run.state.Take(writer);
        return false;
    }
    switch (run.stage) {
        case KeptRun::Stage::NotKept:
            return false;
        case KeptRun::Stage::Kept:
            if (std::memcmp(run.copy.data(), ends, sizeof(POINT) * 2 * size_t(count)) != 0) {
                table.Drop(run);  // other lines in the same place: seen once
                return false;
            }
            break;
        case KeptRun::Stage::Seen: {
            // the second time under this state: recorded, then written from the record
            LinePixelRecord record(writer.Bits());
            for (int i = 0; i < count; ++i) {
                const QPoint a(ends[2 * i].x, ends[2 * i].y), b(ends[2 * i + 1].x, ends[2 * i + 1].y);
                if (a == b) continue;
                if (!writer.DrawTo(a, b, RecordedPixels{&record})) {
                    run.stage = KeptRun::Stage::NotKept;  // a line for the toolkit
                    return false;
                }
            }
            run.words = std::move(record.Words());
            run.words.shrink_to_fit();
            run.copy.assign(ends, ends + 2 * size_t(count));
            if (!table.Keep(run)) {
                run.stage = KeptRun::Stage::NotKept;
                return false;
            }
            break;
        }
    }
    Replay(run, writer);
    return true;
}

}  // namespace platform
