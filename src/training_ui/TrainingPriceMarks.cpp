#include "training_ui/TrainingPriceMarks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/Graphics.h"
#include "training/TrainingPicData.h"
#include "training/TrainingRecord.h"
#include "ui/draw/DrawHelpers.h"

using chart::IBarSource;
using chart::PaneMapping;
using chart::TimeToX;

namespace {

constexpr const char* kTipLineMark = "买卖记录";

bool IsBarChart(int16_t type) { return type == chart::kTypeMinute || type == chart::kTypeDay; }

// A trade's arrow: up (under the low) for an opening trade, else as its direction says.
constexpr double kArrowScaleX = 5.0;
constexpr double kArrowScaleY = 10.0;
int ArrowKind(const TradeDetailItem& trade) { return trade.bsdir == 1 ? 1 : trade.bsdir; }

std::unique_ptr<CBitmap> LoadStartMark() {
    auto strip = std::make_unique<CBitmap>();
    std::unique_ptr<CImage> image(LoadImageResource(TrainingPriceMarks::kStartMarkImageId, 0));
    if (!image || image->IsNull() || image->GetWidth() <= 0 || image->GetHeight() <= 0) return strip;
    // Laid on the transparent key colour, so the image's own transparent pixels stay so.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    strip->CreateCompatibleBitmap(&dc, image->GetWidth(), image->GetHeight());
    CBitmap* old = dc.SelectObject(strip.get());
    dc.FillSolidRect(0, 0, image->GetWidth(), image->GetHeight(), RGB(0, 0, 255));
    image->Draw(&dc, 0, 0);
    dc.SelectObject(old);
    return strip;
}

}  // namespace

const char* TradeOperationText(int8_t bsdir, int8_t opdir) {
    if (bsdir == 1) return opdir == 1 ? "多开" : "空开";
    return opdir == 1 ? "多平" : "空平";
}

std::vector<TradeDetailItem> TradeRowsOf(const CTrainingRecord& record, int16_t type, int64_t key, int direction) {
    std::vector<TradeDetailItem> rows;
    if (type != 4 && type != 3) return rows;
    const int64_t date = type == 4 ? key : key / 10000;
    const int64_t time = type == 4 ? 0 : key % 10000;
    const auto& trades = record.trades;
    size_t i = 0;
    while (i < trades.size() && (trades[i].TradeDate < date || (trades[i].TradeDate == date && trades[i].TradeTime < time)))
        ++i;
    for (; i < trades.size(); ++i) {
        const TradeDetailItem& t = trades[i];
        if (type == 4 ? t.TradeDate != date : int64_t(t.TradeDate) * 10000 + t.TradeTime != key) break;
        if (static_cast<uint8_t>(t.bsdir) == static_cast<uint8_t>(direction)) rows.push_back(t);
    }
    return rows;
}

bool TradeMarkPlace(const IBarSource& bars, const PaneMapping& map, const TradeDetailItem& trade,
                    const TimeToX& timeToX, int& x, int& top) {
    const int16_t type = bars.GetDataType();
    if (!IsBarChart(type)) return false;
    int32_t index = -1;
    x = timeToX(chart::DateKey(type, trade.TradeDate, trade.TradeTime), index);
    if (index < bars.GetFirst() || index >= bars.GetLast()) return false;
    if (index < map.start || index >= map.end) return false;
    top = trade.bsdir == 1 ? map.valueToY(bars.GetLow(index)) + 5 : map.valueToY(bars.GetHigh(index)) - 25;
    // An arrow that would leave the pane (a sale at the bar that sets the top of the view, a
    // purchase at the one that sets its bottom) moves just inside the pane's edge, to show
    // whole rather than cut off.
    const CRect arrow = TradeArrowRect(ArrowKind(trade), x, top, kArrowScaleX, kArrowScaleY);
    if (arrow.IsRectEmpty()) return true;
    if (arrow.top < map.rect.top)
        top += map.rect.top - arrow.top;
    else if (arrow.bottom > map.rect.bottom)
        top -= arrow.bottom - map.rect.bottom;
    return true;
}

void DrawTradeMarks(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                    const std::vector<TradeDetailItem>& trades, const TimeToX& timeToX) {
    for (const TradeDetailItem& t : trades) {
        int x = 0, top = 0;
        if (!TradeMarkPlace(bars, map, t, timeToX, x, top)) continue;
        const COLORREF ink = t.bsdir == 1 ? RGB(255, 0, 0) : RGB(0, 255, 0);
        DrawTradeArrow(ArrowKind(t), x, top, kArrowScaleX, kArrowScaleY, ink, &dc);
    }
}

void DrawTradeStartMark(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                        const CBitmap& markStrip, int32_t startDate, const TimeToX& timeToX) {
    int16_t type = bars.GetDataType();
    if (!IsBarChart(type) || markStrip.IsNull()) return;
    int32_t index = -1;
    int x = timeToX(chart::DateKey(type, startDate), index);
    if (index < bars.GetFirst() || index >= bars.GetLast()) return;
    if (index < map.start || index >= map.end) return;
    const CSize size = markStrip.GetSize();
    const int frame = size.cx / 4;
    if (frame <= 0 || size.cy <= 0) return;
    CDC src;
    src.CreateCompatibleDC(&dc);
    src.SelectObject(const_cast<CBitmap*>(&markStrip));
    // Above the high, clear of a closing trade's arrow; a start bar whose high is near the
    // top of the pane has the flag at the pane's top instead, over the bar's own column and
    // still pointing down at it, rather than cut off by the pane's edge.
    const int top = std::max(map.valueToY(bars.GetHigh(index)) - size.cy - 25, int(map.rect.top));
    dc.TransparentBlt(x, top, frame, size.cy, &src, size.cx * 2 / 4, 0, frame, size.cy,
                      RGB(0, 0, 255));
}

// ---- the source ----

void TrainingPriceMarks::Draw(CDC& dc, const IBarSource& bars, const PaneMapping& map, const TimeToX& timeToX) {
    const CTrainingRecord* record = m_pLayer ? m_pLayer->GetRecord() : nullptr;
    if (!record || !IsBarChart(bars.GetDataType())) return;
    // The flag first: a trade's arrow is drawn over it, never hidden by it (both stand at
    // the pane's top when the start bar or its neighbour set the high of the view).
    if (!m_pStartMark) m_pStartMark = LoadStartMark();
    DrawTradeStartMark(dc, bars, map, *m_pStartMark, record->BeginTrainDate, timeToX);
    DrawTradeMarks(dc, bars, map, record->trades, timeToX);
}

std::string TrainingPriceMarks::TipLineAt(const IBarSource& bars, const PaneMapping& map, const TimeToX& timeToX,
                                          CPoint pt) const {
    const CTrainingRecord* record = m_pLayer ? m_pLayer->GetRecord() : nullptr;
    if (!record) return {};
    const int16_t type = bars.GetDataType();
    for (const TradeDetailItem& t : record->trades) {
        int x = 0, top = 0;
        if (!TradeMarkPlace(bars, map, t, timeToX, x, top)) continue;
        if (!CRect(x - 5, top, x + 5, top + 20).PtInRect(pt)) continue;
        char line[96];
        std::snprintf(line, sizeof line, "%s-%d-%lld-%d", kTipLineMark, int(type),
                      static_cast<long long>(chart::DateKey(type, t.TradeDate, t.TradeTime)), t.bsdir == 1 ? 1 : 255);
        return line;
    }
    return {};
}

bool TrainingPriceMarks::TipRows(const std::string& line, std::vector<chart::MarkTipRow>& rows) const {
    rows.clear();
    const size_t mark = line.find(kTipLineMark);
    if (mark == std::string::npos) return false;
    // "买卖记录-<type>-<key>-<direction>"
    const size_t a = line.find('-', mark);
    const size_t b = a == std::string::npos ? a : line.find('-', a + 1);
    const size_t c = b == std::string::npos ? b : line.find('-', b + 1);
    const CTrainingRecord* record = m_pLayer ? m_pLayer->GetRecord() : nullptr;
    if (c == std::string::npos || !record) return true;
    const int type = std::atoi(line.c_str() + a + 1);
    const long long key = std::atoll(line.c_str() + b + 1);
    const int direction = std::atoi(line.c_str() + c + 1);
    for (const TradeDetailItem& t : TradeRowsOf(*record, static_cast<int16_t>(type), key, direction)) {
        chart::MarkTipRow row;
        row.date = t.TradeDate;
        row.time = t.TradeTime;
        row.timed = type != chart::kTypeDay;  // a day order carries no time
        row.price = t.TradePrice;
        row.operation = TradeOperationText(t.bsdir, t.opdir);
        row.operationColor = t.bsdir == 1 ? RGB(255, 77, 77) : RGB(77, 255, 77);
        row.quantity = t.vol;
        rows.push_back(std::move(row));
    }
    return true;
}

void InstallTrainingPriceMarks() {
    chart::SetPriceMarkSourceFactory([](PicDataLayer* layer) -> std::shared_ptr<chart::PriceMarkSource> {
        const auto* training = dynamic_cast<const TrainingPicData*>(layer);
        if (!training) return nullptr;
        return std::make_shared<TrainingPriceMarks>(training);
    });
}
