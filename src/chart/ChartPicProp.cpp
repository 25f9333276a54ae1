/*
 * Keeps one pane's indicator binding, its value range and its three Y axes (main, indicator and
 * percent), and answers layout, hit tests, tips and persistence for that pane. A bind (by name, by
 * index or from Load) builds a new indicator from the catalogue, binds it to the data layer's
 * security and evaluates it. CalcIndicator then runs it over the layer's bars, resumes from bars
 * that have not changed since the kept stamp, and stores a new stamp that lets UpdateIndicator
 * skip recalculation. CalcRange measures prices, volumes, indicator lines and draw functions over
 * the shown bars, reusing a kept bar scan where it can, and UpdateAxes adds the offset and pushes
 * the result into the axes. Layout must run after the pane rectangle is set, because it derives
 * the title band and then the plot and axis rectangles from it.
 */
#include "chart/ChartPicProp.h"

#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "chart/ChartOverlay.h"
#include "chart/ChartPic.h"
#include "chart/PriceMarkSource.h"
#include "chart/PriceMarks.h"
#include "foundation/Format.h"
#include "marketdata/CQData.h"
#include "marketdata/DayData.h"
#include "formula/YBIndClass.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "ui/CommonVar.h"

namespace chart {

namespace {

// Range movements no larger than this do not count as a change, and it is also the smallest span a
// range may have.
constexpr double kEps = 0.0001;

// Covers both the live and the historical intraday data types.
bool IsIntradayType(int16_t t) { return t == kTypeIntraday || t == kTypeHistoryIntraday; }

// Draw kinds whose argument lines widen the indicator range, by pairs (value, condition).
void WidenByFunctions(const CKlineLight& ind, int32_t first, int32_t end, double& mx, double& mn,
                      int& fresh) {
    // For each draw function, F is its first argument line and ExpWant() gives the count of
    // argument lines. Each kind then widens mx/mn either by a value line filtered by a condition
    // line, or by plain lines. fresh stays 1 until a first value has been found.
    const auto& args = ind.m_aDrawExps;
    const int n = static_cast<int>(args.size());
    auto line = [&](int k) -> const CIndicatorExp* {
        // An index outside the argument lines gives null, so cond and plain skip it without
        // effect.
        return k >= 0 && k < n ? &args[static_cast<size_t>(k)] : nullptr;
    };
    auto cond = [&](int value, int condition) {
        const CIndicatorExp* v = line(value);
        const CIndicatorExp* c = line(condition);
        if (v && c) v->GetCondMaxMin(*c, first, end, mx, mn, fresh);
    };
    auto plain = [&](int k) {
        if (const CIndicatorExp* v = line(k)) v->GetMaxMin(first, end, mx, mn, fresh);
    };
    for (const CIndicatorDrawFunc& f : ind.m_aDrawFuncs) {
        const int e = f.ExpWant();
        const int F = f.m_nFirst;
        // The function's argument lines must all exist. With n=6, F=4 and e=3, 4+3 > 6, so the
        // function is skipped.
        if (e <= 0 || F < 0 || F + e > n) continue;
        bool ok = true;
        // A single argument line without values skips the whole function.
        for (int k = F; k < F + e; ++k) ok = ok && args[static_cast<size_t>(k)].HasValues();
        if (!ok) continue;
        switch (f.m_nKind) {
        // For these kinds, the line after F holds the values and line F is their condition.
        case 0: case 2: case 3: case 8: case 18: case 22: case 23: cond(F + 1, F); break;
        case 1: cond(F + 1, F); cond(F + 3, F + 2); break;
        case 4: cond(F + 1, F); cond(F + 2, F); break;
        case 7: case 10: case 12: plain(F); break;
        case 11: plain(F); plain(F + 1); break;
        case 21:
            plain(F);
            plain(F + 1);
            // Once a value has been found, a positive floor is dropped to zero. Values of 3..8
            // give a range of 0..8.
            if (!fresh && mn > 0) mn = 0;
            break;
        default: break;
        }
    }
}

}  // namespace

// The percent axis is set to show change and is left aligned. ResultsChanged hands out the first
// generation number before any calculation.
ChartPicProp::ChartPicProp(ChartPic* owner)
    : m_axeMain(AxisValues::Figures(-1)),
      m_axePercent(AxisValues::Figures(2)),
      m_axeInd(AxisValues::Figures(-1)),
      m_pOwner(owner) {
    ResultsChanged();
    m_axePercent.m_nType = kAxisChange;
    m_axePercent.m_bLeftAligned = 1;
    TellAxesTheirValues();
}

// Releases the indicator's binding to its security before the indicator object goes away.
ChartPicProp::~ChartPicProp() {
    if (m_pIndicator) UnbindIndicatorSecurity(*m_pIndicator);
}

// A property set without an owner has no overlay, and every method below then falls back to
// defaults.
ChartOverlay* ChartPicProp::Overlay() const { return m_pOwner ? m_pOwner->Overlay() : nullptr; }

void ChartPicProp::BindIndicatorByName(const std::string& name) {
    if (m_pIndicator) UnbindIndicatorSecurity(*m_pIndicator);
    // Kept until the new binding has taken its storage.
    std::shared_ptr<CKlineLight> previous = std::move(m_pIndicator);
    InvalidateResults();
    m_strIndicatorName = name;
    // An empty name is never looked up. Find gives a negative index when the name is unknown.
    const int index = name.empty() ? -1 : GetYBIndClass()->Find(name);
    // The name stays recorded but no indicator is bound, so the pane is not usable and its axes
    // fall back to figures.
    if (index < 0) {
        m_bIndicatorUsable = IsIndicatorUsable();
        TellAxesTheirValues();
        return;
    }
    Bind(index, previous.get());
}

// The current indicator stays owned by m_pIndicator until Bind replaces it, so its storage is
// still alive when TakeStorage reads it.
void ChartPicProp::BindIndicatorByIndex(int index) { Bind(index, m_pIndicator.get()); }

void ChartPicProp::Bind(int index, CKlineLight* previous) {
    CYBIndClass* catalogue = GetYBIndClass();
    // An index outside the catalogue leaves the pane as it is.
    if (index < 0 || index >= catalogue->GetSize()) return;
    if (m_pIndicator) UnbindIndicatorSecurity(*m_pIndicator);
    // Each pane gets its own indicator object built from the catalogue entry, so the colours and
    // thicknesses that Load applies stay with this pane.
    auto ind = std::make_shared<CKlineLight>(catalogue->GetAt(index));
    // Every period or security switch binds again: the new binding computes into the
    // arrays of the one before instead of allocating and zeroing its own.
    if (previous) ind->TakeStorage(*previous);
    // The name always comes from the indicator, so binding by index also sets it.
    m_strIndicatorName = ind->m_strName;
    ChartOverlay* overlay = Overlay();
    PicDataLayer* layer = overlay ? overlay->GetDataLayer() : nullptr;
    const CIndSecuCode code = layer ? layer->GetCode() : CIndSecuCode();
    BindIndicatorSecurity(code, *ind);
    // Without an overlay, the indicator is set up for daily data with period 1.
    ind->InitialCalc(code, overlay ? overlay->GetDataType() : kTypeDay,
                     overlay ? overlay->GetPeriod() : 1);
    std::string message;
    int first = 0, last = 0;
    // EvalLight and GetAxeInfo both report through message, first and last. GetAxeInfo reads the
    // declared axis values that CalcRange uses.
    ind->EvalLight(message, first, last);
    const std::string formula = ind->m_strFormula;
    ind->GetAxeInfo(formula, message, first, last);
    // The new indicator replaces the old only after it has been evaluated. InvalidateResults then
    // makes the next update a full calculation.
    m_pIndicator = std::move(ind);
    InvalidateResults();
    m_bIndicatorUsable = IsIndicatorUsable();
    TellAxesTheirValues();
}

// The next UpdateIndicator recalculates in full. For PHJ, usability can change with the period.
void ChartPicProp::SetIndicatorPeriod(int16_t dataType, int16_t period) {
    if (m_pIndicator) {
        m_pIndicator->m_nDataType = dataType;
        m_pIndicator->m_nPeriod = period;
    }
    InvalidateResults();
    m_bIndicatorUsable = IsIndicatorUsable();
}

bool ChartPicProp::IsIndicatorUsable() const {
    // PHJ is usable only on daily data with period 1. Any other indicator is usable whenever it is
    // bound.
    if (m_strIndicatorName == "PHJ") {
        ChartOverlay* overlay = Overlay();
        return m_pIndicator && overlay && overlay->GetDataType() == kTypeDay &&
               overlay->GetPeriod() == 1;
    }
    return m_pIndicator != nullptr;
}

bool ChartPicProp::IsIndicatorReady() const {
    // Being ready also requires a compiled formula.
    return m_pIndicator && m_bIndicatorUsable && m_pIndicator->IsCompiled();
}

void ChartPicProp::ResizeResults() {
    ChartOverlay* overlay = Overlay();
    const IBarSource* bars = overlay ? overlay->GetBars() : nullptr;
    if (m_pIndicator) {
        // The count is the bars' last index, clamped to 0 or more.
        const int count = bars ? std::max(0, bars->GetLast()) : 0;
        // Room for a long series is made in steps (ChartOverlay::CalcIndicators), or by the
        // calculation that needs it.
        int64_t nothing = 0;
        // GrowStorage is asked with a budget of zero. If what it reports is within the overlay's
        // inline growth, room is made now. Otherwise only the count is recorded.
        if (!overlay || m_pIndicator->GrowStorage(count, nothing) <= overlay->GetInlineGrowth())
            m_pIndicator->MakeRoom(count);
        else
            m_pIndicator->m_nBarCount = count;
        // New data: nothing of the previous evaluation goes on.
        m_pIndicator->Varialized();
    }
    InvalidateResults();
    // Clearing this flag forces CalcRange to measure in full, even in pan mode.
    m_bRangeComputed = 0;
}

int64_t ChartPicProp::GrowIndicatorStorage(int64_t& budget) {
    ChartOverlay* overlay = Overlay();
    PicDataLayer* layer = overlay ? overlay->GetDataLayer() : nullptr;
    // Returns 0 without a bound and usable indicator or without a data layer.
    if (!m_pIndicator || !layer || !m_bIndicatorUsable) return 0;
    return m_pIndicator->GrowStorage(layer->GetEnd(), budget);
}

// Snapshots everything a calculation depends on. Without a layer, the stamp keeps its defaults,
// and count and end are both the layer's end.
ChartPicProp::CalcStamp ChartPicProp::CurrentStamp() const {
    CalcStamp s;
    ChartOverlay* overlay = Overlay();
    PicDataLayer* layer = overlay ? overlay->GetDataLayer() : nullptr;
    if (!layer) return s;
    s.layer = layer;
    s.records = layer->GetRecords();
    s.revision = layer->GetItemsRevision();
    s.count = layer->GetEnd();
    s.begin = layer->GetBegin();
    s.end = layer->GetEnd();
    // Only a formula that reads the shown range depends on it.
    if (m_pIndicator && m_pIndicator->m_bShowDepend) {
        s.showFirst = overlay->GetStartIndex();
        s.showEnd = overlay->GetEndIndex();
    }
    return s;
}

bool ChartPicProp::ResultsCurrent() const {
    // A stamp counts only when it is marked valid, which happens only after a calculation at the
    // end of CalcIndicator.
    if (!m_stamp.valid || !m_pIndicator) return false;
    const CalcStamp now = CurrentStamp();
    return now.layer == m_stamp.layer && now.records == m_stamp.records &&
           now.revision == m_stamp.revision && now.count == m_stamp.count &&
           now.begin == m_stamp.begin && now.end == m_stamp.end &&
           now.showFirst == m_stamp.showFirst && now.showEnd == m_stamp.showEnd;
}

// When the results are current, only the show window is refreshed and the range remeasured.
// Returns 1 when max or min moved by more than kEps: 10.0 to 10.00005 gives 0.
int ChartPicProp::UpdateIndicator(int32_t first, int32_t last) {
    if (!m_pIndicator || !m_bIndicatorUsable || !ResultsCurrent()) return CalcIndicator(first, last);
    const double oldMax = m_fMax, oldMin = m_fMin;
    if (ChartOverlay* overlay = Overlay()) {
        m_pIndicator->m_nShowFirst = overlay->GetStartIndex();
        m_pIndicator->m_nShowEnd = overlay->GetEndIndex();
    }
    CalcRange();
    return std::fabs(oldMax - m_fMax) > kEps || std::fabs(oldMin - m_fMin) > kEps ? 1 : 0;
}

void ChartPicProp::ResultsChanged() {
    // The counter is shared by all panes and incremented atomically, so each call hands out a
    // number larger than any given before.
    static std::atomic<uint64_t> last{0};
    m_nResultsGeneration = ++last;
}

int ChartPicProp::CalcIndicator(int32_t first, int32_t last) {
    const double oldMax = m_fMax, oldMin = m_fMin;
    ResultsChanged();
    ChartOverlay* overlay = Overlay();
    PicDataLayer* layer = overlay ? overlay->GetDataLayer() : nullptr;
    if (m_pIndicator && overlay && layer && m_bIndicatorUsable) {
        CKlineLight& ind = *m_pIndicator;
        // The indicator reads the bars through this pointer, and calculates over the layer's range
        // [begin, end).
        ind.m_pBars = const_cast<void*>(layer->GetRecords());
        ind.m_nBarCount = layer->GetEnd();
        ind.m_nCalcFirst = layer->GetBegin();
        ind.m_nCalcEnd = layer->GetEnd();
        ind.m_nShowFirst = overlay->GetStartIndex();
        ind.m_nShowEnd = overlay->GetEndIndex();
        // With no records or no bars nothing is calculated and the stamp is not renewed, but the
        // range is still measured.
        if (ind.m_pBars && ind.m_nBarCount > 0) {
            // The first line's value array stands for all lines when checking whether there is
            // room for every bar.
            if (static_cast<int32_t>(ind.m_aExps.empty() ? 0 : ind.m_aExps[0].m_aValues.size()) <
                ind.m_nBarCount)
                ind.MakeRoom(ind.m_nBarCount);
            // The bars the last calculation saw and no one has written since (a training
            // step reveals one more): the indicator goes on from there.
            if (m_stamp.valid && m_stamp.layer == layer && m_stamp.records == ind.m_pBars &&
                m_stamp.begin == layer->GetBegin())
                ind.KeepBars(std::min(layer->UnchangedItemsSince(m_stamp.revision), m_stamp.end));
            // The range is the pane's to measure (CalcRange, below), over what it draws.
            ind.SkipRange();
            ind.Calc(first, last);
            // The stamp is taken after Calc, so it describes the data the results were computed
            // from.
            m_stamp = CurrentStamp();
            m_stamp.valid = true;
        }
    }
    CalcRange();
    return std::fabs(oldMax - m_fMax) > kEps || std::fabs(oldMin - m_fMin) > kEps ? 1 : 0;
}

void ChartPicProp::CalcRange() {
    // While panning, an already measured range is kept and only the axes are refreshed, so the
    // scale stays steady as the view scrolls.
    if (m_bRangeComputed && Overlay() && Overlay()->m_bPanMode) {
        UpdateAxes();
        return;
    }
    m_fFirstPrice = 1;
    m_bRangeComputed = 1;
    // A made-up range that stands until real values replace it.
    m_fMax = 1.5, m_fMin = 0.5, m_nMaxIndex = m_nMinIndex = -1;
    m_fIndMax = 1.5, m_fIndMin = 0.5;
    ChartOverlay* overlay = Overlay();
    const IBarSource* bars = overlay ? overlay->GetBars() : nullptr;
    // No bars to measure: the axes get the made-up range and then lose their scale.
    if (!bars || bars->GetLast() <= bars->GetFirst()) {
        UpdateAxes();
        // Nothing to scale: an axis of the made-up range above would read as prices.
        for (CAxeY* axis : {&m_axeMain, &m_axeInd, &m_axePercent}) axis->ClearScale();
        return;
    }
    const int16_t type = bars->GetDataType();
    const bool intraday = IsIntradayType(type);
    const bool ready = IsIndicatorReady();
    // Prices seed the range only where prices are drawn: an oscillator pane seeded with
    // prices would squash its lines into a sliver.
    const bool overPrice = m_bPricePane || (ready && m_pIndicator->m_nMainChart);
    // The shown window is clipped to the available bars, with to exclusive.
    const int32_t from = std::max(overlay->GetStartIndex(), bars->GetFirst());
    const int32_t to = std::min(overlay->GetEndIndex(), bars->GetLast());
    bool any = false;
    if (overPrice) {
        // (the bars' records read where they are: a zoomed-out chart measures every bar)
        const BarReader read(*bars);
        double volume = 0, volumeBeforeLast = 0;
        bool beforeLastKnown = false;
        int counted = 0;
        int32_t start = from;
        // The kept scan applies only to the layer's own bars, and intraday data never uses it.
        PicDataLayer* layer = overlay->DrawsLayerBars() ? overlay->GetDataLayer() : nullptr;
        if (!intraday && layer && from < to) {
            const BarScan& kept = m_barScan;
            // The kept scan is used only when it started at the same bar. unchanged counts the
            // items untouched since its revision.
            const int32_t unchanged = kept.from == from ? layer->UnchangedItemsSince(kept.revision, kept.stamp) : 0;
            // the bars [from, at) are as the kept scan read them, and its extremes lie there
            const int32_t at = std::min({unchanged, kept.to, to});
            // Example: kept from 100 to 200, and bar 199 was rewritten, so at = 199 = kept.to-1.
            // Volume resumes from the sum over 100..198, and bar 199 is rescanned. If a kept
            // extreme lay at 199, nothing is reused.
            if (at > from && kept.maxIndex >= from && kept.maxIndex < at && kept.minIndex >= from &&
                kept.minIndex < at && (at == kept.to || (at == kept.to - 1 && kept.beforeLastKnown))) {
                m_fFirstPrice = kept.firstPrice;
                m_fMax = kept.max, m_fMin = kept.min;
                m_nMaxIndex = kept.maxIndex, m_nMinIndex = kept.minIndex;
                any = true;
                volume = at == kept.to ? kept.volume : kept.volumeBeforeLast;
                counted = at - from;
                start = at;
                // Only when nothing is left to scan do the kept before-last values carry over.
                // Otherwise the loop sets them at the last bar.
                if (at == to && at == kept.to) {
                    volumeBeforeLast = kept.volumeBeforeLast;
                    beforeLastKnown = kept.beforeLastKnown;
                }
            }
        }
        for (int32_t i = start; i < to; ++i) {
            // The volume of every bar before the last shown one is kept, so a next paint where
            // only the last bar changed can reuse it.
            if (i == to - 1) volumeBeforeLast = volume, beforeLastKnown = true;
            if (intraday) {
                // Intraday panes span both the close and the average price, each counted only when
                // positive.
                const double p = bars->GetClose(i);
                const double avg = bars->GetAvgPrice(i);
                if (!any) {
                    m_fFirstPrice = p;
                    m_fMax = m_fMin = p;
                    m_nMaxIndex = m_nMinIndex = i;
                    any = true;
                }
                for (double v : {p, avg}) {
                    if (v <= 0) continue;
                    if (v > m_fMax) m_fMax = v, m_nMaxIndex = i;
                    if (v < m_fMin) m_fMin = v, m_nMinIndex = i;
                }
            } else {
                const double hi = read.High(i), lo = read.Low(i);
                if (!any) {
                    // The open of the first shown bar is the base of the percent axis (see
                    // UpdateAxes).
                    m_fFirstPrice = bars->GetOpen(i);
                    m_fMax = hi, m_fMin = lo;
                    m_nMaxIndex = m_nMinIndex = i;
                    any = true;
                } else {
                    if (hi > m_fMax) m_fMax = hi, m_nMaxIndex = i;
                    if (lo < m_fMin) m_fMin = lo, m_nMinIndex = i;
                }
            }
            volume += read.Volume(i);
            ++counted;
        }
        // The average covers reused and scanned bars alike, and is 0 when no bar was counted.
        m_fAvgVolume = counted ? volume / counted : 0;
        // The kept scan is cleared and then saved only for the layer's non-intraday bars with at
        // least one bar measured.
        m_barScan = BarScan{};
        if (!intraday && layer && any) {
            m_barScan = {layer->GetItemsRevision(), layer->GetItemsStamp(), from, to, m_fMax, m_fMin,
                         m_fFirstPrice, m_nMaxIndex, m_nMinIndex, volume, volumeBeforeLast, beforeLastKnown};
        }
    }
    // A volume pane without an indicator spans 0 to the largest shown volume, and at least 0..1.
    if (m_bVolumePane && !m_pIndicator) {
        m_fMax = 1, m_fMin = 0;
        const BarReader read(*bars);
        for (int32_t i = from; i < to; ++i) m_fMax = std::max(m_fMax, read.Volume(i));
    }
    // fresh = 1 means no value yet, so the first line value seeds the range instead of widening
    // it.
    int fresh = 1;
    // An indicator drawn over prices starts from the price range, so its lines share the candles'
    // scale.
    if (ready && any && overPrice) {
        m_fIndMax = m_fMax, m_fIndMin = m_fMin;
        fresh = 0;
    }
    // On the price pane, indicator lines count only when the drawMA flag is set.
    if (m_pIndicator && m_bIndicatorUsable && (!m_bPricePane || overlay->m_flags.drawMA)) {
        const CKlineLight& ind = *m_pIndicator;
        // Declared axis values give the range; a single value (a reference line such as
        // MACD's 0) would leave a range of nothing and every line clipped, so it does not.
        const auto& axis = ind.m_aAxeValues;
        if (axis.size() >= 2 && axis.back() - axis.front() > kEps) {
            m_fIndMin = axis.front();
            m_fIndMax = axis.back();
            fresh = 0;
        }
        // The lines widen even a declared range: KDJ's J runs past 0 and 100, and a line
        // clipped flat along the pane's edge shows values it does not have.
        if (m_lineRanges.size() != ind.m_aExps.size()) m_lineRanges.resize(ind.m_aExps.size());
        for (size_t k = 0; k < ind.m_aExps.size(); ++k) {
            const CIndicatorExp& line = ind.m_aExps[k];
            // Hidden lines, zero-thickness lines, non-value lines and lines without values leave
            // the range alone.
            if (line.m_nStyle <= 0 || line.GetThick(1) <= 0 || !line.IsValue() || !line.HasValues())
                continue;
            m_lineRanges[k].GetMaxMin(line, from, to, m_fIndMax, m_fIndMin, fresh);
            // Volume sticks stand on zero: 120..900 becomes 0..900.
            if (line.m_nStyle == CIndicatorExp::kVolStick && !fresh && m_fIndMin > 0) m_fIndMin = 0;
        }
        WidenByFunctions(ind, from, to, m_fIndMax, m_fIndMin, fresh);
        // A price pane whose indicator is not ready keeps the price range. Otherwise the pane's
        // range is the indicator's.
        if (ready || !m_bPricePane) {
            m_fMax = m_fIndMax;
            m_fMin = m_fIndMin;
        }
    }
    if (!std::isfinite(m_fMax) || !std::isfinite(m_fMin)) m_fMax = 1.5, m_fMin = 0.5;
    // A flat range is widened: all values at 10.0 give 10.0..10.0001.
    if (std::fabs(m_fMax - m_fMin) <= kEps) m_fMax = m_fMin + kEps;
    PicDataLayer* layer = overlay->GetDataLayer();
    // The layer's first reference price is the main axis base on the price pane, and 0 elsewhere.
    const double prevClose = layer ? layer->GetReferencePrice1() : 0;
    m_axeMain.m_fBasePrice = m_bPricePane ? prevClose : 0;
    // The intraday price range is made symmetric around the reference. With a reference of 10 and
    // a range of 9.8..10.5, half is 0.5, giving 9.5..10.5.
    if (intraday && m_bPricePane && prevClose > 0) {
        m_fMax = std::max(m_fMax, prevClose);
        m_fMin = std::min(m_fMin, prevClose);
        const double half = std::max(m_fMax - prevClose, prevClose - m_fMin);
        m_fMax = prevClose + half;
        m_fMin = prevClose - half;
        if (ready) m_fIndMax = m_fMax, m_fIndMin = m_fMin;
    }
    UpdateAxes();
}

// Both ranges are shifted by m_fOffset. The percent axis copies the main axis only on an intraday
// price pane.
void ChartPicProp::UpdateAxes() {
    m_axeMain.m_fMax = m_fOffset + m_fMax;
    m_axeMain.m_fMin = m_fOffset + m_fMin;
    // In percent mode, the base is the first shown price, also shifted.
    if (m_nAxisType == kAxisPercent) m_axeMain.m_fBaseValue = m_fOffset + m_fFirstPrice;
    m_axeMain.CalcScale();
    m_axeInd.m_fMax = m_fOffset + m_fIndMax;
    m_axeInd.m_fMin = m_fOffset + m_fIndMin;
    m_axeInd.m_nType = m_nAxisType;
    m_axeInd.CalcScale();
    ChartOverlay* overlay = Overlay();
    if (m_bPricePane && overlay && IsIntradayType(overlay->GetDataType())) {
        m_axePercent.m_fMax = m_axeMain.m_fMax;
        m_axePercent.m_fMin = m_axeMain.m_fMin;
        m_axePercent.m_fBasePrice = m_axeMain.m_fBasePrice;
        m_axePercent.CalcScale();
    }
}

// Rebinds the indicator to the layer's current security, drops its evaluation, and puts the offset
// and range back to their defaults.
void ChartPicProp::ResetSecurity() {
    ChartOverlay* overlay = Overlay();
    PicDataLayer* layer = overlay ? overlay->GetDataLayer() : nullptr;
    const CIndSecuCode code = layer ? layer->GetCode() : CIndSecuCode();
    if (m_pIndicator) {
        BindIndicatorSecurity(code, *m_pIndicator);
        m_pIndicator->Varialized();
    }
    InvalidateResults();
    m_fOffset = 0;
    m_fMax = m_fIndMax = 1.5;
    m_fMin = m_fIndMin = 0.5;
    m_nMaxIndex = m_nMinIndex = -1;
    m_axeMain.m_bPriceMode = m_axePercent.m_bPriceMode = m_bPricePane;
    TellAxesTheirValues();
}

// True only when there is at least one drawn line and every drawn line is a price. An indicator
// with all lines hidden gives false.
bool ChartPicProp::IndicatorDrawsPrices() const {
    if (!m_pIndicator) return false;
    bool any = false;
    for (const CIndicatorExp& line : m_pIndicator->m_aExps) {
        if (line.m_nStyle <= 0) continue;
        if (!line.m_bPrices) return false;
        any = true;
    }
    return any;
}

// The percent axis always labels prices. The main and indicator axes label prices on the price
// pane, figures read to the price decimals when the indicator draws prices, and plain figures
// otherwise.
void ChartPicProp::TellAxesTheirValues() {
    ChartOverlay* overlay = Overlay();
    PicDataLayer* layer = overlay ? overlay->GetDataLayer() : nullptr;
    const CIndSecuCode code = layer ? layer->GetCode() : CIndSecuCode();
    const CSecurity* record = GetDataCenter()->FindSecurity(code);
    const AxisValues prices = AxisValues::PricesOf(code, record);
    m_axePercent.SetValues(prices);
    if (m_bPricePane) {
        m_axeMain.SetValues(prices);
        m_axeInd.SetValues(prices);
    } else if (IndicatorDrawsPrices()) {
        // BOLL on a pane of its own, MACD's differences of prices: as finely labelled as
        // ever, and read to the prices' decimals.
        m_axeMain.SetValues(AxisValues::FiguresOfPricesOf(code, record));
        m_axeInd.SetValues(AxisValues::FiguresOfPricesOf(code, record));
    } else {
        // A volume pane without an indicator uses Figures(0), and every other pane uses
        // Figures(-1).
        const AxisValues figures = AxisValues::Figures(m_bVolumePane && !m_pIndicator ? 0 : -1);
        m_axeMain.SetValues(figures);
        m_axeInd.SetValues(figures);
    }
}

// Sets the type on the main and indicator axes only, and clears flipping on all three.
void ChartPicProp::SetAxisType(int16_t type) {
    m_nAxisType = type;
    m_axeMain.m_nType = type;
    m_axeInd.m_nType = type;
    m_bFlipped = 0;
    m_axeMain.m_bFlipped = m_axePercent.m_bFlipped = m_axeInd.m_bFlipped = 0;
}

void ChartPicProp::Layout() {
    // A pane 10 pixels high or less is left as it is.
    if (m_rcPane.Height() <= 10) return;
    const int textHeight = std::max(1, static_cast<int>(GetCommonVar()->m_nChartTextHeight));
    // The title band is text height + 2, unless this is a volume pane or the title is not allowed
    // or not shown. It must be set before LayoutAxes, which places the plot under it.
    m_nTitleHeight = !m_bVolumePane && m_bTitleAllowed ? textHeight + 2 : 0;
    if (!m_bShowTitle) m_nTitleHeight = 0;
    LayoutAxes();
    m_axeMain.m_bPriceMode = m_bPricePane;
    // Labels at the very top are allowed only when a title band sits above them.
    const int allowTop = m_nTitleHeight > 0;
    m_axeMain.m_bAllowTopLabels = m_axePercent.m_bAllowTopLabels = m_axeInd.m_bAllowTopLabels = allowTop;
    m_axeMain.CalcScale();
    m_axeInd.CalcScale();
    ChartOverlay* overlay = Overlay();
    const bool intraday = overlay && IsIntradayType(overlay->GetDataType());
    // The percent axis has a scale only on an intraday price pane.
    if (intraday && m_bPricePane) m_axePercent.CalcScale();
    m_axeMain.m_bIntradayBaseLabel = m_axePercent.m_bIntradayBaseLabel = intraday ? 1 : 0;
}

void ChartPicProp::LayoutAxes() {
    m_rcPlot = m_rcPane;
    // The plot starts one pixel below the title band.
    m_rcPlot.top = m_rcPane.top + m_nTitleHeight + 1;
    m_rcPlot2 = m_rcPlot;
    ChartOverlay* overlay = Overlay();
    // Without an overlay, only the plot rectangles are set.
    if (!overlay) return;
    int top = 0, bottom = 0;
    // On the price pane, values are inset 2 px at the top and 9 px (day or minute) or 2 px at the
    // bottom. A daily plot of 100..400 gives values 102..391.
    if (m_bPricePane) {
        top = 2;
        const int16_t t = overlay->GetDataType();
        bottom = t == kTypeDay || t == kTypeMinute ? 9 : 2;
    }
    const bool right = overlay->m_flags.axeRight;
    const CRect& column = right ? overlay->m_rcRightAxis : overlay->m_rcLeftAxis;
    const CRect labels(column.left, m_rcPlot.top, column.right, m_rcPlot.bottom);
    const CRect values(column.left, m_rcPlot.top + top, column.right, m_rcPlot.bottom - bottom);
    for (CAxeY* a : {&m_axeMain, &m_axeInd}) {
        a->m_rcLabels = labels;
        a->m_rcValue = values;
        // Labels are aligned toward the plot: left aligned in the right column, and the reverse.
        a->m_bLeftAligned = right ? 1 : 0;
    }
    // The percent axis takes the opposite column, and only when axeShowPer is set.
    if (overlay->m_flags.axeShowPer) {
        const CRect& other = right ? overlay->m_rcLeftAxis : overlay->m_rcRightAxis;
        m_axePercent.m_rcLabels = CRect(other.left, m_rcPlot.top, other.right, m_rcPlot.bottom);
        m_axePercent.m_rcValue = CRect(other.left, values.top, other.right, values.bottom);
        m_axePercent.m_bLeftAligned = right ? 0 : 1;
    }
}

// Tests the plot first, then the title band, then the pane's rows within the chart's width, which
// count as the axis.
int ChartPicProp::HitTest(CPoint pt) const {
    ChartOverlay* overlay = Overlay();
    if (!overlay) return kHitNone;
    if (m_rcPlot.PtInRect(pt)) return kHitPlot;
    if (m_nTitleHeight > 0) {
        const CRect band(m_rcPane.left + 1, m_rcPane.top + 1, m_rcPane.right - 1,
                         m_rcPane.top + 1 + m_nTitleHeight);
        if (band.PtInRect(pt)) {
            // The rightmost 12 px of an indicator pane's title close it, but only while there are
            // more than 2 panes. The 12 px to their left open the indicator's help when it has
            // any.
            if (!m_bPricePane && overlay->GetPaneCount() > 2 && pt.x >= band.right - 12)
                return kHitClose;
            if (m_pIndicator && !m_pIndicator->m_strHelp.empty() && pt.x >= band.right - 24 &&
                pt.x < band.right - 12)
                return kHitIndicator;
            return kHitTitle;
        }
    }
    if (pt.y >= m_rcPane.top && pt.y < m_rcPane.bottom && pt.x >= overlay->m_rcChart.left &&
        pt.x < overlay->m_rcChart.right)
        return kHitAxis;
    return kHitNone;
}

// Returns 1 when any line was added. An ex-rights marker returns at once with its two lines, and
// otherwise price-mark tips are tried last on the price pane.
int ChartPicProp::GetTipText(std::vector<std::string>& lines, CPoint pt) const {
    ChartOverlay* overlay = Overlay();
    const IBarSource* bars = overlay ? overlay->GetBars() : nullptr;
    if (!bars) return 0;
    int added = 0;
    const int32_t bar = overlay->XToIndex(pt.x);
    for (const CFlagText& f : m_texts.hoverTips) {
        // Hover texts match on the bar under the point and within 8 px vertically. The header line
        // is added once, before the first match.
        if (f.bar != bar) continue;
        for (const CPosText& t : f.items) {
            if (std::abs(t.y - pt.y) > 8) continue;
            if (!added) lines.emplace_back("提示文字");
            lines.push_back(t.text);
            added = 1;
        }
    }
    const int16_t type = bars->GetDataType();
    if (type != kTypeDay && type != kTypeMinute) return added;
    const int32_t from = std::max(overlay->GetStartIndex(), bars->GetFirst());
    const int32_t to = std::min(overlay->GetEndIndex(), bars->GetLast());
    if (to <= from) return added;
    PicDataLayer* layer = overlay->GetDataLayer();
    if (layer && layer->GetSeries()) {
        std::vector<CSingleCQDataPerSecu> events;
        {
            // The events are copied inside the block, so the series view ends before the loop.
            const auto view = layer->GetSeries()->Read();
            events.assign(view.ExRights().begin(), view.ExRights().end());
        }
        const int64_t begin = static_cast<int64_t>(bars->GetTime(from));
        const int64_t end = static_cast<int64_t>(bars->GetTime(to - 1));
        for (const CSingleCQDataPerSecu& e : events) {
            // Minute keys are yyyymmddhhmm: an event's day starts at yyyymmdd0000.
            if (type == kTypeMinute && e.m_nDate < 20000101) continue;
            const int64_t key = DateKey(type, static_cast<int32_t>(e.m_nDate));
            if (key < begin || key > end) continue;
            int32_t index = -1;
            const int x = overlay->TimeToX(key, index);
            // Events without a shown bar, or lying on the pane's edge, are skipped.
            if (index < 0 || x <= m_rcPane.left || x >= m_rcPane.right) continue;
            // The marker is an 11-pixel box on the pane's bottom edge, from x-5 to x+6.
            const CRect marker(x - 5, m_rcPane.bottom - 11, x + 6, m_rcPane.bottom);
            if (!marker.PtInRect(pt)) continue;
            lines.emplace_back(AdjustModeName(layer->GetAdjustMode()));
            lines.push_back(e.GetDescription(!layer->GetConcealment().dates));
            return 1;
        }
    }
    PriceMarkSource* marks = overlay->GetPriceMarks();
    if (!marks || !m_bPricePane || !m_pOwner) return added;
    // Wraps the overlay's TimeToX for the price-mark source.
    const TimeToX timeToX = [overlay](int64_t key, int32_t& index) { return overlay->TimeToX(key, index); };
    std::string line = marks->TipLineAt(*bars, m_pOwner->Mapping(false), timeToX, pt);
    if (line.empty()) return added;
    lines.push_back(std::move(line));
    return 1;
}

std::string ChartPicProp::FormatValueAt(int row) const {
    if (!m_axeMain.m_bScaleValid) return {};  // no scale, no value to read off it
    // The main axis turns the pixel row into a value and formats it.
    return m_axeMain.FormatValue(m_axeMain.PixelToValue(row));
}

void ChartPicProp::Load(const tinyxml2::XMLElement* node) {
    if (!node) return;
    // A share that is missing or outside 1..999 becomes 200.
    int share = node->IntAttribute("HeightPer", 200);
    m_nHeightPer = share >= 1 && share <= 999 ? share : 200;
    const char* name = node->Attribute("IndicatorName");
    // The indicator is bound before its line items are read, so they apply to the new indicator's
    // lines.
    BindIndicatorByName(name ? name : "");
    m_bShowTitle = static_cast<uint8_t>(node->IntAttribute("ShowTitle", m_bShowTitle));
    if (m_pIndicator) {
        auto& lines = m_pIndicator->m_aExps;
        size_t k = 0;
        for (const tinyxml2::XMLElement* item = node->FirstChildElement("IndExpItem"); item;
             item = item->NextSiblingElement("IndExpItem")) {
            while (k < lines.size() && (lines[k].m_nStyle <= 0 || lines[k].m_nStyle == 2)) ++k;
            if (k >= lines.size()) break;
            CIndicatorExp& line = lines[k++];
            line.m_bOwnColor = item->IntAttribute("hascolor", line.m_bOwnColor);
            line.m_crColor = static_cast<COLORREF>(item->Int64Attribute("color", line.m_crColor));
            const int hasThick = item->IntAttribute("hasthick", 0);
            // A thickness is applied only when hasthick is non-zero, and Save always writes 1.
            if (hasThick) line.m_nThick = static_cast<int16_t>(item->IntAttribute("thick", line.m_nThick));
        }
    }
    // A volume pane ends up without an indicator, whatever name was saved.
    if (m_bVolumePane) BindIndicatorByName("");
}

// Writes what Load reads back. Without an indicator, no line items are written.
void ChartPicProp::Save(tinyxml2::XMLElement* node) const {
    if (!node) return;
    node->SetAttribute("HeightPer", m_nHeightPer);
    node->SetAttribute("IndicatorName", m_strIndicatorName.c_str());
    node->SetAttribute("ShowTitle", static_cast<int>(m_bShowTitle));
    if (!m_pIndicator) return;
    for (const CIndicatorExp& line : m_pIndicator->m_aExps) {
        if (line.m_nStyle <= 0 || line.m_nStyle == 2) continue;
        tinyxml2::XMLElement* item = node->InsertNewChildElement("IndExpItem");
        item->SetAttribute("hascolor", line.m_bOwnColor);
        item->SetAttribute("hasthick", 1);
        item->SetAttribute("color", static_cast<int64_t>(line.m_crColor));
        item->SetAttribute("thick", static_cast<int>(line.m_nThick));
    }
}

}  // namespace chart
