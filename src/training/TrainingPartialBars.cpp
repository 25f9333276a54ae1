// Partial bars and ex-rights events of a training chart: the operations of
// TrainingPicData that keep a coarser bar from showing what lies after the clock, and
// that settle the events the clock passes on the session record.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "marketdata/CQData.h"
#include "marketdata/DayData.h"
#include "marketdata/DayDataPool.h"
#include "marketdata/PeriodBars.h"
#include "training/TrainingPicData.h"
#include "training/TrainingRecord.h"

namespace {
// A private series of the local store with the session's own bars laid over it: it sends no
// request and is shared with no one, so rebuilding its chart bars disturbs no other chart.
std::shared_ptr<CDayData> CreateDayData(const CIndSecuCode& code, int16_t dataType,
                                        int16_t period, uint8_t adjustMode,
                                        std::initializer_list<const CDayData*> own) {
    std::shared_ptr<CDayData> series = CreateStoreDayData(dataType, code, period, own);
    // The adjust mode is set before any chart bars are built from the series, so the bars folded
    // below carry the chart's own adjustment.
    if (series) series->Write().SetAdjustMode(adjustMode);
    return series;
}

// Index of the first bar whose key is above `key`.
int FirstAfter(const CSortArray<CFloatDayItem>& bars, int64_t key) {
    // Keys are integers, so the first key not below key + 1 is the first one above key: with key
    // 20240105 the search starts at 20240106.
    return LowerBoundKey(bars, uint64_t(key) + 1);
}

// Copies bars[first..last] inclusive into `into`, clipping first at 0 and last at the array's end;
// nothing is added when last < first.
void Fold(std::vector<CFloatDayItem>& into, const CSortArray<CFloatDayItem>& bars, int first,
          int last) {
    for (int k = std::max(first, 0); k <= last && k < int(bars.GetSize()); ++k)
        into.push_back(bars[k]);
}

// Decides whether a partial bar can be folded from 5-minute bars: a 15-minute chart under a
// 5-minute clock can, but a 15-minute chart under a 1-minute clock cannot.
bool MultipleOfFiveBoth(int16_t a, int16_t b) {
    return a % 5 == 0 && b % 5 == 0;
}

constexpr double kAmountScale = 1e7;  // event amounts per share
// Rights prices are divided by this, so a stored 8500 gives a price of 8.5.
constexpr double kRightsPriceScale = 1000.0;
}  // namespace

// Replaces the loaded bar at index with one folded from finer bars, so that a coarse bar never
// holds prices after the clock. The fold runs from just after the previous loaded bar, or from the
// start of the bar's period when there is none, up to the clock key.
void TrainingPicData::BuildPartialBar(int32_t index, int64_t clockKey) {
    CFloatDayItem target;
    if (!LoadedBar(index, target)) return;
    CFloatDayItem prev;
    // The previous bar bounds the fold from below; at m_nBegin there is none, and the fold walks
    // back to the period's start instead.
    const bool hasPrev = index > m_nBegin && LoadedBar(index - 1, prev);
    const int64_t prevKey = hasPrev ? prev.m_nTime : -1;
    const bool minuteClock = m_nClockType == kMinute;
    // A minute key is its date * 10000 plus its time, so 202401051030 gives clockDate 20240105 and
    // clockYear 2024.
    const uint32_t clockDate = uint32_t(minuteClock ? clockKey / 10000 : clockKey);
    const uint32_t clockYear = clockDate / 10000;
    // Without a bar before it, the partial bar starts where its own period starts.
    const auto samePeriod = [&](int16_t type, int64_t key, int64_t last) {
        return hasPrev || key == last || IsSamePeriod(type, key, last, uint16_t(m_nPeriod));
    };

    std::vector<CFloatDayItem> folded;
    if (m_nDataType == kDay) {
        std::shared_ptr<CDayData> days =
            CreateDayData(m_code, kDay, 1, m_nAdjustMode, {m_pSeries.get(), m_pWindowSeries.get()});
        if (!days) return;
        {
            auto view = days->Write();
            view.MakeFloatItems(0, 0, clockDate);
            const CSortArray<CFloatDayItem>& bars = view.ChartBars();
            if (!minuteClock) {
                // A clock at or before the previous bar's key leaves nothing new to fold, and the
                // loaded bar stays as it is.
                if (hasPrev && clockKey <= prevKey) return;
                const int last = FindKey(bars, clockKey);
                if (last < 0) return;
                // With a previous bar, the fold starts right after it. Without one, it starts at
                // the clock's day and steps back over earlier days while IsSamePeriod puts them in
                // the clock's period.
                int first = hasPrev ? FirstAfter(bars, prevKey) : last;
                while (!hasPrev && first > 0 && samePeriod(kDay, bars[first - 1].m_nTime, clockKey))
                    --first;
                Fold(folded, bars, first, last);
            } else {
                // Under a minute clock, the clock's own day is not whole yet: only days strictly
                // before clockDate are folded here, and that day comes from minute bars below.
                const int end = LowerBoundKey(bars, clockDate);  // days before the clock's
                int first = hasPrev ? FirstAfter(bars, prevKey) : end;
                while (!hasPrev && first > 0 &&
                       samePeriod(kDay, bars[first - 1].m_nTime, int64_t(clockDate)))
                    --first;
                Fold(folded, bars, first, end - 1);
            }
        }
        if (minuteClock) {
            std::shared_ptr<CDayData> minutes =
                CreateDayData(m_code, kMinute, m_nClockPeriod, m_nAdjustMode, {m_pSeries.get(), m_pWindowSeries.get()});
            if (!minutes) return;
            auto view = minutes->Write();
            // A 1-minute clock reads only the clock's year; any other clock period reads the year
            // before as well.
            view.MakeFloatItems(m_nClockPeriod == 1 ? clockYear : clockYear - 1, clockYear,
                                clockDate);
            const CSortArray<CFloatDayItem>& bars = view.ChartBars();
            const int last = FindKey(bars, clockKey);
            if (last < 0) return;
            // Folds the clock day's minute bars, from its first one (key clockDate * 10000)
            // through the clock's own bar.
            Fold(folded, bars, LowerBoundKey(bars, uint64_t(clockDate) * 10000), last);
        }
    } else if (m_nDataType == kMinute && minuteClock) {
        if (hasPrev && clockKey <= prevKey) return;
        // Five-minute bars fold exactly only when both periods are multiples of five; otherwise
        // 1-minute bars are used.
        const int16_t base = MultipleOfFiveBoth(m_nClockPeriod, m_nPeriod) ? 5 : 1;
        std::shared_ptr<CDayData> minutes =
            CreateDayData(m_code, kMinute, base, m_nAdjustMode, {m_pSeries.get(), m_pWindowSeries.get()});
        if (!minutes) return;
        auto view = minutes->Write();
        view.MakeFloatItems(base == 1 ? clockYear : clockYear - 1, clockYear, clockDate);
        const CSortArray<CFloatDayItem>& bars = view.ChartBars();
        const int last = FindKey(bars, clockKey);
        if (last < 0) return;
        int first = hasPrev ? FirstAfter(bars, prevKey) : last;
        while (!hasPrev && first > 0 && samePeriod(kMinute, bars[first - 1].m_nTime, clockKey))
            --first;
        Fold(folded, bars, first, last);
    }
    // When nothing was folded, the loaded bar stays as it was; this includes a minute chart under
    // a day clock, which no branch above handles.
    if (folded.empty()) return;

    CFloatDayItem bar;
    bar.m_fOpen = folded.front().m_fOpen;
    bar.m_fHigh = folded.front().m_fHigh;
    bar.m_fLow = folded.front().m_fLow;
    // High and low start at the first item and widen over all of them; volume is added up over
    // every folded bar, and the close is the last one's.
    for (const CFloatDayItem& item : folded) {
        bar.m_fHigh = MaxOf(bar.m_fHigh, item.m_fHigh);
        bar.m_fLow = MinOf(bar.m_fLow, item.m_fLow);
        bar.m_fVolume += item.m_fVolume;
    }
    bar.m_fClose = folded.back().m_fClose;
    const int64_t key = folded.back().m_nTime;
    // A day chart folded down to minutes ends on a minute key; a key above 99999999 is cut to its
    // date, so 202401051030 becomes 20240105.
    bar.m_nTime = m_nDataType == kDay && key > 99999999 ? key / 10000 : key;
    StoreBar(index, bar);
}

// Clips a multi-day bar that runs past the record's EndDate back to EndDate, by folding day bars
// under a temporary one-day clock standing on that date.
void TrainingPicData::SyncDayBar(int32_t index) {
    if (m_nDataType != kDay || m_nPeriod == 1 || !m_pRecord) return;
    CFloatDayItem bar;
    if (!LoadedBar(index, bar) || bar.m_nTime <= m_pRecord->EndDate) return;
    // BuildPartialBar reads the clock's type and period, so they are swapped for a day clock here.
    // They are put back afterwards, with the current bar and the native flag, for the caller.
    const int16_t type = m_nClockType, period = m_nClockPeriod;
    const CFloatDayItem current = m_current;
    const bool native = m_bNative;
    m_nClockType = kDay;
    m_nClockPeriod = 1;
    m_current.m_nTime = m_pRecord->EndDate;
    BuildPartialBar(index, m_pRecord->EndDate);
    m_nClockType = type;
    m_nClockPeriod = period;
    m_current = current;
    m_bNative = native;
}

// Returns the first event, in array order, dated on or after date; it returns false when there is
// no series or no such event.
bool TrainingPicData::FirstEventFrom(uint32_t date, CSingleCQDataPerSecu& event) const {
    if (!m_pSeries) return false;
    auto view = m_pSeries->Read();
    const CSortArray<CSingleCQDataPerSecu>& events = view.ExRights();
    for (int k = 0; k < int(events.GetSize()); ++k) {
        if (events[k].m_nDate >= date) {
            event = events[k];
            return true;
        }
    }
    return false;
}

// Turns the partial bar at the clock into the whole bar of its period, since a native bar is
// already whole. It returns false when the whole bar is missing or when settling an ex-rights
// event inside it stops.
bool TrainingPicData::CompleteCurrentBar() {
    if (m_bNative) return true;
    if (!m_pSeries) return false;
    std::shared_ptr<CDayData> series = m_pSeries;
    const uint32_t clockDate = GetClockDate();
    // A minute chart under a minute clock matches bars by the clock's full key; every other chart
    // matches by the clock's date.
    const int64_t key = m_nDataType == kMinute && m_nClockType == kMinute ? m_current.m_nTime
                                                                          : int64_t(clockDate);
    // The whole bar is the first chart bar whose key is not below the clock's key, which is the
    // bar holding it.
    const auto wholeBar = [&](CFloatDayItem& whole) {
        auto view = series->Read();
        const CSortArray<CFloatDayItem>& bars = view.ChartBars();
        const int i = LowerBoundKey(bars, uint64_t(key));
        if (i >= int(bars.GetSize())) return false;
        whole = bars[i];
        return true;
    };
    CFloatDayItem whole;
    if (!wholeBar(whole)) return false;
    if (m_nDataType == kDay && m_nPeriod != 1) {
        CSingleCQDataPerSecu event;
        const uint32_t wholeDate = uint32_t(whole.m_nTime);
        // An event after the clock's date but within the whole bar would be shown without being
        // settled. It is settled first, and the bar is read again because settling rebuilds the
        // chart bars.
        if (FirstEventFrom(clockDate, event) && event.m_nDate > clockDate &&
            event.m_nDate <= wholeDate) {
            if (!CheckRightsIssue(event.m_nDate, wholeDate)) return false;
            if (!wholeBar(whole)) return false;
        }
    }
    const TrainingReveal* reveal = m_pTrainingOwner ? m_pTrainingOwner->GetReveal() : nullptr;
    // Searches down from the last revealed bar, so the latest bar carrying the clock's key is the
    // one replaced.
    const int32_t top = reveal ? reveal->revealedCount - 1 : m_nLoadedEnd - 1;
    for (int32_t i = top; i >= m_nBegin; --i) {
        CFloatDayItem item;
        if (LoadedBar(i, item) && item.m_nTime == key) {
            StoreBar(i, whole);
            // If the whole bar runs past the record's EndDate, it is clipped back to that date.
            SyncDayBar(i);
            break;
        }
    }
    return true;
}

bool TrainingPicData::HasRightsIssueFrom(uint32_t date) {
    if (!m_pSeries) return false;
    // Before training has a date, the clock's date bounds the scan from below.
    const uint32_t clockDate =
        m_pRecord && m_pRecord->EndTrainDate ? uint32_t(m_pRecord->EndTrainDate) : GetClockDate();
    auto view = m_pSeries->Read();
    const CSortArray<CSingleCQDataPerSecu>& events = view.ExRights();
    for (int k = 0; k < int(events.GetSize()); ++k) {
        const CSingleCQDataPerSecu& event = events[k];
        if (event.m_nDate <= clockDate) continue;
        // The scan stops at the first event past date, which relies on the events being in date
        // order.
        if (event.m_nDate > date) break;
        // Only a paid rights issue counts: one with both a rights ratio and a rights price.
        if (event.m_nRights != 0 && event.m_nRightsPrice != 0) return true;
    }
    return false;
}

// Settles each ex-rights event dated from..to on the record, then rebuilds the chart bars through
// `to`. It returns false, skipping the rebuild, when the user cannot pay for rights shares or
// chooses to stop.
bool TrainingPicData::CheckRightsIssue(uint32_t from, uint32_t to) {
    if (!m_pSeries) return true;
    std::shared_ptr<CDayData> series = m_pSeries;
    // Settled dates belong to one record, so a new record starts with no event settled.
    if (m_pSettledRecord != m_pRecord) {
        m_pSettledRecord = m_pRecord;
        m_nSharesSettledDate = m_nRightsSettledDate = 0;
    }
    std::vector<CSingleCQDataPerSecu> events;
    {
        auto view = series->Read();
        const CSortArray<CSingleCQDataPerSecu>& all = view.ExRights();
        for (int k = 0; k < int(all.GetSize()); ++k)
            if (all[k].m_nDate >= from && all[k].m_nDate <= to) events.push_back(all[k]);
    }
    if (m_pRecord) {
        CTrainingRecord& r = *m_pRecord;
        // The rights shares are bought on the bar the clock stands on, never on a bar the
        // user has not seen.
        const int32_t clockDate = r.EndTrainDate ? r.EndTrainDate : int32_t(GetClockDate());
        for (const CSingleCQDataPerSecu& event : events) {
            // Dividends and bonus shares go in once per event: an event not after
            // m_nSharesSettledDate was settled before, even if its rights prompt was left
            // unfinished.
            if (event.m_nDate > m_nSharesSettledDate) {
                if (event.m_nCash > 0)
                    r.ApplyCashDividend(int32_t(event.m_nDate), double(event.m_nCash) / kAmountScale);
                double ratio = double(event.m_nBonus + event.m_nTransfer) / kAmountScale;
                // Rights without a price count as free shares: a stored 13000000 adds 1.3 - 1 =
                // 0.3 to the ratio.
                if (event.m_nRightsPrice == 0 && event.m_nRights != 0)
                    ratio += double(event.m_nRights) / kAmountScale - 1.0;
                r.ApplyShareBonus(ratio);
                m_nSharesSettledDate = event.m_nDate;
            }
            // Only paid rights, with shares held and not answered before, prompt the user.
            if (event.m_nRights == 0 || event.m_nRightsPrice == 0 ||
                r.GetPositionVolume(true) <= 0 || event.m_nDate <= m_nRightsSettledDate)
                continue;
            const bool subscribe = m_pTrainingOwner->ShowPrompt(
                event.GetDescription(!GetConcealment().dates) + "是否配股?", ITrainingChartOwner::Prompt::YesNo);
            if (subscribe) {
                std::string msg;
                if (!r.BuyRightsIssue(clockDate, msg, double(event.m_nRights) / kAmountScale,
                                      double(event.m_nRightsPrice) / kRightsPriceScale)) {
                    ShowPrompt("账户余额不足，请卖出一部分！");
                    // m_nRightsSettledDate is not moved, so the same event prompts again on the
                    // next call.
                    return false;
                }
            }
            // The event is marked settled whether the user subscribed or declined, so its prompt
            // does not come back.
            m_nRightsSettledDate = event.m_nDate;
            if (m_pTrainingOwner->ShowPrompt("配股后股价下跌，是否停止播放准备卖出?",
                                             ITrainingChartOwner::Prompt::YesNo))
                return false;
        }
    }
    {
        auto view = series->Write();
        if (m_nDataType == kMinute) {
            const uint32_t year = m_nTrainingYear ? m_nTrainingYear : to / 10000;
            // A minute chart whose period is a multiple of five reads the year before as well; the
            // year is the training year or, when that is unset, to's year.
            view.MakeFloatItems(m_nPeriod % 5 == 0 ? year - 1 : year, year, to);
        } else {
            view.MakeFloatItems(0, 0, to);
        }
        // Reloads m_nBegin..m_nLoadedEnd from the rebuilt bars, so the loaded items match the
        // series after settlement.
        LoadItems(view, m_nBegin, m_nLoadedEnd, 0, 0);
    }
    return true;
}
