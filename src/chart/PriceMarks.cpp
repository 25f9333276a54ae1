/*
 * Draws the chart's own marks on the price pane: labels with short leader lines at the highest
 * high and the lowest low, and an arrow at the pane's foot for each ex-rights date whose key falls
 * inside the visible bars' time range. DateKey turns a date into the key scale that bar times use
 * on that data type. This lets the range test and the time lookup compare like with like.
 */
#include "chart/PriceMarks.h"

#include "ui/draw/DrawHelpers.h"

namespace chart {
namespace {

// Only minute and day data get ex-rights marks; every other type returns before drawing.
bool IsBarChart(int16_t type) {
    return type == kTypeMinute || type == kTypeDay;
}

// Draws a horizontal leader from (x, y) and the text centred vertically on its far end. The leader
// goes right only when the text would end strictly inside the pane's right edge. For example, with
// x 500, a text 60 wide and a right edge at 580: 500 + 20 + 60 is not less than 580, so the leader
// runs left to 480 and the text is right-aligned ending there.
void Label(CDC& dc, const PaneMapping& map, int x, int y, const std::string& text) {
    CSize size = dc.GetTextExtent(text);
    constexpr int kLeader = 20;
    bool right = x + kLeader + size.cx < map.rect.right;
    int end = right ? x + kLeader : x - kLeader;
    dc.MoveTo(x, y);
    dc.LineTo(end, y);
    CRect rc = right ? CRect(end, y - size.cy / 2, end + size.cx, y - size.cy / 2 + size.cy)
                     : CRect(end - size.cx, y - size.cy / 2, end, y - size.cy / 2 + size.cy);
    dc.DrawText(text, &rc, DT_SINGLELINE | DT_VCENTER | (right ? DT_LEFT : DT_RIGHT));
}

}  // namespace

// Minute keys pack the date and hhmm together, so date d at time 930 gives d * 10000 + 930. Every
// other type keeps the bare date and ignores time.
int64_t DateKey(int16_t dataType, int32_t date, int32_t time) {
    if (dataType == kTypeMinute) return static_cast<int64_t>(date) * 10000 + time;
    return date;
}

void DrawMaxMin(CDC& dc, const IBarSource& bars, const PaneMapping& map, const PriceStyle& st,
                int32_t highest, int32_t lowest, const PriceText& text, CFont* font) {
    int16_t type = bars.GetDataType();
    // Intraday charts get no labels, and a negative index for either extreme stops here as well.
    if (type == kTypeIntraday || type == kTypeHistoryIntraday) return;
    if (highest < 0 || lowest < 0) return;
    CPen pen(PS_SOLID, 1, st.Color(CommonColor::uniValue_Explain));
    CPen* oldPen = dc.SelectObject(&pen);
    CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
    COLORREF oldColor = dc.SetTextColor(st.Color(CommonColor::uniValue_Explain));
    int oldMode = dc.SetBkMode(TRANSPARENT);
    // highest and lowest are bar indices; the texts come from the caller's PriceText.
    double high = bars.GetHigh(highest), low = bars.GetLow(lowest);
    Label(dc, map, map.indexToX(highest), map.valueToY(high), text(high));
    Label(dc, map, map.indexToX(lowest), map.valueToY(low), text(low));
    // The settings are put back in reverse order; the font is restored only when one was selected.
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColor);
    if (oldFont) dc.SelectObject(oldFont);
    dc.SelectObject(oldPen);
}

void DrawExRightsMarks(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                       const PriceStyle& st, const std::vector<int32_t>& dates, int exRightsMode,
                       const TimeToX& timeToX) {
    int16_t type = bars.GetDataType();
    if (!IsBarChart(type)) return;
    // Clamps the range to bars that are both visible and loaded. to is exclusive, so the last
    // visible time is that of bar to - 1.
    int32_t from = std::max(map.start, bars.GetFirst());
    int32_t to = std::min(map.end, bars.GetLast());
    if (to <= from) return;
    const int64_t begin = static_cast<int64_t>(bars.GetTime(from));
    const int64_t end = static_cast<int64_t>(bars.GetTime(to - 1));
    // Mode 1 becomes kind 1, mode 2 becomes -1, and any other mode becomes 0; DrawTradeArrow gets
    // the kind as it is.
    const int kind = exRightsMode == 1 ? 1 : exRightsMode == 2 ? -1 : 0;
    const COLORREF color = st.Color(CommonColor::uniDate_Time);
    for (int32_t date : dates) {
        if (type == kTypeMinute && date < 20000101) continue;
        int64_t key = DateKey(type, date);
        // Dates outside the keys of the first and last visible bars are skipped before the time
        // lookup.
        if (key < begin || key > end) continue;
        int32_t index = -1;
        int x = timeToX(key, index);
        // No mark is drawn for a date with no loaded bar at or after it (index -1), or for one
        // whose x lies on or past either side edge of the pane.
        if (index < 0 || x <= map.rect.left || x >= map.rect.right) continue;
        DrawTradeArrow(kind, x, map.rect.bottom - 7, 3.0, 3.0, color, &dc);
    }
}

}  // namespace chart
