// Chart bars of a series: prices divided by the security's price divisor, adjusted for
// ex-rights events, and aggregated into the series' period. Reached through the series'
// views, which hold its lock (the network thread may merge replies meanwhile).

#include <algorithm>

#include "marketdata/AppInfo.h"
#include "marketdata/CQData.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"
#include "marketdata/MarketHooks.h"
#include "marketdata/PeriodBars.h"
#include "marketdata/Security.h"

namespace {
// A stored bar as the chart sees it: prices in units of the security, before adjustment.
CFloatDayItem ChartBarOf(const CDayItem& raw, double divisor) {
    CFloatDayItem bar;
    bar.m_nTime = raw.m_nTime;
    bar.m_fOpen = raw.m_nOpen / divisor;
    bar.m_fHigh = raw.m_nHigh / divisor;
    bar.m_fLow = raw.m_nLow / divisor;
    bar.m_fClose = raw.m_nClose / divisor;
    bar.m_fVolume = double(raw.m_nVolume);
    return bar;
}
}  // namespace

uint32_t CDayData::BarDate(int64_t key) const {
    return m_nDataType == kMinuteType ? uint32_t(key / 10000) : uint32_t(key);
}

void CDayData::MakeFloatItems(uint32_t fromYear, uint32_t toYear, uint32_t endDate) {
    // Events taken before the ex-rights table came (or changed) would leave this period
    // adjusted otherwise than the periods loaded after it.
    if (m_nExRightsGeneration != 0 && m_nExRightsGeneration != GetAllCQData()->GetGeneration())
        TakeExRights();
    double divisor = m_pSecurity ? m_pSecurity->GetPriceDivisor() : 1000.0;
    bool yearFilter = fromYear && toYear && m_nDataType == kMinuteType;
    // A chart's build (end date 0) over what the last one was built from: the same bars, or
    // those bars with the appended ones merged on. An n-day period follows a setting.
    if (endDate == 0 && m_nPeriod != -1 && m_built.valid && m_built.fromYear == fromYear &&
        m_built.toYear == toYear && m_built.mode == m_nAdjustMode && m_built.divisor == divisor &&
        m_built.exRightsSerial == m_nExRightsSerial && m_nChartDirtyFrom >= m_built.rawEnd &&
        (m_rawBars.size() == m_built.rawEnd ||
         AppendChartBars(divisor, yearFilter, fromYear, toYear))) {
        m_built.rawEnd = m_rawBars.size();
        m_nChartDirtyFrom = kClean;
        m_nTotalCount = std::max(m_nTotalCount.load(), int32_t(m_chartBars.size()));
        return;
    }
    m_chartBars.clear();
    m_lastMerged = CFloatDayItem();
    // Every rebuild starts from the identity transform; carrying the last build's factor
    // over would apply the events twice.
    m_fAdjustFactor = 1.0;
    m_fAdjustOffset = 0.0;
    bool adjust = m_nAdjustMode != 0 && !m_exRights.empty();
    m_sessions = GetDataCenter()->GetTradingSessions();
    m_nSlotKey = -1;
    // A long minute series looks its slots up: one walk over the sessions per time of day
    // instead of one per bar.
    m_slotOfHhmm.clear();
    constexpr size_t kSlotTableFrom = 8192;
    if (m_nDataType == kMinuteType && m_nPeriod > 1 && m_rawBars.GetSize() >= int(kSlotTableFrom)) {
        m_slotOfHhmm.resize(2400);
        for (int hhmm = 0; hhmm < 2400; ++hhmm)
            m_slotOfHhmm[size_t(hhmm)] = MinutesSinceOpen(m_sessions, hhmm) / m_nPeriod;
    }
    // The raw bars of the years asked for: ascending, so one run of them.
    int first = 0, last = m_rawBars.GetSize();
    if (yearFilter) {
        first = LowerBoundKey(m_rawBars, uint64_t(YearKeyBegin(fromYear)));
        last = std::max(first, LowerBoundKey(m_rawBars, uint64_t(YearKeyEnd(toYear)) + 1));
    }
    // One chart bar per raw bar at most; as many at period 1.
    if (m_nPeriod == 1 || m_nPeriod == 0) m_chartBars.reserve(size_t(last - first));
    std::vector<CFloatDayItem> bars;  // only when adjusting: the backward walk needs them all
    if (adjust) bars.reserve(size_t(last - first));
    for (int i = first; i < last; ++i) {  // ascending and unique already
        const CFloatDayItem bar = ChartBarOf(m_rawBars[i], divisor);
        if (adjust)
            bars.push_back(bar);
        else
            MergeBar(bar);
    }
    if (adjust && !bars.empty()) {
        AdjustForExRights(bars, m_exRights, endDate, 0, m_nAdjustMode, m_fAdjustFactor,
                          m_fAdjustOffset);
        for (const CFloatDayItem& bar : bars) MergeBar(bar);
    }
    m_nTotalCount = std::max(m_nTotalCount.load(), int32_t(m_chartBars.size()));
    m_built = {};
    if (endDate == 0) {
        m_built.valid = true;
        m_built.fromYear = fromYear;
        m_built.toYear = toYear;
        m_built.mode = m_nAdjustMode;
        m_built.divisor = divisor;
        m_built.exRightsSerial = m_nExRightsSerial;
        m_built.rawEnd = m_rawBars.size();
        m_built.newestDate = last > first ? BarDate(m_rawBars[last - 1].m_nTime) : 0;
    }
    m_nChartDirtyFrom = kClean;
}

bool CDayData::AppendChartBars(double divisor, bool yearFilter, uint32_t fromYear,
                               uint32_t toYear) {
    // The appended raw bars of the years asked for.
    int first = int(m_built.rawEnd), last = m_rawBars.GetSize();
    if (yearFilter) {
        first = std::max(first, LowerBoundKey(m_rawBars, uint64_t(YearKeyBegin(fromYear))));
        last = std::max(first, LowerBoundKey(m_rawBars, uint64_t(YearKeyEnd(toYear)) + 1));
    }
    if (first == last) return true;
    const uint32_t newest = BarDate(m_rawBars[last - 1].m_nTime);
    if (m_nAdjustMode != 0 && !m_exRights.empty()) {
        // The backward adjustment leaves bars after the newest event as they are, and moves
        // older ones only for events up to the newest bar: appended bars change nothing
        // built unless an event falls between the old newest bar and the new one. The
        // forward one scales every bar after an event: built whole.
        if (m_nAdjustMode == 1 || m_built.newestDate == 0) return false;
        for (const CSingleCQDataPerSecu& event : m_exRights)
            if (event.m_nDate > m_built.newestDate && event.m_nDate <= newest) return false;
    }
    for (int i = first; i < last; ++i) MergeBar(ChartBarOf(m_rawBars[i], divisor));
    m_built.newestDate = newest;
    return true;
}

void CDayData::ChartYears(uint32_t year, uint32_t& fromYear, uint32_t& toYear) const {
    fromYear = toYear = 0;
    if (m_nDataType != kMinuteType) return;
    toYear = year;
    fromYear = m_nPeriod % 5 == 0 ? year - 1 : year;
}

void CDayData::PrepareChartBars(bool unbuilt) {
    if (m_bPrivate || !m_pSecurity || m_nPeriod == -1) return;
    uint32_t fromYear = 0, toYear = 0;
    ChartYears(GetAppInfo()->GetToday() / 10000, fromYear, toYear);
    CWriteGuard lock(m_guard);
    if (m_built.valid) {
        // The years the charts built last (the day may have turned since).
        fromYear = m_built.fromYear;
        toYear = m_built.toYear;
    } else if (!unbuilt) {
        return;
    }
    MakeFloatItems(fromYear, toYear, 0);
}

void CDayData::TakeExRights() {
    if (!m_pSecurity) return;
    // The generation first: a table changed between the two reads is taken again next time.
    CAllCQData* table = GetAllCQData();
    m_nExRightsGeneration = table->GetGeneration();
    ++m_nExRightsSerial;
    m_exRights.clear();
    table->GetEvents(m_exRights, m_pSecurity->GetCode());
}

bool CDayData::IsExRightsStale() const {
    auto view = Read();
    // Nothing built yet: the first build takes the table's events anyway.
    if (view.ChartBars().empty()) return false;
    const CSortArray<CSingleCQDataPerSecu>& held = view.ExRights();
    CSortArray<CSingleCQDataPerSecu> scratch;
    const CSortArray<CSingleCQDataPerSecu>& now = CurrentExRights(scratch);
    if (&now == &held) return false;
    auto same = [](const CSingleCQDataPerSecu& a, const CSingleCQDataPerSecu& b) {
        return a.m_nDate == b.m_nDate && a.m_nCash == b.m_nCash && a.m_nBonus == b.m_nBonus &&
               a.m_nTransfer == b.m_nTransfer && a.m_nRights == b.m_nRights &&
               a.m_nRightsPrice == b.m_nRightsPrice;
    };
    return !std::equal(held.begin(), held.end(), now.begin(), now.end(), same);
}

const CSortArray<CSingleCQDataPerSecu>& CDayData::CurrentExRights(
    CSortArray<CSingleCQDataPerSecu>& scratch) const {
    if (!m_pSecurity || m_nExRightsGeneration == 0 ||
        m_nExRightsGeneration == GetAllCQData()->GetGeneration())
        return m_exRights;
    scratch.clear();
    GetAllCQData()->GetEvents(scratch, m_pSecurity->GetCode());
    return scratch;
}

void CDayData::BuildOneMinuteBarsOfYear(uint32_t year, uint8_t adjustMode,
                                        std::vector<CFloatDayItem>& out, uint32_t limit) const {
    out.clear();
    if (m_nDataType != kMinuteType || m_nPeriod != 1) return;
    const double divisor = m_pSecurity ? m_pSecurity->GetPriceDivisor() : 1000.0;
    const int from = LowerBoundKey(m_rawBars, uint64_t(YearKeyBegin(year)));
    const int to = LowerBoundKey(m_rawBars, uint64_t(YearKeyEnd(year)) + 1);
    if (to <= from) return;
    out.reserve(size_t(to - from));
    // Raw bars are ascending and unique, and a 1-minute period never folds two of them into
    // one chart bar, so each raw bar is one chart bar here as in MakeFloatItems.
    for (int i = from; i < to; ++i) {
        out.push_back(ChartBarOf(m_rawBars[i], divisor));
    }
    CSortArray<CSingleCQDataPerSecu> scratch;
    const CSortArray<CSingleCQDataPerSecu>& events = CurrentExRights(scratch);
    if (adjustMode != 0 && !events.empty()) {
        double factor = 1.0, offset = 0.0;
        AdjustForExRights(out, events, 0, limit, adjustMode, factor, offset);
    }
}

void CDayData::AdjustForExRights(std::vector<CFloatDayItem>& bars,
                                 const CSortArray<CSingleCQDataPerSecu>& events, uint32_t endDate,
                                 uint32_t limitDate, uint8_t mode, double& factor,
                                 double& offset) const {
    auto apply = [&](const CSingleCQDataPerSecu& event) {
        double f = 1.0, o = 0.0;
        event.GetAdjustment(mode, f, o);
        offset = factor * o + offset;
        factor = factor * f;
    };
    auto adjust = [&](CFloatDayItem& bar) {
        double f = factor, o = offset;
        bar.m_fOpen = bar.m_fOpen * f + o;
        bar.m_fHigh = bar.m_fHigh * f + o;
        bar.m_fLow = bar.m_fLow * f + o;
        bar.m_fClose = bar.m_fClose * f + o;
        if (bar.m_fLow > bar.m_fHigh) bar.m_fHigh = bar.m_fLow = bar.m_fClose;
        if (f != 0) {
            bar.m_fVolume /= f;
            bar.m_fSum /= f;
        }
    };
    const int eventCount = int(events.size());

    if (mode == 1) {
        // Forward: oldest first; later prices carried to the scale before each event.
        int cursor = 0;
        uint32_t lastDate = 0;
        for (size_t i = 0; i < bars.size(); ++i) {
            uint32_t d = BarDate(bars[i].m_nTime);
            if (endDate && d > endDate) break;
            if (i == 0 || d != lastDate) {
                while (cursor < eventCount && events[cursor].m_nDate <= d) apply(events[cursor++]);
                lastDate = d;
            }
            adjust(bars[i]);
        }
        return;
    }

    // Backward: newest first; earlier prices carried to the scale after each event. An
    // event dated on a bar's own date waits (pending) until the walk reaches an older date,
    // the oldest bar's too: a chart holding only the newest bars may begin with the session
    // right before an ex-date, which belongs on the scale after it like every older one.
    uint32_t limit = endDate ? endDate : limitDate ? limitDate : BarDate(bars.back().m_nTime);
    int cursor = eventCount - 1;
    const CSingleCQDataPerSecu* pending = nullptr;
    uint32_t lastDate = 0;
    for (size_t k = bars.size(); k-- > 0;) {
        CFloatDayItem& bar = bars[k];
        uint32_t d = BarDate(bar.m_nTime);
        if (k + 1 == bars.size() || d != lastDate) {
            lastDate = d;
            if (pending && bar.m_fClose > 0) {
                apply(*pending);
                pending = nullptr;
            } else {
                while (cursor >= 0) {
                    const CSingleCQDataPerSecu& event = events[cursor];
                    if (event.m_nDate > limit) {
                        --cursor;
                    } else if (event.m_nDate < d) {
                        break;
                    } else if (event.m_nDate == d) {
                        pending = &event;
                        --cursor;
                    } else {
                        apply(event);
                        --cursor;
                    }
                }
            }
        }
        adjust(bar);
    }
}

bool CDayData::SamePeriod(int64_t a, int64_t b) {
    if (m_nDataType == kDayType && m_nPeriod == 2) {
        // Weeks: the day index of the newest chart bar is remembered from the last call.
        if (!IsValidDate(uint32_t(b)) || (a != m_nSlotKey && !IsValidDate(uint32_t(a))))
            return false;
        int64_t dayA = a == m_nSlotKey ? m_nSlot : CivilDayIndex(uint32_t(a));
        int64_t dayB = CivilDayIndex(uint32_t(b));
        m_nSlotKey = b;
        m_nSlot = dayB;
        return SameWeek(dayA, dayB);
    }
    if (m_nDataType != kMinuteType || m_nPeriod <= 1)
        return IsSamePeriod(m_nDataType, a, b, uint16_t(m_nPeriod));
    // The same test as IsSamePeriod over the sessions taken at the start of the build,
    // with the slot of the newest chart bar remembered from the previous call.
    if (a / 10000 != b / 10000) return false;
    int slotA = a == m_nSlotKey ? int(m_nSlot) : SlotOf(int(a % 10000));
    int slotB = SlotOf(int(b % 10000));
    m_nSlotKey = b;
    m_nSlot = slotB;
    return slotA == slotB;
}

int CDayData::SlotOf(int hhmm) const {
    if (hhmm >= 0 && size_t(hhmm) < m_slotOfHhmm.size()) return m_slotOfHhmm[size_t(hhmm)];
    return MinutesSinceOpen(m_sessions, hhmm) / m_nPeriod;
}

void CDayData::MergeBar(const CFloatDayItem& bar) {
    if (m_chartBars.empty()) {
        m_chartBars.push_back(bar);
        m_lastMerged = bar;
        return;
    }
    CFloatDayItem& newest = m_chartBars.back();
    bool merge = false;
    if (m_nPeriod != -1) {
        bool sameSegment = m_nDataType != kMinuteType || newest.m_nSegment == bar.m_nSegment;
        merge = sameSegment &&
                (newest.m_nTime == bar.m_nTime || SamePeriod(newest.m_nTime, bar.m_nTime));
    } else if (m_nDataType == kDayType) {
        int n = GetUserNDayCount();
        if (n <= 0) n = 1;
        int i = FindKey(m_rawBars, newest.m_nTime);
        int j = FindKey(m_rawBars, bar.m_nTime);
        if (j < 0) j = m_rawBars.GetSize();
        merge = i >= 0 && i / n == j / n;
    }
    if (merge) {
        FoldIntoPeriodBar(newest, bar);
        newest.m_fLast = bar.m_fLast;
        newest.m_nCounter1 = bar.m_nCounter1;
        newest.m_nCounter2 = bar.m_nCounter2;
    } else {
        m_chartBars.push_back(bar);
    }
    m_lastMerged = bar;
}

void CDayData::GetItemsInDates(CSortArray<CFloatDayItem>& out, uint32_t fromYear,
                               uint32_t toYear) const {
    int from = LowerBoundKey(m_chartBars, uint64_t(YearKeyBegin(fromYear)));
    int to = LowerBoundKey(m_chartBars, uint64_t(YearKeyEnd(toYear)) + 1);
    if (to <= from) return;
    out.assign(m_chartBars.begin() + from, m_chartBars.begin() + to);
}

uint32_t CDayData::CountItemsInDates(uint32_t fromYear, uint32_t toYear) const {
    int from = LowerBoundKey(m_chartBars, uint64_t(YearKeyBegin(fromYear)));
    int to = LowerBoundKey(m_chartBars, uint64_t(YearKeyEnd(toYear)) + 1);
    uint32_t n = uint32_t(std::max(0, to - from));
    if (auto it = m_countsByRange.find({fromYear, toYear}); it != m_countsByRange.end())
        n = std::min(n, it->second);
    return n;
}

uint32_t CDayData::GetItemCountInDates(uint32_t fromYear, uint32_t toYear) const {
    if (auto it = m_countsByRange.find({fromYear, toYear}); it != m_countsByRange.end())
        return it->second;
    return CountItemsInDates(fromYear, toYear);
}

uint32_t CDayData::CountItemsOfDate(uint32_t year) const {
    int from = LowerBoundKey(m_chartBars, uint64_t(YearKeyBegin(year)));
    int to = LowerBoundKey(m_chartBars, uint64_t(YearKeyEnd(year)) + 1);
    uint32_t n = uint32_t(std::max(0, to - from));
    if (auto it = m_countsByYear.find(year); it != m_countsByYear.end())
        n = std::min(n, it->second);
    return n;
}

uint32_t CDayData::GetItemCountOfDate(uint32_t year) const {
    if (auto it = m_countsByYear.find(year); it != m_countsByYear.end()) return it->second;
    return CountItemsOfDate(year);
}

void CDayData::CopyItemsOfYear(uint32_t year, CSortArray<CDayItem>& out) const {
    int from = LowerBoundKey(m_rawBars, uint64_t(YearKeyBegin(year)));
    int to = LowerBoundKey(m_rawBars, uint64_t(YearKeyEnd(year)) + 1);
    if (to <= from) return;
    out.assign(m_rawBars.begin() + from, m_rawBars.begin() + to);
}
