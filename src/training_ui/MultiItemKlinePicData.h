#pragma once
// The data layer of one cell of the stock-selection board. It loads the day bars of the
// cell's security around a hidden window of days (one the server draws, or one drawn among
// the stored bars offline) with the days before it, shows the chart up to the window's
// first day, keeps the window's dates once known, and measures the rise over the window
// for judging the pick.
// A cell has no session record, so nothing of a session runs here.
//
// The chart and the rise are one: both come from the cell's bars in one ex-rights mode,
// "上除权" (prices after each event carried to the scale before it), adjusted for the
// events up to the window's last day. The trader reads the rise off the chart, and no
// event inside the hidden window changes the history shown before it.
//
// Threads: as its base; the series callbacks post (or, on the UI thread, call) the owner
// with the code of the request, and everything else runs on the UI thread.
#include <cstdint>

#include "training/TrainingPicData.h"

class MultiItemKlinePicData : public TrainingPicData {
public:
    // The one ex-rights mode of every cell: its chart and its rise.
    static constexpr uint8_t kAdjustMode = 1;

    explicit MultiItemKlinePicData(ITrainingChartOwner* owner);

    void RequestData() override;
    void OnDataNotify(uint64_t flag, int64_t code) override;
    void Reset() override;
    // A cell has no session: the stock-selection set-up page decides what it hides.
    Concealment GetConcealment() const override;

    // The rise over the window in tenths of a percent, from the chart's own closes as its
    // value panel writes them: the close before the window's first bar (that bar's open
    // when nothing is held before it) to the close of its last bar. 0 when it cannot be
    // priced.
    double GetWindowRise();
    // Places the hidden window of the layer's security (its code set) on these dates,
    // trading days of it, as a board shown again does with the window it drew; the next
    // RequestData of a detached layer loads them.
    void SetWindow(uint32_t start, uint32_t end);
    // Shows the window and everything after it.
    void RevealWindow();

    uint32_t GetWindowStart() const { return m_nWindowStart; }
    uint32_t GetWindowEnd() const { return m_nWindowEnd; }
    // One past the window's last item (0 before the window is placed).
    int32_t GetWindowLimit() const { return m_nWindowLimit; }

private:
    uint32_t m_nWindowStart = 0;
    uint32_t m_nWindowEnd = 0;
    int32_t m_nWindowLimit = 0;
    int32_t m_nCellEnd = 0;  // one past the last loaded item
    CIndSecuCode m_windowCode;  // the security the window was drawn for
    bool m_bHistoryAsked = false;  // the days before the window, once per series
};
