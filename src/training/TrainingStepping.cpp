/*
 * Moves a training chart forward one bar and keeps its view window inside the revealed bars.
 * StepNextBar takes the reveal state and chart overlay from the layer's owner. It then does one of
 * three things: it completes a partial current bar; it settles the ex-rights events between two
 * bars' dates and reveals the next loaded bar; or, at the reveal limit, it ends the period or
 * requests the next year's minute bars. Reveal recomputes the indicators, repaints and hands the
 * new bar to the layer and panel. The two range functions fit a TrainingViewRange's start, end and
 * cursor to a TrainingReveal.
 */
#include "training/TrainingStepping.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "marketdata/CQData.h"
#include "training/TrainingPicData.h"
#include "training/TrainingRecord.h"

// start is kept at most revealedCount − 2 and at least 0. Example: with revealedCount 10 and start
// 12, start becomes 8 and end becomes min(8 + visible, 10). A cursor of 0 or more is clamped into
// [start, end − 1]; the max covers an end not past start.
void ClampTrainingRange(TrainingViewRange& range, const TrainingReveal& reveal) {
    if (range.start >= reveal.revealedCount - 1) range.start = reveal.revealedCount - 2;
    if (range.start < 0) range.start = 0;
    range.end = std::min(range.start + range.visible, reveal.revealedCount);
    if (range.cursor >= 0)
        range.cursor = std::clamp(range.cursor, range.start, std::max(range.start, range.end - 1));
}

void LayoutTrainingRange(TrainingViewRange& range, const TrainingReveal& reveal,
                         int32_t dataFirst, int32_t dataEnd) {
    // A cursor inside [dataFirst, dataEnd) puts itself mid-window by setting end to cursor +
    // visible / 2.
    if (range.cursor >= 0 && range.cursor >= dataFirst && range.cursor < dataEnd)
        range.end = range.cursor + range.visible / 2;
    range.end = std::min(range.end, reveal.revealedCount);
    // At the reveal limit, empty slots are left on the right. Example: with visible 100 and end
    // equal to revealLimit 500, the margin is 5, start is 405, and 95 bars fill the window.
    const int32_t margin =
        range.end == reveal.revealLimit ? std::max(range.visible / 20, 2) : 0;
    range.start = range.end + margin - range.visible;
    // The window never starts before dataBegin; in that case end is recomputed from the new start.
    if (range.start < reveal.dataBegin) {
        range.start = reveal.dataBegin;
        range.end = std::min(range.start + range.visible, reveal.revealedCount);
    }
    if (range.cursor >= 0)
        range.cursor = std::clamp(range.cursor, range.start, std::max(range.start, range.end - 1));
}

namespace {
// record may be null. The owner is used unchecked, so the layer must have one.
void EndPeriod(TrainingPicData& layer, CTrainingRecord* record) {
    if (record) record->TrainStatus = kTrainStatusEnded;
    ITrainingChartOwner* owner = layer.GetTrainingOwner();
    // The panel and the chart show the ended session (auto-play stopped, a hidden name, code
    // and dates revealed) before the box stands over them.
    if (ITrainingPanel* panel = owner->FindTrainingPanel()) panel->OnPeriodEnded();
    owner->Repaint(true);
    owner->ShowPrompt("训练周期结束", ITrainingChartOwner::Prompt::Info);
}

// Settles the ex-rights events between two revealed dates; false stops the step.
bool SettleEvents(TrainingPicData& layer, uint32_t oldDate, uint32_t newDate) {
    // Only the first event after oldDate is checked, and only when it falls within (oldDate,
    // newDate]. An event dated oldDate itself is excluded. CheckRightsIssue's answer decides
    // whether the step goes on.
    if (oldDate == newDate || !layer.GetSeries()) return true;
    CSingleCQDataPerSecu event;
    if (layer.FirstEventFrom(oldDate, event) && event.m_nDate > oldDate &&
        event.m_nDate <= newDate)
        return layer.CheckRightsIssue(event.m_nDate, newDate);
    return true;
}

void Reveal(TrainingPicData& layer, int32_t index) {
    // The indicators are recomputed over the new visible range and the chart is repainted before
    // the bar is loaded. An unloadable index stops the function after the repaint.
    layer.SyncVisibleEnd();
    ITrainingChartOwner* owner = layer.GetTrainingOwner();
    if (std::shared_ptr<IChartOverlay> overlay = owner->GetChartOverlay()) {
        if (overlay->CalcIndicators(layer.GetBegin(), layer.GetEnd())) owner->Repaint(false);
    }
    owner->Repaint(true);
    CFloatDayItem bar;
    if (!layer.LoadedBar(index, bar)) return;
    // For day bars, m_nTime is yyyymmdd, so dividing by 10000 gives the year; the training year
    // changes only when it differs.
    if (layer.GetDataType() == PicDataLayer::kDay &&
        uint32_t(bar.m_nTime / 10000) != layer.GetTrainingYear())
        layer.SetTrainingYear(uint32_t(bar.m_nTime / 10000));
    layer.SetCurrentBar(layer.GetPeriod(), bar, layer.GetDataType(), true);
    layer.HandBarToPanel(bar, layer.PreCloseOf(index), true);
}
}  // namespace

// Returns true only when a bar was completed or revealed. It returns false when nothing can step,
// when the period ends, or when the next year's data is requested.
bool StepNextBar(TrainingPicData& layer, bool autoPlay) {
    ITrainingChartOwner* owner = layer.GetTrainingOwner();
    TrainingReveal* reveal = owner ? owner->GetReveal() : nullptr;
    std::shared_ptr<IChartOverlay> overlay = owner ? owner->GetChartOverlay() : nullptr;
    if (!reveal || !overlay) return false;
    const int32_t end = overlay->GetEndIndex();
    // Nothing steps before the first bar is revealed or while the overlay's end index is behind
    // the revealed count.
    if (reveal->revealedCount < 1 || end < 1 || end < reveal->revealedCount) return false;
    CTrainingRecord* record = layer.GetRecord();
    if (record && record->TrainStatus == kTrainStatusEnded) return false;
    if (!layer.IsNative() && !layer.CompleteCurrentBar()) return false;

    const bool minute = layer.GetDataType() == PicDataLayer::kMinute;
    if (end < reveal->revealLimit) {
        // Right after a partial bar is completed, this call only switches the layer to native
        // mode. revealedCount stays the same, and Reveal shows the completed bar at revealedCount
        // − 1.
        if (!layer.IsNative()) {
            // The completed bar becomes the current bar; the clock stays on its day.
            layer.SetNative(true);
        } else {
            CFloatDayItem next, old;
            // Both bars are loaded and their events settled before the end index moves, so a
            // refusal leaves the reveal unchanged.
            if (!layer.LoadedBar(reveal->revealedCount, next) ||
                !layer.LoadedBar(reveal->revealedCount - 1, old))
                return false;
            if (!SettleEvents(layer, layer.KeyDate(old.m_nTime), layer.KeyDate(next.m_nTime)))
                return false;
            layer.SyncDayBar(reveal->revealedCount);
            overlay->SetEndIndex(end + 1);
            reveal->revealedCount = end + 1;
            overlay->Layout();
        }
        Reveal(layer, reveal->revealedCount - 1);
        return true;
    }

    // The period is revealed up to its limit.
    CFloatDayItem last;
    const bool hasLast = layer.LoadedBar(reveal->revealLimit - 1, last);
    if (!minute) {
        // For day data at the limit, a last bar that is not native and is dated after EndTrainDate
        // is settled and revealed first. EndTrainDate then moves to its date, before the period
        // ends.
        if (!layer.IsNative() && hasLast && record &&
            layer.KeyDate(last.m_nTime) != uint32_t(record->EndTrainDate) && layer.GetSeries()) {
            if (!SettleEvents(layer, uint32_t(record->EndTrainDate), layer.KeyDate(last.m_nTime)))
                return false;
            Reveal(layer, reveal->revealLimit - 1);
            record->EndTrainDate = int32_t(layer.KeyDate(last.m_nTime));
            record->EndTrainTime = 0;
        }
        EndPeriod(layer, record);
        return false;
    }
    if (!hasLast || !record) return false;
    // Minute m_nTime is yyyymmddhhmm, so dividing by 10000 gives yyyymmdd.
    const uint32_t lastDate = uint32_t(last.m_nTime / 10000);
    if (lastDate == uint32_t(record->EndDate)) {
        EndPeriod(layer, record);
        return false;
    }
    const uint32_t year = lastDate / 10000;
    // The last bar is in EndDate's year but is not EndDate. The prompt names the period that has
    // no bars, and the session is not ended.
    if (year == uint32_t(record->EndDate) / 10000) {
        owner->ShowPrompt(layer.GetPeriod() == 1 ? "当前时间区间内没有1分钟k线数据"
                                                 : "当前时间区间内没有5分钟k线数据",
                          ITrainingChartOwner::Prompt::Info);
        return false;
    }
    // The clock ran out of this year's minute bars: fetch the next year and go on when
    // they arrive.
    layer.SetPeriod(layer.GetDataType(), layer.GetPeriod());
    reveal->Reset();
    layer.Reset();
    std::vector<uint32_t> years;
    // A period that is a multiple of 5 requests the current year again as well as the next one.
    // The start date is year × 10000 + 10101: for 2020 that is 20210101.
    if (layer.GetPeriod() % 5 == 0) years.push_back(year);
    years.push_back(year + 1);
    layer.RequestNextYear(years, year * 10000 + 10101, autoPlay);
    return false;
}
