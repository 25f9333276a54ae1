/*
 * Stands in for a chart window so drawing tools can map between pixels and data: it makes 200
 * synthetic bars and two panes, a main one and "VOL". A pane's rows map to values linearly or
 * through a logarithm, and x maps to bar indices through barWidth and the first visible bar. Tests
 * change the public fields (panes, bars, logAxis, first, barWidth, values) directly, and each
 * mapping reads them at call time, so the next call sees the change. The stamps hash the bars so
 * callers can tell data changes apart. PlaceTwoPoints and EveryToolOn attach tools to pane 0 and
 * set their anchors before a figure is built.
 */
#pragma once
// A chart for the drawing tools without a chart window: synthetic bars, named panes, a
// linear or logarithmic value axis and a settable visible range.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/TestPlatform.h"
#include "drawtools/AssistLines.h"
#include "drawtools/DrawChart.h"
#include "drawtools/ToolCatalogue.h"
#include "drawtools/TriangleLines.h"
#include "drawtools/WaveTools.h"
#include "platform/App.h"

struct FakeBar {
    int64_t key;
    double open, high, low, close;
    double volume = 0;
};

class FakeChart : public IDrawChart {
public:
    struct Pane {
        std::string name;
        CRect rect;
        double minValue, maxValue;
    };

    FakeChart() {
        EnsurePlatform();
        // The main pane spans values 10 to 20 over 300 rows, so on a linear axis each row is a
        // thirtieth of a unit.
        panes = {{"", CRect(10, 20, 610, 320), 10.0, 20.0}, {"VOL", CRect(10, 330, 610, 430), 0, 100}};
        for (int i = 0; i < 200; ++i) {
            // The base cycles every 20 bars from 12 up to 16.75 in steps of 0.25; bar 23 has base
            // 12.75, high 13.75, low 11.75, close 13.25 and volume 1023.
            const double base = 12 + (i % 20) * 0.25;
            bars.push_back({20200101LL + i, base, base + 1, base - 1, base + 0.5, 1000.0 + i});
        }
    }

    // Minute bars from 2023 on: keys yyyymmddhhmm.
    void UseMinuteKeys() {
        // Keys stay one apart and ascending, which TimeToX and CloseAtTime rely on when they scan
        // for the first key at or after a given one.
        for (size_t i = 0; i < bars.size(); ++i) bars[i].key = 202301020931LL + int64_t(i);
        dataType = 3;
        period = 1;
    }

    CWnd* GetChartWindow() override { return window; }
    int GetPaneCount() const override { return int(panes.size()); }
    std::string GetPaneName(int index) const override {
        return index >= 0 && index < GetPaneCount() ? panes[index].name : std::string();
    }
    const Pane* Find(int index, const std::string& name) const {
        // A valid index wins over the name. Otherwise the first pane with that name is used, so
        // index -1 with "" finds the main pane, whose name is "". Null when neither matches.
        if (index >= 0 && index < GetPaneCount()) return &panes[index];
        for (const Pane& p : panes)
            if (p.name == name) return &p;
        return nullptr;
    }
    CRect GetPaneRect(int index, const std::string& name) const override {
        const Pane* p = Find(index, name);
        // An unknown pane falls back to the whole 620 by 460 chart.
        return p ? p->rect : CRect(0, 0, 620, 460);
    }
    int PaneAtPoint(int x, int y) const override {
        for (int i = 0; i < GetPaneCount(); ++i)
            if (panes[i].rect.PtInRect(CPoint(x, y))) return i;
        return -1;
    }
    // Values are clamped to 0.0001 before the log so that zero or negative values still land at a
    // finite position.
    double Axis(double v) const { return logAxis ? std::log(std::max(v, 0.0001)) : v; }
    double Unaxis(double a) const { return logAxis ? std::exp(a) : a; }
    double YToValue(int index, const std::string& name, int y) const override {
        const Pane* p = Find(index, name);
        if (!p) return 0;
        const double off = Offset(p);
        const double lo = Axis(p->minValue + off), hi = Axis(p->maxValue + off);
        // Linear example on the main pane (10 to 20, top 20, height 300): y 170 gives 20 - 150 *
        // 10 / 300 = 15. The pane's offset shifts both ends of the range.
        return Unaxis(hi - (y - p->rect.top) * (hi - lo) / p->rect.Height());
    }
    int ValueToY(int index, const std::string& name, double v) const override {
        const Pane* p = Find(index, name);
        if (!p) return 0;
        const double off = Offset(p);
        const double lo = Axis(p->minValue + off), hi = Axis(p->maxValue + off);
        // This inverts YToValue and rounds to the nearest row: 15 gives 20 + lround(5 * 300 / 10)
        // = 170. On a log axis, equal price ratios get equal row distances.
        return p->rect.top + int(std::lround((hi - Axis(v)) * p->rect.Height() / (hi - lo)));
    }
    bool IsLogAxis(int, const std::string&) const override { return logAxis; }
    chart::ValueFormat GetValueFormat(int, const std::string&) const override { return values; }
    // offsets stays empty until SetValueOffset first sizes it. The pointer difference gives the
    // pane's index.
    double Offset(const Pane* p) const { return offsets.empty() ? 0 : offsets[size_t(p - panes.data())]; }
    double GetValueOffset(int index) const override {
        return index >= 0 && size_t(index) < offsets.size() ? offsets[size_t(index)] : 0;
    }
    void SetValueOffset(int index, double offset) override {
        // The vector is resized to the pane count on each call, so Offset can index any pane.
        offsets.resize(panes.size());
        if (index >= 0 && index < GetPaneCount()) offsets[size_t(index)] = offset;
    }
    CRect GetTimeAxisRect() const override { return CRect(10, 440, 610, 460); }
    int32_t XToIndex(int x) const override {
        // Integer division truncates and the clamp keeps the index in the visible window. With
        // barWidth 6 and first 0, x 10 to 15 give bar 0, and any x left of the pane also gives bar
        // 0.
        int32_t i = first + (x - panes[0].rect.left) / int(barWidth);
        return std::clamp<int32_t>(i, first, first + visible - 1);
    }
    int IndexToX(int32_t i) const override {
        // This points at the bar's centre: with barWidth 6 and first 0, bar 10 is at 10 + 60 + 3 =
        // 73.
        return panes[0].rect.left + (i - first) * int(barWidth) + int(barWidth) / 2;
    }
    double GetBarWidth() const override { return barWidth; }
    int32_t GetFirstVisibleIndex() const override { return first; }
    int32_t GetVisibleCount() const override { return visible; }
    void ScrollToFirstIndex(int32_t index) override {
        // The clamp keeps a full window of visible bars inside the bars. scrolls counts the calls.
        first = std::clamp<int32_t>(index, 0, int32_t(bars.size()) - visible);
        ++scrolls;
    }
    int64_t GetTimeAtX(int x) override { return bars[XToIndex(x)].key; }
    int TimeToX(int64_t key) override {
        // Returns the first visible bar whose key reaches the given one, or 0 when no visible bar
        // does.
        for (int32_t i = first; i < first + visible; ++i)
            if (bars[i].key >= key) return IndexToX(i);
        return 0;
    }
    double GetBarPrice(int32_t i, int kind) const override {
        // An out-of-range index or an unknown kind reads 0.
        if (i < 0 || i >= int32_t(bars.size())) return 0;
        switch (kind) {
        case 1: return bars[i].close;
        case 2: return bars[i].high;
        case 3: return bars[i].low;
        case 4: return bars[i].open;
        case 5: return bars[i].volume;
        default: return 0;
        }
    }
    double CloseAtTime(int64_t key) const override {
        for (const FakeBar& b : bars)
            if (b.key >= key) return b.close;
        return 0;
    }
    // The bars as they are now: tests change them in place.
    uint64_t GetDataStamp() const override {
        // Every byte of every field of each bar is mixed in by xor then multiply, so an in-place
        // edit to any bar's field changes the stamp.
        uint64_t h = 1469598103934665603ULL;
        auto mix = [&](const void* p, size_t n) {
            for (size_t k = 0; k < n; ++k) h = (h ^ static_cast<const unsigned char*>(p)[k]) * 1099511628211ULL;
        };
        for (const FakeBar& b : bars) {
            mix(&b.key, sizeof b.key), mix(&b.open, sizeof b.open), mix(&b.high, sizeof b.high);
            mix(&b.low, sizeof b.low), mix(&b.close, sizeof b.close), mix(&b.volume, sizeof b.volume);
        }
        return h;
    }
    // The mapping reads the bars' count and keys (TimeToX), not their prices.
    uint64_t GetBarRangeStamp() const override {
        // By operator precedence this is (count * 1000003) ^ front key ^ (back key << 20). Prices
        // do not enter it, so revised prices leave it unchanged. It is 0 when there are no bars.
        return bars.empty() ? 0 : uint64_t(bars.size()) * 1000003u ^ uint64_t(bars.front().key) ^ uint64_t(bars.back().key) << 20;
    }
    int16_t GetDataType() const override { return dataType; }
    int16_t GetPeriod() const override { return period; }
    CIndSecuCode GetSecurity() const override { return security; }
    void Invalidate() override { ++invalidations; }
    void SetDragFlag(bool on) override { dragFlag = on; }

    std::vector<Pane> panes;
    std::vector<FakeBar> bars;
    std::vector<double> offsets;  // per pane, moved by the pan tool
    CWnd* window = nullptr;
    bool logAxis = false;
    chart::ValueFormat values = chart::ValueFormat::Figures(2);  // how every pane's values read
    double barWidth = 6;
    int32_t first = 0;
    int32_t visible = 100;
    int16_t dataType = 4;
    int16_t period = 1;
    CIndSecuCode security{1, "600000"};
    int invalidations = 0;
    int scrolls = 0;
    bool dragFlag = true;
};

// A two-anchor tool put on pane 0 of the fake chart at pixel anchors, its figure made.
template <class T>
void PlaceTwoPoints(T& t, FakeChart& chart, int x1, int y1, int x2, int y2) {
    t.m_pOwner = &chart;
    t.m_nPaneIndex = 0;
    t.x1 = x1, t.y1 = y1, t.x2 = x2, t.y2 = y2;
    // The pixel anchors are set first; the figure is then made in Kept mode from them.
    t.MakeFigure(DrawMode::Kept);
}

// Every tool the files know, spread over pane 0 of the fake chart with its data anchors
// (and the points of the multi-point tools) set, as a loaded file leaves them.
inline std::vector<std::shared_ptr<CRecRgnLines>> EveryToolOn(FakeChart& chart) {
    std::vector<std::shared_ptr<CRecRgnLines>> tools;
    int n = 0;
    for (const std::string& name : RegisteredTypeNames()) {
        auto t = MakeDrawTool(name);
        if (!t) continue;
        t->m_pOwner = &chart;
        t->m_nPaneIndex = 0;
        t->m_strChart = chart.GetPaneName(0);
        // a steps through 5 to 61 by sevens modulo 60, and b lies 6 to 25 bars later. For n 3, a
        // is 26, b is 35, va is 15 and vb is 18.5; even n put vb 2.5 below va.
        const int32_t a = 5 + (n * 7) % 60, b = a + 6 + n % 20;
        const double va = 12 + n % 5, vb = va + (n % 2 ? 3.5 : -2.5);
        t->m_lLeft = chart.bars[size_t(a)].key;
        t->m_lRight = chart.bars[size_t(b)].key;
        t->m_fTop = va;
        t->m_fBottom = vb;
        if (auto* multi = dynamic_cast<CTriangleLines*>(t.get())) {
            // There are at most three items, and each leg spans b - a bars. Item k runs from a +
            // k(b - a) to a + (k + 1)(b - a), with values alternating va and vb so the legs
            // zigzag.
            multi->m_items.resize(std::min<size_t>(multi->m_items.size(), 3));
            for (size_t k = 0; k < multi->m_items.size(); ++k) {
                CLineItem& it = multi->m_items[k];
                it.placed = it.begun = 1;
                it.key1 = chart.bars[size_t(a + int32_t(k) * (b - a))].key;
                it.key2 = chart.bars[size_t(a + int32_t(k + 1) * (b - a))].key;
                it.value1 = k % 2 ? vb : va;
                it.value2 = k % 2 ? va : vb;
            }
            if (auto* wave = dynamic_cast<C3LANGTool*>(multi)) {
                wave->m_items.resize(1);
                // The wave tool keeps one item: pixels come from its data, the legs are built from
                // them, and the data is then read back from the pixels so every leg carries data
                // anchors.
                wave->DataToPixels(0);
                wave->BuildLegs();
                wave->PixelsToData(0);
            }
        }
        tools.push_back(t);
        ++n;
    }
    return tools;
}
