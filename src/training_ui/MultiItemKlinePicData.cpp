#include "training_ui/MultiItemKlinePicData.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "foundation/MyLog.h"
#include "marketdata/DayData.h"
#include "marketdata/DayDataPool.h"
#include "marketdata/RequestChannel.h"
#include "marketdata/Security.h"
#include "training/TrainingLog.h"
#include "training_ui/SelStockCellData.h"
#include "training_ui/SelStockTraining.h"

MultiItemKlinePicData::MultiItemKlinePicData(ITrainingChartOwner* owner) : TrainingPicData(owner) {
    SetDataType(kDay, 1);
    SetAdjustMode(kAdjustMode);
    SetTrainingYear(0);
    SetCurrentBar(0, CFloatDayItem(), 0, true);
}

void MultiItemKlinePicData::RequestData() {
    // Whatever mode the chart was switched to, the cell stays in the one its rise is
    // measured in.
    m_nAdjustMode = kAdjustMode;
    // The cell's own series: an analysis chart of the security neither adds its bars to the
    // cell's window nor sees the window as its newest bars.
    std::shared_ptr<CDayData> series = m_pSeries;
    if (!series || !series->GetSecurity() || !(series->GetSecurity()->GetCode() == m_code))
        series = CreatePrivateDayData(kDay, m_code, 1);
    if (!series) return;
    if (series == m_pSeries) {
        // Held already: nothing to ask while its window stands (a reset forgot it).
        if (series->Read().AdjustMode() == m_nAdjustMode && m_nWindowStart != 0 && m_nWindowEnd != 0) return;
    } else {
        Detach();
        m_pSeries = series;
        m_bHistoryAsked = false;
        // Another security: its own window, never the last one's dates. The same one
        // attached again keeps its window: the board hides the same future again.
        if (!(m_windowCode == m_code)) {
            m_nWindowStart = m_nWindowEnd = 0;
            m_nWindowLimit = 0;
        }
    }
    series->Write().SetAdjustMode(kAdjustMode);
    const OwnerTag owner(this);
    if (m_nWindowStart != 0 && m_nWindowEnd != 0) {
        series->RequestRange(m_nWindowStart, m_nWindowEnd, owner, [this] { NotifyOwner(kRangeLoaded); });
        return;
    }
    // Offline the window is drawn among the held chart bars: build them first.
    if (!GetConnectedChannel()) series->Write().MakeFloatItems(0, 0, 0);
    const int periods = std::max(1, GetSelStockSettings().periods);
    series->RequestRandomWindow(uint32_t(periods), owner, [this] { NotifyOwner(kRandomWindow); });
}

void MultiItemKlinePicData::OnDataNotify(uint64_t flag, int64_t code) {
    TrainingPicData::OnDataNotify(flag, code);  // the reference prices; no record, nothing more
    if (flag != 0 || !m_pSeries) return;
    try {
        std::shared_ptr<CDayData> series = m_pSeries;
        std::optional<HiddenWindowPlace> place;
        {
            auto view = series->Write();
            if (code == kRandomWindow) {
                m_nWindowStart = view.RangeFrom();
                m_nWindowEnd = view.RangeTo();
                m_windowCode = m_code;
            }
            if (m_nWindowStart == 0 || m_nWindowEnd == 0) return;
            // Adjusted up to the window's last day, as the rise is. In this mode an event
            // moves only the prices from its own day on, so the history shown before the
            // window is what it would be without the window's events: nothing of the
            // future shows in it.
            view.MakeFloatItems(0, 0, m_nWindowEnd);
            const CSortArray<CFloatDayItem>& bars = view.ChartBars();
            const int32_t floatCount = int32_t(bars.GetSize());
            // Offline no total is reported: the stored bars are all there is.
            const int32_t total = std::max(view.TotalCount(), floatCount);
            if (total <= 0) return;
            m_nItemCount = total;
            if (m_pOwner) m_pOwner->ResetSeries();
            const int32_t held = std::min(int32_t(view.RawBars().GetSize()), floatCount);
            m_nCellEnd = total;
            SetLoadedEnd(total);
            m_nBegin = total - held;
            m_nEnd = total;
            LoadItems(view, m_nBegin, m_nEnd, 0, 0);
            // Float bar k sits at item total - floatCount + k.
            place = PlaceHiddenWindow(bars, m_nWindowStart, m_nWindowEnd, total - floatCount);
        }
        if (!place) return;
        // A window drawn by the server comes without the days before it, and a chart of
        // nothing but its hidden future gives the user nothing to choose by: ask once for
        // the whole history before the window, of which the cell shows
        // kSelStockHistoryBars (its indicators run from the first bar, as on an analysis
        // chart); its reply places the window again.
        if (!m_bHistoryAsked && m_nBegin > 0 && GetConnectedChannel()) {
            m_bHistoryAsked = true;
            series->RequestTrainingBars(m_nWindowStart, CDayData::kWholeHistory, OwnerTag(this),
                                        [this] { NotifyOwner(kRangeLoaded); });
        }
        m_nWindowLimit = place->revealLimit;
        // Readers of the layer see the bars before the window only.
        m_nEnd = std::clamp(place->end, m_nBegin, m_nCellEnd);
        TakeRevealedReferences();
        if (TrainingReveal* reveal = GetTrainingOwner() ? GetTrainingOwner()->GetReveal() : nullptr) {
            reveal->dataBegin = place->start;
            reveal->revealedCount = m_nEnd;
            reveal->revealLimit = place->revealLimit;
        }
        std::shared_ptr<IChartOverlay> overlay = m_pOwner ? m_pOwner->GetChartOverlay() : nullptr;
        if (!overlay) return;
        overlay->SetEndIndex(m_nEnd);
        overlay->SetStartIndex(place->start);
        if (overlay->CalcIndicators(m_nBegin, m_nEnd)) m_pOwner->Repaint(false);
    } catch (...) {
        // A notification that fails leaves the cell as it was; the next one rebuilds it.
        TrainingLog("stock-selection cell: data notification failed: " + CaughtExceptionText());
    }
}

void MultiItemKlinePicData::RevealWindow() {
    if (m_nCellEnd <= m_nBegin) return;
    m_nEnd = m_nCellEnd;
    TakeRevealedReferences();
    if (TrainingReveal* reveal = GetTrainingOwner() ? GetTrainingOwner()->GetReveal() : nullptr)
        reveal->revealedCount = m_nCellEnd;
    std::shared_ptr<IChartOverlay> overlay = m_pOwner ? m_pOwner->GetChartOverlay() : nullptr;
    if (!overlay) return;
    const int32_t start = overlay->GetStartIndex();
    overlay->SetEndIndex(m_nCellEnd);
    if (overlay->GetVisibleCount() < m_nCellEnd - start) overlay->SetVisibleCount(m_nCellEnd - start);
    if (overlay->CalcIndicators(m_nBegin, m_nEnd)) m_pOwner->Repaint(true);
}

Concealment MultiItemKlinePicData::GetConcealment() const {
    const SelStockSettings& settings = GetSelStockSettings();
    return {settings.hideDate, settings.hideName};
}

void MultiItemKlinePicData::Reset() {
    TrainingPicData::Reset();
    m_nWindowStart = m_nWindowEnd = 0;
    m_nWindowLimit = 0;
    m_nCellEnd = 0;
    SetLoadedEnd(0);
    m_windowCode = CIndSecuCode();
    m_bHistoryAsked = false;
}

double MultiItemKlinePicData::GetWindowRise() {
    if (!m_pSeries || m_nWindowStart == 0 || m_nWindowEnd == 0) return 0;
    // The bars the chart was loaded from, as they were built for it.
    const auto view = m_pSeries->Read();
    return RiseOverWindow(view.ChartBars(), m_nWindowStart, m_nWindowEnd, DigitsOf(GetSecurity()));
}

void MultiItemKlinePicData::SetWindow(uint32_t start, uint32_t end) {
    m_nWindowStart = start;
    m_nWindowEnd = end;
    m_nWindowLimit = 0;
    m_windowCode = m_code;
    m_bHistoryAsked = false;
}
