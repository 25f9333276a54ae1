// Rows of the line writer (see ThinLineWriter.h), several pixels at a time: levels, dotted or
// solid, run across whole panes, and for dotted ones a pixel of the pattern at a time was most
// of what they cost. And the runs of lines it keeps (LineRuns).
#include "platform/ThinLineWriter.h"

#include <algorithm>
#include <atomic>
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

// A kept run, all a look-up reads of it in one place: where its ends were found, the state
// it was seen under (by its number, see RunTable::StateOf), and one block holding the stamp
// its ends came with (if any), its record (LinePixelRecord) and a copy of its ends, in that
// order. The table's sets are a few of these to a pair of cache lines, and a run drawn again
// under its stamp reads its set and the front of its block: painting between two repaints
// (a chart's fills) leaves little of either in the cache.
struct KeptRun {
    enum class Stage : uchar { Seen, Kept, NotKept };  // under state
    static constexpr size_t kHead = 2;                 // words of the stamp
    const POINT* ends = nullptr;  // (not read: see the copy)
    std::unique_ptr<quint32[]> block;
    int count = 0;
    quint32 used = 0;   // when it was last asked for
    quint32 state = 0;  // 0: none
    quint32 words : 30 = 0;  // of the record (under the bound on the bytes)
    Stage stage : 2 = Stage::Seen;
    static size_t CopyWords(int count) { return sizeof(POINT) * 2 * size_t(count) / sizeof(quint32); }
    size_t Bytes() const { return (kHead + words + CopyWords(count)) * sizeof(quint32); }
    const quint32* Record() const { return block.get() + kHead; }
    const quint32* Copy() const { return block.get() + kHead + words; }
    quint64 Stamp() const { return quint64(block[0]) | quint64(block[1]) << 32; }
    void SetStamp(quint64 stamp) { block[0] = quint32(stamp), block[1] = quint32(stamp >> 32); }
};
static_assert(sizeof(POINT) % sizeof(quint32) == 0);

// Runs by where their ends are and how many: sets of a few, the least recently asked for in a
// set giving way; the records together kept under a bound.
class RunTable {
public:
    static constexpr int kSets = 1024, kWays = 4;
    static constexpr size_t kMaxBytes = size_t(32) << 20;

    // The number of the writer's state (see RunState) among the last few seen, 0 for one
    // that is not kept. A state that comes back after it went gets a new number, and runs
    // kept under the old one are seen anew.
    quint32 StateOf(const ThinLineWriter& w) {
        if (!RunState::Keepable(w)) return 0;
        if (KnownState& last = m_states[m_lastState]; last.id && last.state.Same(w)) {
            last.used = ++m_stateClock;
            return last.id;
        }
        int oldest = 0;
        for (int i = 0; i < kStates; ++i) {
            KnownState& s = m_states[i];
            if (s.id && s.state.Same(w)) {
                m_lastState = i;
                s.used = ++m_stateClock;
                return s.id;
            }
            if (m_stateClock - s.used > m_stateClock - m_states[oldest].used) oldest = i;
        }
        if (m_nextState == 0) {
            // every number given: none of the runs is known any longer
            for (Set& set : m_sets)
                for (KeptRun& r : set.ways) {
                    Drop(r);
                    r.state = 0;
                }
            for (KnownState& s : m_states) s.id = 0;
            m_nextState = 1;
        }
        KnownState& s = m_states[oldest];
        s.state.Take(w);
        s.id = m_nextState++;
        s.used = ++m_stateClock;
        m_lastState = oldest;
        return s.id;
    }

    // The run of those ends, or a slot given to them, emptied (*fresh).
    KeptRun& Find(const POINT* ends, int count, bool* fresh) {
        const size_t h = (reinterpret_cast<quintptr>(ends) >> 3) * 0x9e3779b97f4a7c15ull ^ size_t(count);
        KeptRun* set = m_sets[(h >> 20) % kSets].ways;
        ++m_clock;
        int victim = 0;
        for (int i = 0; i < kWays; ++i) {
            KeptRun& r = set[i];
            if (r.ends == ends && r.count == count) {
                r.used = m_clock;
                *fresh = false;
                return r;
            }
            if (m_clock - r.used > m_clock - set[victim].used) victim = i;
        }
        KeptRun& run = set[victim];
        Drop(run);
        run.ends = ends, run.count = count, run.used = m_clock, run.state = 0;
        *fresh = true;
        return run;
    }
    // Frees what the run keeps; it is seen anew.
    void Drop(KeptRun& r) {
        if (r.stage == KeptRun::Stage::Kept) m_bytes -= r.Bytes();
        r.block.reset();
        r.words = 0;
        r.stage = KeptRun::Stage::Seen;
    }
    // Keeps the run's stamp, record and ends if they fit under the bound.
    bool Keep(KeptRun& r, const POINT* ends, quint64 stamp, const std::vector<quint32>& record) {
        const size_t size = KeptRun::kHead + record.size() + KeptRun::CopyWords(r.count);
        if (m_bytes + size * sizeof(quint32) > kMaxBytes) return false;
        r.block.reset(new quint32[size]);
        r.words = quint32(record.size());
        r.SetStamp(stamp);
        std::copy(record.begin(), record.end(), r.block.get() + KeptRun::kHead);
        std::memcpy(r.block.get() + KeptRun::kHead + record.size(), ends, sizeof(POINT) * 2 * size_t(r.count));
        m_bytes += r.Bytes();
        r.stage = KeptRun::Stage::Kept;
        return true;
    }

private:
    struct KnownState {
        RunState state;
        quint32 id = 0, used = 0;  // id 0: none
    };
    static constexpr int kStates = 8;
    KnownState m_states[kStates];
    int m_lastState = 0;
    quint32 m_nextState = 1, m_stateClock = 0;
    struct alignas(128) Set {  // a pair of cache lines
        KeptRun ways[kWays];
    };
    std::vector<Set> m_sets = std::vector<Set>(kSets);
    quint32 m_clock = 0;
    size_t m_bytes = 0;
};
static_assert(sizeof(KeptRun) == 32);

RunTable& Runs() {
    thread_local std::unique_ptr<RunTable> table;  // (made by the threads that draw)
    if (!table) table = std::make_unique<RunTable>();
    return *table;
}

void Replay(const KeptRun& run, const ThinLineWriter& w) {
    quint32* const bits = w.Bits();
    const qsizetype stride = w.Stride();
    const quint32 colors[2] = {w.Color(), w.Bk()};
    const quint32 *p = run.Record(), *const end = p + run.words;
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

uint64_t NewSegmentsStamp() {
    static std::atomic<uint64_t> issued{0};
    return ++issued;
}

bool LineRuns::Draw(const POINT* ends, int count, quint64 stamp, const ThinLineWriter& writer) {
    if (count <= 0 || !writer.Target()) return false;
    // offsets from the image's first pixel in 32 bits
    if (qint64(writer.Target()->size.height()) * writer.Stride() >= (qint64(1) << 31)) return false;
    RunTable& table = Runs();
    const quint32 state = table.StateOf(writer);
    if (!state) return false;
    bool fresh = false;
    KeptRun& run = table.Find(ends, count, &fresh);
    if (fresh || run.state != state) {
        table.Drop(run);
        run.state = state;
        return false;
    }
    switch (run.stage) {
        case KeptRun::Stage::NotKept:
            return false;
        case KeptRun::Stage::Kept:
            if (stamp && run.Stamp() == stamp) break;  // the very ends it was kept with
            if (std::memcmp(run.Copy(), ends, sizeof(POINT) * 2 * size_t(count)) != 0) {
                table.Drop(run);  // other lines in the same place: seen once
                return false;
            }
            run.SetStamp(stamp);
            break;
        case KeptRun::Stage::Seen: {
            // Ends under a stamp are recorded once they come again with it: a figure made
            // anew at every step (a pan, a zoom, a new quote) is written straight, never
            // recorded for a drawing that does not come. The stamp is kept by a tag of it in
            // the record's size, unused while the run is only seen (tags that happen to match
            // only record a run, which is then kept with its own ends).
            if (stamp) {
                const quint32 tag = quint32(stamp % 0x3FFFFFFFu) + 1;
                if (run.words != tag) {
                    run.words = tag;
                    return false;
                }
                run.words = 0;
            }
            // the second time under this state (under a stamp, the second time with it):
            // recorded, then written from the record
            LinePixelRecord record(writer.Bits());
            for (int i = 0; i < count; ++i) {
                const QPoint a(ends[2 * i].x, ends[2 * i].y), b(ends[2 * i + 1].x, ends[2 * i + 1].y);
                if (a == b) continue;
                if (!writer.DrawTo(a, b, RecordedPixels{&record})) {
                    run.stage = KeptRun::Stage::NotKept;  // a line for the toolkit
                    return false;
                }
            }
            if (!table.Keep(run, ends, stamp, record.Words())) {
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
