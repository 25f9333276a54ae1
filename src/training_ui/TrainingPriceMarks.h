#pragma once
// A training session's marks over the price pane of its chart: an arrow at each traded bar
// (red under the low for opening trades, green over the high for the others) and the flag
// above the bar where the session starts; the tip line of the arrow under the mouse,
// "买卖记录-<data type>-<key>-<direction>" (key yyyymmdd on day data, yyyymmddhhmm on
// minute data, direction 1 opening, 255 closing), and the table of the trades that line
// stands for. Only day and minute charts carry them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chart/PriceMarkSource.h"
#include "training/TrainingTypes.h"

class CTrainingRecord;
class TrainingPicData;

// The trades of a record a tip line lists: on day data (type 4) those of date = key, on
// minute data (type 3) those whose yyyymmddhhmm equals the key, either with that
// direction compared as a byte; other types none.
std::vector<TradeDetailItem> TradeRowsOf(const CTrainingRecord& record, int16_t type, int64_t key, int direction);
// "多开", "空开", "多平", "空平" by opening/closing and long/short.
const char* TradeOperationText(int8_t bsdir, int8_t opdir);

// Where the arrow of a trade goes: its bar's centre x and the arrow's top, the arrow
// 10 pixels wide and 20 high, 5 under the low or 25 over the high, or just inside the
// pane's edge where that would leave the pane. False when the bar is not loaded or not
// visible.
bool TradeMarkPlace(const chart::IBarSource& bars, const chart::PaneMapping& map, const TradeDetailItem& trade,
                    const chart::TimeToX& timeToX, int& x, int& top);

// Draws the arrows of the trades.
void DrawTradeMarks(CDC& dc, const chart::IBarSource& bars, const chart::PaneMapping& map,
                    const std::vector<TradeDetailItem>& trades, const chart::TimeToX& timeToX);
// The third frame of the start-mark strip (four equal frames) above the bar where the
// session starts, at the pane's top when there is no room above the bar; pure blue in the
// image is transparent.
void DrawTradeStartMark(CDC& dc, const chart::IBarSource& bars, const chart::PaneMapping& map,
                        const CBitmap& markStrip, int32_t startDate, const chart::TimeToX& timeToX);

class TrainingPriceMarks : public chart::PriceMarkSource {
public:
    // The start mark: a strip of four frames (PNG resource 320).
    static constexpr UINT kStartMarkImageId = 320;

    explicit TrainingPriceMarks(const TrainingPicData* layer) : m_pLayer(layer) {}

    void Draw(CDC& dc, const chart::IBarSource& bars, const chart::PaneMapping& map,
              const chart::TimeToX& timeToX) override;
    std::string TipLineAt(const chart::IBarSource& bars, const chart::PaneMapping& map,
                          const chart::TimeToX& timeToX, CPoint pt) const override;
    bool TipRows(const std::string& line, std::vector<chart::MarkTipRow>& rows) const override;

private:
    const TrainingPicData* m_pLayer;  // the chart's layer (not owned)
    // Made on first use (empty when the resource is missing).
    std::unique_ptr<CBitmap> m_pStartMark;
};

// Makes every chart whose data layer is a training layer draw its session's marks.
void InstallTrainingPriceMarks();
