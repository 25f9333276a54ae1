/*
 * Fills formula elements with data and registers the functions that do it in aLoadFunctions. The
 * per-bar loader turns the bar records of the formula's own or a fetched security or period into
 * one value per bar over the requested range: prices, up/down flags, positions, calendar fields,
 * lunar dates and bar counts back to a date. For its own full-size bars, it takes price columns
 * from a thread-local cache that reads every column the formula uses in one pass and hands each
 * out once per evaluation. The constant loader gives a scalar or a string, and the sub-formula
 * loader runs a nested formula on the element's bars. InstallDataLoaders must run before any
 * element is loaded through the table.
 */
#include "formula/DataLoaders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "formula/FormulaData.h"
#include "formula/FormulaMarket.h"
#include "formula_engine/Element.h"
#include "formula_engine/EngineStatus.h"
#include "formula_engine/EngineTables.h"
#include "formula_engine/IndCommonSpace.h"
#include "formula_engine/KlineLight.h"
#include "formula_engine/SouceEditor.h"

using EngineStatus::kCalcFailed;
using EngineStatus::kSubFormulaIndex;

// Maps the data type and period to a code from 0 to 14; a type or period not listed gives 0.
int PeriodCode(int type, int period) {
    if (type == 2) return 1;
    if (type == 13) return 2;
    if (type == 3) {
        switch (period) {
            case 1:
                return 3;
            case 5:
                return 4;
            case 15:
                return 5;
            case 30:
                return 6;
            case 60:
                return 7;
            default:
                return 0;
        }
    }
    if (type == 4) {
        switch (period) {
            case 1:
                return 8;
            case 2:
                return 9;
            case 3:
                return 10;
            case -1:
                return 11;
            case 6:
                return 12;
            case 4:
                return 13;
            case 5:
                return 14;
            default:
                return 0;
        }
    }
    return 0;
}

namespace {

// A yyyymmdd key has at most eight digits and stays below this floor, while a twelve-digit
// yyyymmddhhmm key is at or above it.
constexpr int64_t kMinuteKeyFloor = 10000000000LL;  // yyyymmddhhmm keys are at least this

// Reads either packed small bars through ReadSmallBar or CFloatDayItem records. It holds a
// reference to the LoaderData, so it must not outlive it.
struct BarView {
    const LoaderData& d;
    bool small() const { return IsSmallBarType(d.dataType); }
    const CFloatDayItem& item(int i) const { return static_cast<const CFloatDayItem*>(d.bars)[i]; }
    SmallBar smallBar(int i) const { return ReadSmallBar(d.bars, i, d.dataType); }
    int64_t key(int i) const { return item(i).m_nTime; }
    bool minuteKey(int i) const { return key(i) >= kMinuteKeyFloor; }
    // yyyymmdd of a 124-byte bar.
    int32_t date(int i) const {
        int64_t k = key(i);
        return static_cast<int32_t>(k >= kMinuteKeyFloor ? k / 10000 : k);
    }
    int hhmm(int i) const {
        int64_t k = key(i);
        return k >= kMinuteKeyFloor ? static_cast<int>(k % 10000) : -1;
    }
};

// A small bar has one price, which serves every price slot; data type 5 gives 0 for amount and
// open interest. A full bar gives 0 for any other slot.
double Price(const BarView& v, int i, int slot) {
    if (v.small()) {
        SmallBar b = v.smallBar(i);
        switch (slot) {
            case load_slot::kVolume:
                return b.volume;
            case load_slot::kAmount:
                return v.d.dataType == 5 ? 0 : b.amount;
            case load_slot::kOpenInterest:
                return v.d.dataType == 5 ? 0 : b.further;
            default:
                return b.price;
        }
    }
    const CFloatDayItem& b = v.item(i);
    switch (slot) {
        case load_slot::kHigh:
            return b.m_fHigh;
        case load_slot::kOpen:
            return b.m_fOpen;
        case load_slot::kLow:
            return b.m_fLow;
        case load_slot::kClose:
            return b.m_fClose;
        case load_slot::kVolume:
            return b.m_fVolume;
        case load_slot::kAmount:
            return b.m_fAmount;
        case load_slot::kOpenInterest:
            return b.m_fLast;
        default:
            return 0;
    }
}

// Bars counted back from i while their keys are newer than the threshold.
template <class Threshold>
double CountBack(const BarView& v, int i, int calcFirst, bool strict, Threshold threshold) {
    // The threshold is computed once, from bar i. The walk moves back from i-1 and stops at the
    // first key that is too old: older than t when strict, at or older than t otherwise. The count
    // includes bar i, so if i-1 and i-2 pass and i-3 fails, the result is 3.
    int64_t t = threshold(i);
    int j = i - 1;
    for (; j > calcFirst; --j) {
        int64_t k = v.key(j);
        if (strict ? k < t : k <= t) break;
    }
    // When i equals calcFirst, j starts below it and is pulled up to it, so only bar i itself is
    // tested and the result is 1 or 0.
    if (j < calcFirst) j = calcFirst;
    // calcFirst is never tested inside the loop, so it is counted here only if its key also
    // passes.
    if (j == calcFirst) {
        int64_t k = v.key(j);
        if (!(strict ? k < t : k <= t)) return i - j + 1;
    }
    return i - j;
}

int64_t DateToKeyLike(const BarView& v, int i, int32_t date, int hhmm) {
    // The threshold takes the same form as bar i's key, a minute key or a day key, so the
    // comparisons in CountBack line up.
    return v.minuteKey(i) ? static_cast<int64_t>(date) * 10000 + hhmm : date;
}

int32_t MonthBack(int32_t date) {
    // January goes to December of the year before; the day is carried over unchanged.
    int y = date / 10000, m = (date / 100) % 100, d = date % 100;
    if (m == 1) {
        y -= 1;
        m = 12;
    } else {
        m -= 1;
    }
    return y * 10000 + m * 100 + d;
}

double CalendarValue(const BarView& v, int i, int slot, uint32_t quoteDate, int calcFirst) {
    using namespace IndCommonSpace;
    int16_t type = v.d.dataType;
    // Data type 5 gives 0 for every calendar slot.
    if (type == 5) return 0;
    if (v.small()) {
        SmallBar b = v.smallBar(i);
        // A small bar carries only a time of day, so its date is the quote date the market
        // reports.
        int32_t date = static_cast<int32_t>(quoteDate);
        int hh = 0, mm = 0, ss = 0;
        // For type 2, the last four digits of the time are hhmm; for the other small types the
        // time is hhmmss.
        if (type == 2) {
            hh = static_cast<int>(b.time % 10000) / 100;
            mm = static_cast<int>(b.time % 100);
        } else {
            hh = static_cast<int>(b.time / 10000);
            mm = static_cast<int>(b.time % 10000) / 100;
            ss = static_cast<int>(b.time % 100);
        }
        switch (slot) {
            case load_slot::kYear:
                return date / 10000;
            case load_slot::kMonth:
                return (date / 100) % 100;
            case load_slot::kDay:
                return date % 100;
            case load_slot::kDate:
                // The date is given minus 19000000. A zero quote date gives 0 instead.
                return date ? date - 19000000 : 0;
            case load_slot::kWeekday:
                return date && IsValidDate(date) ? WeekDay(date) : 0;
            case load_slot::kDayNum:
                return date && IsValidDate(date)
                           ? static_cast<double>((DaysFromDate(date) * 86400 - 8 * 3600) / 86400)
                           : 0;
            case load_slot::kHour:
                return hh;
            case load_slot::kMinute:
                return mm;
            case load_slot::kTime:
                // For type 2, hhmm times 100 gives the hhmmss form with zero seconds.
                return type == 2 ? static_cast<double>((b.time % 10000) * 100) : b.time;
            case load_slot::kTimeSec:
                return hh * 3600 + mm * 60 + ss;
            case load_slot::kBarField:
                return type == 2 ? b.field : 0;
            default:
                return 0;
        }
    }
    // A day key gives hm = -1, so the hour, minute and time slots read 0 for it.
    int32_t date = v.date(i);
    int hm = v.hhmm(i);
    bool minute = hm >= 0;
    bool valid = IsValidDate(date);
    switch (slot) {
        case load_slot::kYear:
            return date / 10000;
        case load_slot::kMonth:
            return (date / 100) % 100;
        case load_slot::kDay:
            return date % 100;
        case load_slot::kDate:
            return date - 19000000;
        case load_slot::kWeekday:
            return valid ? WeekDay(date) : 0;
        case load_slot::kDayNum:
            return valid ? static_cast<double>((DaysFromDate(date) * 86400 - 8 * 3600) / 86400) : 0;
        case load_slot::kHour:
            return minute ? hm / 100 : 0;
        case load_slot::kMinute:
            return minute ? hm % 100 : 0;
        case load_slot::kTime:
            return minute ? hm * 100 : 0;
        case load_slot::kTimeSec:
            // Minute keys carry no seconds, so this is whole minutes in seconds since midnight.
            return minute ? (hm / 100) * 3600 + (hm % 100) * 60 : 0;
        case load_slot::kBarField:
            return v.item(i).m_nReserved;
        case load_slot::kYearBars:  // bars within the last year (a minute bar: since 15:00 one year earlier)
            return CountBack(v, i, calcFirst, false,
                             [&](int k) { return DateToKeyLike(v, k, v.date(k) - 10000, 1500); });
        case load_slot::kMonthBars:
            // One month back by MonthBack, with the same 15:00 cut as the year count.
            return CountBack(v, i, calcFirst, false, [&](int k) {
                return DateToKeyLike(v, k, MonthBack(v.date(k)), 1500);
            });
        case load_slot::kWeekBars:
            return CountBack(v, i, calcFirst, false, [&](int k) {
                // Seven days back when the date is valid; an invalid date is used as it is.
                int32_t d =
                    IsValidDate(v.date(k)) ? DateFromDays(DaysFromDate(v.date(k)) - 7) : v.date(k);
                return DateToKeyLike(v, k, d, 1500);
            });
        case load_slot::kYearToDateBars:
            // Strict, with threshold yyyy0000 (and 0000 for minute keys), so every bar of the
            // current year counts.
            return CountBack(v, i, calcFirst, true, [&](int k) {
                return DateToKeyLike(v, k, v.date(k) / 10000 * 10000, 0);
            });
        case load_slot::kMonthToDateBars:
            return CountBack(v, i, calcFirst, true,
                             [&](int k) { return DateToKeyLike(v, k, v.date(k) / 100 * 100, 0); });
        case load_slot::kWeekToDateBars:
            return CountBack(v, i, calcFirst, true, [&](int k) {
                int32_t d = v.date(k);
                if (IsValidDate(d)) {
                    int wd = WeekDay(d);
                    // Goes back to the day whose WeekDay is 1; a day whose WeekDay is 0 goes back
                    // six days.
                    d = DateFromDays(DaysFromDate(d) - (wd == 0 ? 6 : wd - 1));
                }
                return DateToKeyLike(v, k, d, 0);
            });
        default:
            return 0;
    }
}

// The price columns of the formula's own bars, read in one pass over the records when the
// first of them is asked for and handed out for the rest of that evaluation.
struct PriceColumns {
    // ctx, serial, bars, first and last identify the evaluation and range the columns were read
    // for. column[s] holds loader slot s, the same bit s as ExtractColumns' mask. taken marks a
    // column that was not wanted or has already been handed out.
    const CSouceEditor* ctx = nullptr;
    uint64_t serial = 0;
    const void* bars = nullptr;
    int first = 0;
    int last = -1;
    std::vector<double> column[6];
    bool taken[6] = {};
};

// One pass over the records per combination of wanted columns (bit s: loader slot s).
template <unsigned M>
void ExtractColumns(const CFloatDayItem* bars, int first, int last, double* const* out) {
    // There is one instantiation per mask, and if constexpr removes the stores of the columns that
    // are not wanted from the loop.
    for (int i = first; i <= last; ++i) {
        const CFloatDayItem& b = bars[i];
        if constexpr ((M & 1) != 0) out[0][i] = b.m_fHigh;
        if constexpr ((M & 2) != 0) out[1][i] = b.m_fOpen;
        if constexpr ((M & 4) != 0) out[2][i] = b.m_fLow;
        if constexpr ((M & 8) != 0) out[3][i] = b.m_fClose;
        if constexpr ((M & 16) != 0) out[4][i] = b.m_fVolume;
        if constexpr ((M & 32) != 0) out[5][i] = b.m_fAmount;
    }
}

using Extractor = void (*)(const CFloatDayItem*, int, int, double* const*);

template <size_t... I>
constexpr std::array<Extractor, sizeof...(I)> MakeExtractors(std::index_sequence<I...>) {
    return {&ExtractColumns<static_cast<unsigned>(I)>...};
}

// 64 entries, one for each subset of the six columns, indexed directly by the wanted mask.
constexpr auto kExtractors = MakeExtractors(std::make_index_sequence<64>{});

std::vector<double> OwnPriceColumn(const CKlineLight& f, CSouceEditor& ctx, const LoaderData& d,
                                   int slot) {
    // thread_local gives each thread its own cache, so concurrent evaluations do not share
    // columns.
    static thread_local PriceColumns cache;
    size_t n = static_cast<size_t>(std::max(f.m_nBarCount, 1));
    // The cache is reused only within the same evaluation and range, and only for a column not yet
    // handed out; a second request for the same column redoes the pass.
    bool fresh = cache.ctx == &ctx && cache.serial == ctx.m_nEvalSerial && cache.bars == d.bars &&
                 cache.first == d.first && cache.last == d.last && !cache.taken[slot];
    if (!fresh) {
        cache.ctx = &ctx;
        cache.serial = ctx.m_nEvalSerial;
        cache.bars = d.bars;
        cache.first = d.first;
        cache.last = d.last;
        // Every price column the formula reads comes out of one pass over the records.
        uint64_t wanted = (f.OwnSeriesSlots() & 0x3F) | (uint64_t(1) << slot);
        for (int s = 0; s < 6; ++s) {
            // Unwanted columns are marked taken so that a later request for one of them forces a
            // fresh pass.
            cache.taken[s] = !(wanted & (uint64_t(1) << s));
            // Each spare array has n entries, but only first..last are written.
            if (!cache.taken[s]) cache.column[s] = ctx.TakeSpare(static_cast<int>(n));
        }
        double* columns[6];
        for (int s = 0; s < 6; ++s) columns[s] = cache.taken[s] ? nullptr : cache.column[s].data();
        kExtractors[wanted & 0x3F](static_cast<const CFloatDayItem*>(d.bars), d.first, d.last,
                                   columns);
    }
    cache.taken[slot] = true;
    // The column is moved out to the caller, leaving the cache entry empty and marked taken.
    return std::move(cache.column[slot]);
}

int PerBarLoader(CElement* e, CKlineLight* f, CSouceEditor* ctx) {
    int slot = e->m_nFuncCode;
    LoaderData d;
    if (int st = PrepareLoaderData(*f, d, *e, *ctx)) return st;
    // The cached-column path is used only for the formula's own security and period, full-size
    // bars, a slot up to kAmount, and bars as many as the formula's.
    if (!d.otherSecu && !d.otherPeriod && !IsSmallBarType(d.dataType) && slot <= load_slot::kAmount &&
        d.count == f->m_nBarCount) {
        auto* rec = new (std::nothrow) CValueRecord();
        if (!rec) return 0;
        e->m_pResult = rec;
        std::vector<double> column;
        try {
            column = OwnPriceColumn(*f, *ctx, d, slot);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        // The record takes over the vector along with its valid range.
        rec->TakeSeries(std::move(column), d.first, d.last);
        e->m_nResultFirst = d.first;
        e->m_nResultLast = d.last;
        return 0;
    }
    auto* rec = new (std::nothrow) CValueRecord();
    if (!rec) return 0;
    e->m_pResult = rec;
    BarView v{d};
    // Only the chosen bars are computed and read: a spare array serves (its other values are
    // whatever it held), so a calculation of the last few bars costs those bars alone.
    std::vector<double> values;
    try {
        // The array is at least the formula's bar count long, so indices up to d.last fit.
        values = ctx->TakeSpare(std::max(d.count, f->m_nBarCount));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    IFormulaMarket* m = GetFormulaMarket();
    // Only small bars need the quote date, since they carry no date of their own.
    uint32_t quoteDate = m && v.small() ? m->GetQuoteDate(d.secu) : 0;
    int calcFirst = std::max(0, d.calcFirst);
    // lunarDate = -1 means no conversion has been done yet.
    int32_t lunarDate = -1, lunarYear = 0, lunarMonth = 0, lunarDay = 0;
    for (int i = d.first; i <= d.last; ++i) {
        double x = 0;
        switch (slot) {
            case load_slot::kHigh:
            case load_slot::kOpen:
            case load_slot::kLow:
            case load_slot::kClose:
            case load_slot::kVolume:
            case load_slot::kAmount:
            case load_slot::kOpenInterest:
                x = Price(v, i, slot);
                break;
            case load_slot::kIsDown:
            case load_slot::kIsEqual:
            case load_slot::kIsUp:
                if (v.small()) {
                    // A small bar compares its price with the previous bar's; bar 0 stays 0.
                    if (i > 0) {
                        double p = v.smallBar(i - 1).price, c = v.smallBar(i).price;
                        x = slot == load_slot::kIsDown ? p > c : slot == load_slot::kIsEqual ? p == c : p < c;
                    }
                } else {
                    // A full bar compares its own open and close.
                    double o = v.item(i).m_fOpen, c = v.item(i).m_fClose;
                    x = slot == load_slot::kIsDown ? o > c : slot == load_slot::kIsEqual ? o == c : o < c;
                }
                break;
            case load_slot::kBarPos:
                x = i + 1;
                break;
            case load_slot::kBarStatus:
                // Gives 1 at the first calculation bar and 2 at the last, since calcEnd is
                // exclusive; every other bar gives 0.
                x = i == d.calcFirst ? 1 : (i + 1 == d.calcEnd ? 2 : 0);
                break;
            case load_slot::kShowStatus:
                x = i == f->m_nShowFirst ? 1 : (i + 1 == f->m_nShowEnd ? 2 : 0);
                break;
            case load_slot::kLunarYear:
            case load_slot::kLunarMonth:
            case load_slot::kLunarDay: {
                int32_t date = v.small() ? static_cast<int32_t>(quoteDate) : v.date(i);
                // Minute bars of one day share the conversion.
                if (date != lunarDate) {
                    lunarDate = date;
                    lunarYear = lunarMonth = lunarDay = 0;
                    // Data type 5 leaves the lunar fields at 0.
                    if (d.dataType != 5)
                        IndCommonSpace::GongLi2NongLi(date, lunarYear, lunarMonth, lunarDay);
                }
                x = slot == load_slot::kLunarYear ? lunarYear : slot == load_slot::kLunarMonth ? lunarMonth : lunarDay;
                break;
            }
            default:
                x = CalendarValue(v, i, slot, quoteDate, calcFirst);
                break;
        }
        values[static_cast<size_t>(i)] = x;
    }
    // Marks that the formula's values depend on the shown range.
    if (slot == load_slot::kShowStatus) f->m_bShowDepend = 1;
    const bool own = !d.otherSecu && !d.otherPeriod;
    int first = d.first;
    // Quarter cost is filled only for full bars of data type 4 with period 1.
    // FillQuarterMedianCost returns the first index it wrote, which can be earlier than d.first,
    // and that index becomes the valid start.
    if (slot == load_slot::kQuarterCost && !v.small() && d.dataType == 4 && d.period == 1) {
        // Quarters are counted from the first bar of the calculation; asked for its last
        // bars, the quarter that holds the first of them is filled whole.
        const int origin = own ? std::max(0, d.calcFirst) : d.first;
        first = FillQuarterMedianCost(static_cast<const CFloatDayItem*>(d.bars), origin, d.last,
                                      values.data(), d.first);
    }
    // The formula's own data keeps its indices, so the array becomes the result as it is.
    if (own) {
        rec->TakeSeries(std::move(values), first, d.last);
        e->m_nResultFirst = first;
        e->m_nResultLast = d.last;
        return 0;
    }
    // Fetched data goes through StoreLoaderResult, and the spare array is then returned to the
    // context for reuse.
    const int st = StoreLoaderResult(d, *e, *f, values.data(), *rec);
    ctx->GiveSpare(std::move(values));
    return st;
}

// The security the element names, when it differs from the formula's; else the formula's.
CIndSecuCode NamedSecurity(const CElement* e, const CKlineLight* f) {
    // The element's code is used only when its market is non-zero and CompareSecuCode reports a
    // difference.
    if (e->m_SecuCode.m_nMarket != 0 && CompareSecuCode(e->m_SecuCode, f->m_SecuCode))
        return e->m_SecuCode;
    return f->m_SecuCode;
}

int NumberRecord(CElement* e, double value) {
    // Returns 0 whether or not the record could be allocated.
    e->m_pResult = new (std::nothrow) CValueRecord(0, value);
    return 0;
}

// Each slot yields one scalar or one string; an unlisted slot leaves no result and returns 0.
int ConstantLoader(CElement* e, CKlineLight* f, CSouceEditor* ctx) {
    IFormulaMarket* m = GetFormulaMarket();
    switch (e->m_nFuncCode) {
        case load_slot::kVolUnit:
            return NumberRecord(e, 100);
        case load_slot::kTotalMinutes: {
            CIndSecuCode code = NamedSecurity(e, f);
            // The check hook must be installed and must accept the code, or the load fails.
            if (!CSouceEditor::m_pfCheckSecu || !CSouceEditor::m_pfCheckSecu(code))
                return kCalcFailed;
            return NumberRecord(e, 240);
        }
        case load_slot::kPeriod:
            return NumberRecord(e, PeriodCode(f->m_nDataType, f->m_nPeriod));
        case load_slot::kSysDate:
            return NumberRecord(e, m ? m->GetToday() : 0);
        case load_slot::kSysTime:
            return NumberRecord(e, m ? m->GetStartTime() : 0);
        case load_slot::kMinPrice: {
            // The step of the named security's prices, or of the formula's own: a fund's is
            // the tenth of a fen. With no market to ask, the fen of stocks.
            const int decimals = m ? std::clamp(m->GetPriceDecimals(NamedSecurity(e, f)), 0, 9) : 2;
            double units = 1;
            for (int i = 0; i < decimals; ++i) units *= 10;
            return NumberRecord(e, 1 / units);
        }
        case load_slot::kPriceDigits:
            return NumberRecord(e, 3);
        case load_slot::kCode:
        case load_slot::kName: {
            CIndSecuCode code = NamedSecurity(e, f);
            if (!CSouceEditor::m_pfCheckSecu || !CSouceEditor::m_pfCheckSecu(code))
                return kCalcFailed;
            std::string text = code.m_strCode;
            // The text starts as the code. For kName with no market or no name found, no record is
            // set and 0 is returned.
            if (e->m_nFuncCode == load_slot::kName && !(m && m->GetSecurityName(code, text))) return 0;
            e->m_pResult = new (std::nothrow) CValueRecord(text.c_str());
            return 0;
        }
        default:
            return 0;
    }
}

int EmptyLoader(CElement*, CKlineLight*, CSouceEditor*) {
    return 0;
}

int SubFormulaLoader(CElement* e, CKlineLight* f, CSouceEditor* ctx) {
    LoaderData d;
    if (int st = PrepareLoaderData(*f, d, *e, *ctx)) return st;
    // Each sub-formula index takes 16 function codes: code 35 gives index 2.
    size_t index = e->m_nFuncCode / 16;
    if (index >= f->m_aSubFormulas.size() || !f->m_aSubFormulas[index]) return kSubFormulaIndex;
    CKlineLight& sub = *f->m_aSubFormulas[index];
    // The sub-formula is rebound to this element's security, period and bars, and calculates from
    // bar 0.
    sub.m_nDataType = d.dataType;
    sub.m_nPeriod = d.period;
    sub.m_SecuCode = d.secu;
    sub.m_pBars = const_cast<void*>(d.bars);
    sub.m_nBarCount = d.count;
    sub.m_nCalcFirst = 0;
    // Fetched bars carry no calculation end of their own: all of them are computed.
    sub.m_nCalcEnd = (d.otherSecu || d.otherPeriod) ? d.count : f->m_nCalcEnd;
    sub.MakeRoom(d.count);
    // The end is exclusive, so d.last itself is included.
    sub.Calc(d.first, d.last + 1);
    int st = kCalcFailed;
    // The last expression's values are the sub-formula's result; any other outcome leaves
    // kCalcFailed.
    if (!sub.m_aExps.empty()) {
        const CIndicatorExp& out = sub.m_aExps.back();
        if (out.HasValues()) {
            if (out.m_nKind == CValueRecord::kNumber) {
                NumberRecord(e, out.m_dValue);
                st = 0;
            } else if (out.m_nKind == CValueRecord::kSeries) {
                auto* rec = new (std::nothrow) CValueRecord(std::max(f->m_nBarCount, 1), 0.0);
                if (rec) {
                    e->m_pResult = rec;
                    std::vector<double> values(static_cast<size_t>(d.count), 0.0);
                    // Only values inside the output's valid range and below d.count are copied;
                    // the rest stay 0.
                    for (int i = out.m_nFirst; i <= out.m_nLast && i < d.count; ++i)
                        values[static_cast<size_t>(i)] = out.m_aValues[static_cast<size_t>(i)];
                    st = StoreLoaderResult(d, *e, *f, values.data(), *rec);
                } else {
                    st = 0;
                }
            }
        }
    }
    // The bars pointer is cleared before GC, so the sub-formula keeps no pointer to these bars
    // after the call.
    sub.m_pBars = nullptr;
    sub.GC();
    return st;
}

}  // namespace

int LoadSeries(CElement* element, CKlineLight* formula, CSouceEditor* ctx) {
    // The public entry point for series loading, which goes through the per-bar loader.
    return PerBarLoader(element, formula, ctx);
}

void InstallDataLoaders() {
    using namespace load_slot;
    // Each slot listed here is computed bar by bar.
    for (int slot : {kHigh,        kOpen,       kLow,        kClose,       kVolume,     kAmount,
                     kIsDown,      kIsEqual,    kIsUp,       kBarPos,      kBarStatus,  kShowStatus,
                     kOpenInterest, kYear,      kMonth,      kDay,         kLunarYear,  kLunarMonth,
                     kLunarDay,    kDate,       kWeekday,    kDayNum,      kHour,       kMinute,
                     kTime,        kTimeSec,    kBarField,   kQuarterCost, kYearBars,   kMonthBars,
                     kWeekBars,    kYearToDateBars, kMonthToDateBars, kWeekToDateBars})
        aLoadFunctions[slot] = &PerBarLoader;
    for (int slot : {kVolUnit, kTotalMinutes, kPeriod, kSysDate, kSysTime, kMinPrice, kCode, kName,
                     kPriceDigits})
        aLoadFunctions[slot] = &ConstantLoader;
    // Every slot in kNothing loads nothing and reports success.
    for (int slot : kNothing) aLoadFunctions[slot] = &EmptyLoader;
    // kSubFormula is set last, so it keeps the sub-formula loader even if it also appears in an
    // earlier list.
    aLoadFunctions[kSubFormula] = &SubFormulaLoader;
}
