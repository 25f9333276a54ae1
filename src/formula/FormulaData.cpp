/*
 * Turns the bar records of each data type into the engine's common forms: widened bars, cost items
 * and 32-bit time keys. It also picks and lines up another security's or period's bars for a
 * loader, and derives a quarterly median holding cost. PrepareLoaderData fills a LoaderData with
 * the bars to compute on and the formula range to fill. The caller computes values over [first,
 * last], and StoreLoaderResult copies them or aligns them through AlignToFormula into the record.
 * Bars fetched for another security or period belong to the LoaderData and are freed by its
 * destructor. The time scans only move forward, so they rely on bars in ascending time order.
 */
#include "formula/FormulaData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formula/FormulaMarket.h"
#include "formula_engine/Element.h"
#include "formula_engine/EngineStatus.h"
#include "formula_engine/IndCommonSpace.h"
#include "formula_engine/KlineLight.h"
#include "formula_engine/SouceEditor.h"
#include "formula_engine/ValueRecord.h"

namespace {
// Copies sizeof(T) bytes from p + offset into a local, so fields of packed records are read
// without an aligned load.
template <class T>
T ReadAt(const unsigned char* p, size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}
}  // namespace

// Byte stride of one record: types 2, 5 and 13 have their own packed sizes, and every other type
// is a full CFloatDayItem.
int BarRecordSize(int16_t dataType) {
    switch (dataType) {
        case 2:
            return 61;
        case 5:
            return 28;
        case 13:
            return 40;
        default:
            return static_cast<int>(sizeof(CFloatDayItem));
    }
}

bool IsSmallBarType(int16_t t) {
    return t == 2 || t == 5 || t == 13;
}

// Record index starts at index times the type's stride, and each small type has its own field
// offsets. Fields a type lacks keep SmallBar's defaults; type 5, for example, has no field or
// amount. Any other type returns a default SmallBar.
SmallBar ReadSmallBar(const void* bars, int index, int16_t dataType) {
    SmallBar b;
    const auto* p = static_cast<const unsigned char*>(bars) +
                    static_cast<size_t>(index) * static_cast<size_t>(BarRecordSize(dataType));
    switch (dataType) {
        case 2:
            b.time = ReadAt<uint32_t>(p, 0);
            b.field = ReadAt<uint32_t>(p, 4);
            b.price = ReadAt<double>(p, 8);
            b.avgPrice = ReadAt<double>(p, 16);
            b.volume = ReadAt<double>(p, 24);
            b.amount = ReadAt<double>(p, 32);
            b.further = ReadAt<double>(p, 40);
            break;
        case 5:
            b.time = ReadAt<uint32_t>(p, 0);
            b.price = ReadAt<double>(p, 4);
            b.avgPrice = ReadAt<double>(p, 12);
            b.volume = ReadAt<double>(p, 20);
            break;
        case 13:
            b.time = ReadAt<uint32_t>(p, 0);
            b.field = ReadAt<uint32_t>(p, 4);
            b.price = ReadAt<double>(p, 8);
            b.volume = ReadAt<double>(p, 16);
            b.amount = ReadAt<double>(p, 24);
            b.further = ReadAt<double>(p, 32);
            break;
        default:
            break;
    }
    return b;
}

// A small record has one price, so it becomes a flat bar with open, high, low and close all equal
// to it. Type 5 gets 0 for the reserved field and the amount, since it carries neither.
void ToFloatDayItems(int count, int16_t dataType, CFloatDayItem* out, const void* bars) {
    if (!out || !bars || count <= 0) return;
    if (!IsSmallBarType(dataType)) {
        // Non-small types already have the CFloatDayItem layout, so the block is copied whole.
        std::memcpy(out, bars, sizeof(CFloatDayItem) * static_cast<size_t>(count));
        return;
    }
    for (int i = 0; i < count; ++i) {
        SmallBar b = ReadSmallBar(bars, i, dataType);
        CFloatDayItem& d = out[i];
        d.m_nTime = b.time;
        d.m_nReserved = dataType == 5 ? 0 : b.field;
        d.m_fOpen = d.m_fHigh = d.m_fLow = d.m_fClose = b.price;
        d.m_fVolume = b.volume;
        d.m_fAmount = dataType == 5 ? 0 : b.amount;
    }
}

// Prices become rounded integer thousandths, so 12.345 gives 12345. Small records fill high, low
// and close with their single price. Unlike ToFloatDayItems, count isn't checked here; a count of
// 0 or less just writes nothing.
void ToCostItems(int16_t dataType, const void* bars, CostItem* out, int count) {
    if (!out || !bars) return;
    for (int i = 0; i < count; ++i) {
        CostItem& c = out[i];
        if (IsSmallBarType(dataType)) {
            SmallBar b = ReadSmallBar(bars, i, dataType);
            c.high = c.low = c.close = IndCommonSpace::Double2IntRound(b.price * 1000);
            c.volume = IndCommonSpace::Double2INT64(b.volume);
        } else {
            const CFloatDayItem& d = static_cast<const CFloatDayItem*>(bars)[i];
            c.high = IndCommonSpace::Double2IntRound(d.m_fHigh * 1000);
            c.low = IndCommonSpace::Double2IntRound(d.m_fLow * 1000);
            c.close = IndCommonSpace::Double2IntRound(d.m_fClose * 1000);
            c.volume = IndCommonSpace::Double2INT64(d.m_fVolume);
        }
        // Negative prices or volumes are clamped to 0.
        c.high = std::max(c.high, 0);
        c.low = std::max(c.low, 0);
        c.close = std::max(c.close, 0);
        c.volume = std::max<int64_t>(c.volume, 0);
    }
}

// Reads m_nTime of a CFloatDayItem array; index is not range checked.
int64_t GetBarKey64(int index, const void* bars) {
    if (!bars) return 0;
    return static_cast<const CFloatDayItem*>(bars)[index].m_nTime;
}

// Small records already carry a 32-bit time, which is returned as is; 124-byte bars give their
// 64-bit key, shortened below when needed.
uint32_t GetBarTimeKey(int index, int16_t dataType, const void* bars) {
    if (!bars) return 0;
    if (IsSmallBarType(dataType)) return ReadSmallBar(bars, index, dataType).time;
    int64_t key = GetBarKey64(index, bars);
    // Minute keys are yyyymmddhhmm; the engine's 32-bit form drops the century.
    if (key >= 10000000000LL) return static_cast<uint32_t>(key % 10000000000LL);
    return static_cast<uint32_t>(key);
}

// time is a yymmddhhmm key, and time / 10000 + 20000000 rebuilds yyyymmdd: 2403151030 gives
// 20240315 and hhmm 1030. Bars of another day, an unknown security or a missing market give 0.
// Otherwise the market's 0-based minute index is made 1-based.
int IntradayBarNumber(const CIndSecuCode& code, uint32_t time) {
    IFormulaMarket* m = GetFormulaMarket();
    if (!m) return 0;
    if (time / 10000 + 20000000 != m->GetCurrentDayDate() || !m->HasSecurity(code)) return 0;
    return m->TimeToMinuteIndex(code, static_cast<int>(time % 10000)) + 1;
}

// Only when the formula's type and the wanted type are both 3 or 4 are the formula's bars
// [m_nCalcFirst, m_nCalcEnd) handed to the market to rebuild in the wanted period. The returned
// array belongs to the caller.
CFloatDayItem* GetFormulaPeriodBars(int& count, const CKlineLight& f, int16_t dataType,
                                    int16_t period) {
    IFormulaMarket* m = GetFormulaMarket();
    bool dayOrMinute =
        (f.m_nDataType == 3 || f.m_nDataType == 4) && (dataType == 3 || dataType == 4);
    if (!m || !dayOrMinute || !m->HasSecurity(f.m_SecuCode)) return nullptr;
    return m->GetPeriodBars(f.m_nDataType, count, f.m_SecuCode,
                            static_cast<const CFloatDayItem*>(f.m_pBars), f.m_nBarCount,
                            f.m_nCalcFirst, f.m_nCalcEnd, dataType, period);
}

// Only bars fetched by PrepareLoaderData are freed; borrowed formula bars are left alone.
LoaderData::~LoaderData() {
    if (owned) IndCommonSpace::Free(const_cast<void*>(bars));
}

// Starts from the formula's own type, period and security. It switches to the element's security
// if that names a different one which m_pfCheckSecu accepts. It switches to the element's period
// if that asks for type 3 or 4 with another type or period. Returns kCalcFailed when no bars can
// be had or the range is empty. On 0, first and last index the bars to compute on, and rangeStart
// and rangeEnd the formula bars to fill.
int PrepareLoaderData(const CKlineLight& f, LoaderData& d, const CElement& e,
                      const CSouceEditor& ctx) {
    using EngineStatus::kCalcFailed;
    d.dataType = f.m_nDataType;
    d.period = f.m_nPeriod;
    d.secu = f.m_SecuCode;
    // CompareSecuCode is nonzero when the codes differ; a market of 0 means the element names no
    // security.
    if (e.m_SecuCode.m_nMarket != 0 && CompareSecuCode(e.m_SecuCode, f.m_SecuCode)) {
        if (CSouceEditor::m_pfCheckSecu && CSouceEditor::m_pfCheckSecu(e.m_SecuCode)) {
            d.secu = e.m_SecuCode;
            d.otherSecu = true;
        }
    }
    if ((e.m_nDataType == 3 || e.m_nDataType == 4) &&
        (e.m_nDataType != f.m_nDataType || e.m_nPeriod != f.m_nPeriod)) {
        d.otherPeriod = true;
        d.dataType = e.m_nDataType;
        d.period = e.m_nPeriod;
        // longer is true when the element's type is greater, or when the type is equal and its
        // period is not shorter; an equal type and period never reach here.
        d.longer = !(e.m_nDataType < f.m_nDataType ||
                     (e.m_nDataType == f.m_nDataType && e.m_nPeriod < f.m_nPeriod));
    }
    IFormulaMarket* m = GetFormulaMarket();
    if (d.otherSecu || d.otherPeriod) {
        // Bars of another security or period are fetched for this call and freed with d.
        int count = 0;
        CFloatDayItem* bars = nullptr;
        if (d.otherSecu) {
            // Another security's bars come from its cached data, and only types 3 and 4 are
            // accepted.
            if (!m || (d.dataType != 3 && d.dataType != 4)) return kCalcFailed;
            bars =
                m->GetPeriodBars(d.dataType, count, d.secu, nullptr, 0, 0, 0, d.dataType, d.period);
        } else {
            bars = GetFormulaPeriodBars(count, f, d.dataType, d.period);
        }
        if (!bars) return kCalcFailed;
        d.bars = bars;
        // owned is set before the count check, so the destructor frees the array even when the
        // call fails on an empty result.
        d.owned = true;
        d.count = count;
        if (count <= 0) return kCalcFailed;
        d.calcFirst = 0;
        d.calcEnd = count;
    } else {
        d.bars = f.m_pBars;
        d.count = f.m_nBarCount;
        d.calcFirst = f.m_nCalcFirst;
        d.calcEnd = f.m_nCalcEnd;
    }

    // The formula range is its calc range clipped to its bars, inclusive at both ends: calcFirst
    // -3, calcEnd 120 and 100 bars give 0 to 99. In partial mode it narrows further to the
    // element's requested bars.
    d.rangeStart = std::max(0, f.m_nCalcFirst);
    d.rangeEnd = std::min(f.m_nCalcEnd, f.m_nBarCount) - 1;
    if (ctx.m_bPartial) {
        d.rangeStart = std::max(d.rangeStart, e.m_nReqFirst);
        d.rangeEnd = std::min(d.rangeEnd, e.m_nReqLast);
    }
    if (d.rangeEnd < d.rangeStart || !d.bars) return kCalcFailed;
    // Own bars line up one to one, so the chosen bars are just the formula range.
    if (!d.otherSecu && !d.otherPeriod) {
        d.first = d.rangeStart;
        d.last = d.rangeEnd;
        return 0;
    }

    // Other bars are chosen by time: the keys of the formula range's first and last bars are
    // mapped onto the other bars' keys.
    uint32_t t1 = GetBarTimeKey(d.rangeStart, f.m_nDataType, f.m_pBars);
    uint32_t t2 = GetBarTimeKey(d.rangeEnd, f.m_nDataType, f.m_pBars);
    uint32_t lo = t1, hi = t2;
    // Both converters take the shorter side first; lo keeps the lower bound from t1 and hi the
    // upper bound from t2.
    if (d.otherPeriod) {
        // The range runs from the start of the bar that holds t1 to the end of the one
        // that holds t2, in the other period's bars.
        const auto convert =
            d.longer ? IndCommonSpace::ConvertTimeS2L : IndCommonSpace::ConvertTimeL2S;
        const int16_t shortType = d.longer ? f.m_nDataType : d.dataType;
        const int16_t shortPeriod = d.longer ? f.m_nPeriod : d.period;
        const int16_t longType = d.longer ? d.dataType : f.m_nDataType;
        const int16_t longPeriod = d.longer ? d.period : f.m_nPeriod;
        uint32_t unused;
        convert(t1, shortType, shortPeriod, longType, longPeriod, lo, unused);
        convert(t2, shortType, shortPeriod, longType, longPeriod, unused, hi);
    }
    // first is the first bar with a key inside [lo, hi], and last is the final bar whose key is
    // not past hi. With ascending keys this is the span of other bars that covers the formula
    // range.
    int first = -1, last = -1;
    for (int i = 0; i < d.count; ++i) {
        uint32_t t = GetBarTimeKey(i, d.dataType, d.bars);
        if (first < 0 && t >= lo && t <= hi) first = i;
        if (t <= hi) last = i;
    }
    if (first < 0 || last < first) return kCalcFailed;
    d.first = first;
    d.last = last;
    return 0;
}

// j only moves forward across the formula bars, so the source bars are scanned in one pass. From
// the first match on, every formula bar is written: a matched bar takes values[match], and the
// others repeat the last held value. Formula bars before the first match stay untouched.
bool AlignToFormula(const AlignSource& src, bool otherPeriod, bool longer, const CKlineLight& f,
                    int rs, int re, const double* values, double* out, int& outFirst,
                    int& outLast) {
    outFirst = -1;
    outLast = -1;
    int j = src.first;
    bool have = false;
    double held = 0;
    for (int k = rs; k <= re; ++k) {
        uint32_t tf = GetBarTimeKey(k, f.m_nDataType, f.m_pBars);
        int match = -1;
        if (!otherPeriod) {
            while (j <= src.last && GetBarTimeKey(j, src.dataType, src.bars) < tf) ++j;
            if (j <= src.last && GetBarTimeKey(j, src.dataType, src.bars) == tf) match = j;
        } else if (longer) {
            uint32_t a = 0, b = 0;
            while (j <= src.last) {
                IndCommonSpace::ConvertTimeL2S(GetBarTimeKey(j, src.dataType, src.bars),
                                               f.m_nDataType, f.m_nPeriod, src.dataType, src.period,
                                               a, b);
                if (b >= tf) break;
                ++j;
            }
            if (j <= src.last && a <= tf && tf <= b) match = j;
        } else {
            // The last shorter bar whose longer bar is this formula bar.
            uint32_t a = 0, b = 0;
            while (j <= src.last) {
                IndCommonSpace::ConvertTimeS2L(GetBarTimeKey(j, src.dataType, src.bars),
                                               src.dataType, src.period, f.m_nDataType, f.m_nPeriod,
                                               a, b);
                if (b >= tf) break;
                ++j;
            }
            // Then walk the run of source bars whose longer span contains tf, keeping the last
            // one; j ends past the run, ready for the next formula bar.
            int best = -1;
            while (j <= src.last) {
                IndCommonSpace::ConvertTimeS2L(GetBarTimeKey(j, src.dataType, src.bars),
                                               src.dataType, src.period, f.m_nDataType, f.m_nPeriod,
                                               a, b);
                if (a <= tf && tf <= b) {
                    best = j;
                    ++j;
                } else {
                    break;
                }
            }
            match = best;
        }
        if (match >= 0) {
            held = values[match];
            if (!have) outFirst = k;
            have = true;
        }
        if (have) {
            out[k] = held;
            outLast = k;
        }
    }
    return have;
}

// rec is reserved for all of the formula's bars, but only the result range is written. Own bars
// copy values by index; others go through AlignToFormula, and no match at all gives kCalcFailed.
int StoreLoaderResult(const LoaderData& d, CElement& e, const CKlineLight& f, const double* values,
                      CValueRecord& rec) {
    int n = f.m_nBarCount;
    rec.Reserve(n);
    rec.m_nKind = CValueRecord::kSeries;
    if (!d.otherSecu && !d.otherPeriod) {
        for (int k = d.first; k <= d.last; ++k) rec.m_pData[k] = values[k];
        rec.m_nFirst = d.first;
        rec.m_nLast = d.last;
    } else {
        int a, b;
        AlignSource src{d.bars, d.dataType, d.period, d.first, d.last};
        if (!AlignToFormula(src, d.otherPeriod, d.longer, f, d.rangeStart, d.rangeEnd, values,
                            rec.m_pData, a, b))
            return EngineStatus::kCalcFailed;
        rec.m_nFirst = a;
        rec.m_nLast = b;
    }
    e.m_nResultFirst = rec.m_nFirst;
    e.m_nResultLast = rec.m_nLast;
    return 0;
}

// Spreads each bar's volume over a price grid around its weighted price, and decays older holdings
// by the bar's share of the scaled peak volume. Returns the grid price where the cumulative
// holding first reaches half the total. Returns 0 for an empty range, a high not above the low, or
// no volume.
double QuarterMedianCost(const CFloatDayItem* bars, int first, int last) {
    if (!bars || last < first) return 0;
    double dHigh = 0, bLow = 0, cVol = 0;
    bool haveLow = false;
    for (int i = first; i <= last; ++i) {
        // Fields of the packed records are read by value, never bound to references.
        const double high = bars[i].m_fHigh, low = bars[i].m_fLow, volume = bars[i].m_fVolume;
        dHigh = std::max(dHigh, high);
        if (low > 0 && (!haveLow || low < bLow)) {
            bLow = low;
            haveLow = true;
        }
        cVol = std::max(cVol, volume);
    }
    // Volume is scaled down by s: a peak volume of 2e8 gives c7 1.4e9, s 1000 and K 1.4e6.
    double c7 = cVol * 7;
    double s = c7 > 1e10 ? 10000 : c7 > 1e9 ? 1000 : c7 > 1e8 ? 100 : c7 > 1e7 ? 10 : 1;
    double K = c7 / s;
    long fLo = static_cast<long>(bLow * 1000 + 0.5), gHi = static_cast<long>(dHigh * 1000 + 0.5);
    if (fLo >= gHi || K <= 0) return 0;
    // Grid prices are thousandths from fLo with step h, in at most 100 buckets. A low of 10.000
    // and a high of 12.000 give 10000 and 12000, h = 1999 / 100 + 1 = 20 and count min(1999 / 20 +
    // 1, 100) = 100, so the buckets run from 10000 to 11980.
    long h = (gHi - fLo - 1) / 100 + 1;
    int count = static_cast<int>(std::min<long>((gHi - fLo - 1) / h + 1, 100));
    std::vector<double> price(static_cast<size_t>(count)), above(static_cast<size_t>(count)),
        below(static_cast<size_t>(count));
    for (int b = 0; b < count; ++b)
        price[static_cast<size_t>(b)] = static_cast<double>(fLo + b * h);
    std::vector<double> weight(static_cast<size_t>(count));
    for (int i = first; i <= last; ++i) {
        const CFloatDayItem& bar = bars[i];
        double u = std::floor(bar.m_fHigh * 1000 + 0.5), B = std::floor(bar.m_fLow * 1000 + 0.5);
        // w is (high + low + 2 close) / 4 in thousandths, moved to the middle of the bar when it
        // falls outside [low, high]; D sets the spread of the weights around it.
        double w = std::floor((bar.m_fHigh + bar.m_fLow + 2 * bar.m_fClose) / 4 * 1000 + 0.5);
        if (w < B || w > u) w = (u + B) / 2;
        double D = std::max(u - w, w - B) / 1.3;
        std::fill(weight.begin(), weight.end(), 0.0);
        double L = 0;
        // A bar with no range puts all its weight on the first bucket at or above its price, or on
        // the last bucket when there is none.
        if (u == B) {
            int at = count - 1;
            for (int b = 0; b < count; ++b)
                if (price[static_cast<size_t>(b)] >= u) {
                    at = b;
                    break;
                }
            weight[static_cast<size_t>(at)] = 100;
            L = 100;
        } else {
            for (int b = 0; b < count; ++b) {
                // Each bucket gets exp(-((price - w) / D)^2) times 100, rounded, so buckets far
                // from w get 0; a non-positive w or D gives every bucket 100.
                double N = (w <= 0 || D <= 0)
                               ? 100
                               : std::round(std::exp(-std::pow(
                                                (price[static_cast<size_t>(b)] - w) / D, 2)) *
                                            100);
                weight[static_cast<size_t>(b)] = N;
                L += N;
            }
        }
        if (L <= 0) continue;
        double P = bar.m_fVolume / s;
        // Buckets above the previous close (the bar's open for the first bar) accumulate into
        // above, the rest into below; both decay by keep before the new volume is added.
        double prevClose = i == first ? bar.m_fOpen : bars[i - 1].m_fClose;
        double pc = std::floor(prevClose * 1000 + 0.5);
        double keep = 1 - P / K;
        for (int b = 0; b < count; ++b) {
            double add = P * weight[static_cast<size_t>(b)] / L;
            if (price[static_cast<size_t>(b)] > pc)
                above[static_cast<size_t>(b)] = add + keep * above[static_cast<size_t>(b)];
            else
                below[static_cast<size_t>(b)] = add + keep * below[static_cast<size_t>(b)];
        }
    }
    double total = 0;
    for (int b = 0; b < count; ++b)
        total += above[static_cast<size_t>(b)] + below[static_cast<size_t>(b)];
    double run = 0;
    // The median bucket is the first whose running sum reaches half the total; its price is turned
    // back from thousandths.
    for (int b = 0; b < count; ++b) {
        run += above[static_cast<size_t>(b)] + below[static_cast<size_t>(b)];
        if (run >= total / 2) {
            double p = price[static_cast<size_t>(b)] / 1000;
            return p > 0 ? p : 0;
        }
    }
    return 0;
}

// quarter reads m_nTime as yyyymmdd: 20240515 gives 2024 * 4 + (5 - 1) / 3 = 8097. Returns last +
// 1 when there are no bars.
int FillQuarterMedianCost(const CFloatDayItem* bars, int first, int last, double* values, int from) {
    if (!bars || last < first) return last + 1;
    auto quarter = [&](int i) {
        int64_t key = bars[i].m_nTime;
        return (key / 10000) * 4 + ((key / 100) % 100 - 1) / 3;
    };
    // Bars from `from` on: the quarter that holds it is filled from its start, after the
    // cost of the quarter before it.
    auto quarterStart = [&](int i) {
        while (i > first && quarter(i - 1) == quarter(i)) --i;
        return i;
    };
    int start = quarterStart(std::clamp(from, first, last));
    // The first quarter written needs the cost of the quarter before it, computed from that
    // quarter's bars even though they are not rewritten; when there is no earlier quarter, 0 is
    // used.
    double previous = start > first ? QuarterMedianCost(bars, quarterStart(start - 1), start - 1) : 0;
    const int filled = start;
    while (start <= last) {
        int end = start;
        while (end + 1 <= last && quarter(end + 1) == quarter(start)) ++end;
        // The quarter that reaches last counts as not over and repeats previous. Each finished
        // quarter's bars get its own cost, which becomes previous for the next quarter.
        bool unfinished = end == last;
        double v = unfinished ? previous : QuarterMedianCost(bars, start, end);
        for (int i = start; i <= end; ++i) values[i] = v;
        previous = v;
        start = end + 1;
    }
    return filled;
}

// Days are floored, so times before 1970 still land on the right day. Day 0 gives (0 + 4) % 7 + 1
// = 5, which is Thursday with 1 as Sunday.
int GetWeekDay(int64_t time) {
    // China time is UTC+8 all year.
    int64_t days = (time + 8 * 3600);
    days = days >= 0 ? days / 86400 : (days - 86399) / 86400;
    int64_t w = (days + 4) % 7;
    if (w < 0) w += 7;
    return static_cast<int>(w) + 1;
}
