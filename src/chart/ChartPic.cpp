/*
 * Paints one pane of the chart overlay and the pieces it is built from. Draw runs a fixed order of
 * steps: background and shading, gap boxes, frame and grid, indicator, price series, marks, volume
 * bars, title, the drawing-tools hook, the limit box, and the crosshair last. Each step asks
 * Mapping for the overlay's visible range and the pane's value axis. Draw resets m_texts and
 * m_keep for each paint. The indicator's draw functions get m_texts and DrawTitle reads it back,
 * so the indicator must be drawn before the title. Dashed grid lines of one pixel are copied from
 * strips that are cached for the whole process.
 */
#include "chart/ChartPic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "chart/ChartOverlay.h"
#include "chart/DlgValueBar.h"
#include "chart/GapBoxes.h"
#include "chart/IndicatorLines.h"
#include "chart/PriceMarkSource.h"
#include "chart/PriceMarks.h"
#include "foundation/Format.h"
#include "marketdata/AppInfo.h"
#include "marketdata/CQData.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"
#include "marketdata/Security.h"
#include "ui/CommonVar.h"
#include "ui/draw/DrawHelpers.h"

namespace chart {

namespace {

// Both intraday kinds count. This picks the title's prefix words, keeps max/min marks off, and
// turns on the limit box.
bool IsIntradayType(int16_t t) { return t == kTypeIntraday || t == kTypeHistoryIntraday; }

// Slot index wrapped into 0..63, for example 103 becomes 39. The indicator colour table is used
// when it is set, and the common colours otherwise.
COLORREF Palette(int index) {
    if (CIndicatorExp::m_pColor) return CIndicatorExp::m_pColor[((index % 64) + 64) % 64];
    return GetCommonVar()->GetColor(((index % 64) + 64) % 64 < kCommonColorCount ? index % 64 : 0);
}

// Pixel width in the font currently selected into dc; DrawTitle moves its pen x by this width
// after each text.
int TextWidth(CDC* dc, const std::string& s) { return static_cast<int>(dc->GetTextExtent(s).cx); }

// The icon strip (bitmap 223) and the folder of the formulas' own bitmaps, made on first use.
const IndicatorImages& IndicatorArt() {
    // A function-local static, so it is built once, on the first call that needs indicator art.
    static const IndicatorImages images = [] {
        // Kept to the end of the process: bitmaps are not taken down after the platform.
        auto* strip = new CBitmap;
        strip->LoadBitmap(ChartPic::kIconStripId);
        IndicatorImages i;
        i.iconStrip = strip;
        i.bitmapDir = GetAppInfo()->GetProgramDir() + "/Self/BMP";
        return i;
    }();
    return images;
}

// A horizontal or vertical line (end point left out) in pieces: the paint engine hands a
// raster-op line of more than about a hundred pixels to a pool of threads, and the
// hand-over costs far more than the pixels. Pieces of 64 stay on this thread.
void XorLine(CDC* dc, int x1, int y1, int x2, int y2) {
    // A line of 150 pixels becomes pieces 0-64, 64-128 and 128-150. Each piece leaves out its end
    // point, so neighbouring pieces share no pixel that XOR would invert twice.
    constexpr int kPiece = 64;
    // Equal x means a vertical line. Any other line is drawn as horizontal along y1.
    if (x1 == x2) {
        for (int y = y1; y < y2; y += kPiece) {
            dc->MoveTo(x1, y);
            dc->LineTo(x1, std::min(y + kPiece, y2));
        }
    } else {
        for (int x = x1; x < x2; x += kPiece) {
            dc->MoveTo(x, y1);
            dc->LineTo(std::min(x + kPiece, x2), y1);
        }
    }
}

// Dashed lines as DrawDashedLine draws them with a one-pixel pen, but each line in one copy:
// the pattern is drawn once, with the same pen and in the target's pixel ratio, onto a
// strip of a key colour and copied with that colour left out. Drawn piece by piece, the
// grid's thousands of one-pixel dots cost as much as the rest of the chart.
class DashStrips {
public:
    // Draws a line by tiling copies of one cached strip, with the last copy cut short. Example: a
    // horizontal line of 5000 pixels with period 4 uses strips of 2048 pixels, copied as 2048,
    // 2048 and 904.
    void Draw(CDC* dc, COLORREF color, int gap, int dash, int x1, int y1, int x2, int y2) {
        const bool vertical = x1 == x2;
        const int length = vertical ? y2 - y1 : x2 - x1;
        // Only horizontal or vertical lines with a positive length and a positive dash are drawn.
        // A slanted line draws nothing.
        if (length <= 0 || dash <= 0 || gap < 0 || (!vertical && y1 != y2)) return;
        Strip& s = Find(dc, color, gap, dash, vertical, length);
        for (int at = 0; at < length; at += s.length) {
            const int n = std::min(s.length, length - at);
            if (vertical)
                dc->TransparentBlt(x1, y1 + at, 1, n, &s.dc, 0, 0, 1, n, s.key);
            else
                dc->TransparentBlt(x1 + at, y1, n, 1, &s.dc, 0, 0, n, 1, s.key);
        }
    }

private:
    // One cached dash pattern. Its DC keeps the bitmap selected for as long as the strip lives, so
    // Draw can copy from it directly. Length is not part of the lookup key.
    struct Strip {
        COLORREF color = 0, key = 0;
        int gap = 0, dash = 0, length = 0;
        bool vertical = false;
        double ratio = 1;
        CBitmap bmp;
        CDC dc;
    };
    // Searches the strips in order and returns the first one whose colour, gap, dash, direction
    // and pixel ratio all match; otherwise it builds a new strip. Strips are never removed.
    Strip& Find(CDC* dc, COLORREF color, int gap, int dash, bool vertical, int length) {
        // The pixel ratio is part of the key, so a pattern drawn for one display density is never
        // copied onto another.
        const double ratio = dc->GetPixelRatio();
        for (const auto& s : m_strips)
            if (s->color == color && s->gap == gap && s->dash == dash && s->vertical == vertical &&
                s->ratio == ratio)
                return *s;
        auto s = std::make_unique<Strip>();
        s->color = color;
        // The key colour must differ from the line colour, or the transparent copy would drop the
        // dashes too. One of two fixed key colours is picked, whichever does not collide.
        s->key = color == RGB(1, 2, 3) ? RGB(3, 2, 1) : RGB(1, 2, 3);
        s->gap = gap;
        s->dash = dash;
        s->vertical = vertical;
        s->ratio = ratio;
        // Whole periods, so a long line copied in several pieces keeps its rhythm. A copy of
        // more than about a hundred rows goes to the paint engine's thread pool, whose
        // hand-over costs more than the copy: vertical strips are 64 rows at most.
        const int period = gap + dash;
        // Vertical, gap 3 and dash 1 (period 4) gives 64/4*4 = 64 rows. Horizontal with period 3
        // gives 2048/3*3 = 2046. A period above 64 gives 0 whole periods, so the max keeps one
        // period.
        s->length = std::max(period, (vertical ? 64 : 2048) / period * period);
        s->dc.CreateCompatibleDC(dc);
        s->bmp.CreateCompatibleBitmap(dc, vertical ? 1 : s->length, vertical ? s->length : 1);
        CBitmap* oldBmp = s->dc.SelectObject(&s->bmp);
        (void)oldBmp;
        // The strip is filled with the key colour first, so every pixel the pattern leaves
        // untouched becomes transparent when copied.
        s->dc.FillSolidRect(0, 0, vertical ? 1 : s->length, vertical ? s->length : 1, s->key);
        CPen pen(PS_SOLID, 1, color);
        CPen* oldPen = s->dc.SelectObject(&pen);
        if (vertical)
            DrawDashedLine(&s->dc, gap, dash, 0, 0, 0, s->length);
        else
            DrawDashedLine(&s->dc, gap, dash, 0, 0, s->length, 0);
        s->dc.SelectObject(oldPen);
        // Strips are held through unique_ptr, so a returned reference stays valid when the vector
        // grows.
        m_strips.push_back(std::move(s));
        (void)length;
        return *m_strips.back();
    }
    std::vector<std::unique_ptr<Strip>> m_strips;
};

}  // namespace

// There are three paths. Gap 0 draws one solid line, and width above 1 draws dashes piece by
// piece; both of these use the pen the caller has already selected. Only width 1 goes through the
// strips, which use color. Callers therefore select a pen of the same colour and width first.
void DrawGridLine(CDC* dc, int width, COLORREF color, int gap, int dash, int x1, int y1, int x2,
                  int y2) {
    if (gap == 0) {  // no gaps: one line
        dc->MoveTo(x1, y1);
        dc->LineTo(x2, y2);
        return;
    }
    if (width > 1) {
        DrawDashedLine(dc, gap, dash, x1, y1, x2, y2);
        return;
    }
    // Kept to the end of the process: bitmaps are not taken down after the platform.
    static DashStrips* strips = new DashStrips;
    // One cache shared by every pane, so each pattern is built once and reused on every paint.
    strips->Draw(dc, color, gap, dash, x1, y1, x2, y2);
}


ChartPic::ChartPic(ChartOverlay* overlay)
    : m_pOverlay(overlay), m_prop(std::make_shared<ChartPicProp>(this)) {}

ChartPic::~ChartPic() = default;

// The lambdas keep raw pointers to the overlay and to the chosen axis. A mapping must therefore be
// used within the paint that made it, while the pane and the overlay both exist. indicatorAxis
// picks m_axeInd instead of m_axeMain; the range and bar width always come from the overlay.
PaneMapping ChartPic::Mapping(bool indicatorAxis) const {
    PaneMapping m;
    m.rect = m_prop->m_rcPlot;
    m.start = m_pOverlay->GetStartIndex();
    m.end = m_pOverlay->GetEndIndex();
    m.barWidth = m_pOverlay->GetBarWidth();
    m.everyBar = m_pOverlay->m_flags.everyBar;
    // A column table is attached only when DrawsByColumn accepts the mapping; otherwise columns
    // stays as PaneMapping leaves it.
    if (DrawsByColumn(m)) m.columns = &m_pOverlay->Columns();
    const ChartOverlay* overlay = m_pOverlay;
    m.indexToX = [overlay](int32_t i) { return overlay->IndexToX(i); };
    const CAxeY* axis = indicatorAxis ? &m_prop->m_axeInd : &m_prop->m_axeMain;
    m.valueToY = [axis](double v) { return axis->ValueToPixel(v, true); };
    m.rowsKey = ValueRowsKey{true, axis->m_fMax, axis->m_fMin, axis->m_rcValue.top, axis->m_rcValue.bottom,
                             axis->m_nType, axis->m_bFlipped != 0};
    m.valueToYRaw = [axis](double v) { return axis->ValueToPixel(v, false); };
    m.linearRows = !IsLogType(axis->m_nType);
    m.values = axis->GetValueFormat();
    return m;
}

void ChartPic::Draw(CDC* dc) {
    ChartOverlay* overlay = m_pOverlay;
    // Without a DC or bars nothing is painted, not even the background, and m_texts keeps whatever
    // it had.
    const IBarSource* bars = overlay ? overlay->GetBars() : nullptr;
    if (!dc || !bars) return;
    ChartPicProp& p = *m_prop;
    const CommonColorTable& colors = GetCommonVar()->Colors();
    // 1, 2
    p.m_texts.Clear();
    if (p.m_rcPane.IsRectEmpty()) return;
    dc->FillSolidRect(&p.m_rcPane, colors[CommonColor::uniPic_BackGround]);
    // 3: shaded areas left of now-x and between now-x and session-x.
    const int first = overlay->m_nNowX, second = overlay->m_nSessionX;
    if (first >= 0 && p.m_rcPane.left < first) {
        CRect rc(p.m_rcPlot.left, p.m_rcPlot.top, first, p.m_rcPlot.bottom);
        dc->FillSolidRect(&rc, colors[CommonColor::uniHigh_BackGround]);
    }
    if (second >= 0 && p.m_rcPane.left < second) {
        const int from = p.m_rcPane.left < first ? first : p.m_rcPlot.left;
        CRect rc(from, p.m_rcPlot.top, second, p.m_rcPlot.bottom);
        CBrush hatch(HS_DIAGCROSS, colors[CommonColor::uniHigh_BackGround]);
        dc->FillRect(&rc, &hatch);
    }
    // A pane narrower than its margins draws nothing more.
    if (p.m_rcPlot.Width() <= 2 || p.m_rcPlot.Height() <= 2) return;
    const int16_t type = bars->GetDataType();
    // What the layer vouches for of the bars the columns were kept for.
    m_keep.found = m_keep.mapped = 0;
    if (PicDataLayer* layer = overlay->DrawsLayerBars() ? overlay->GetDataLayer() : nullptr)
        m_keep.source = {layer->GetItemsRevision(), layer->GetItemsStamp(),
                         [layer](uint64_t revision, uint64_t stamp) { return layer->UnchangedItemsSince(revision, stamp); }};
    else
        m_keep.source = {};
    // 4
    std::vector<CTKLine_Data> gaps;
    // Gap boxes are drawn only on the price pane, only for minute or day bars, and only with the
    // flag on.
    if (IsMainPane() && (type == kTypeMinute || type == kTypeDay) && overlay->m_flags.gapBoxes) {
        // the layer vouches for the bars its items were when the gaps were last found
        PicDataLayer* layer = overlay->DrawsLayerBars() ? overlay->GetDataLayer() : nullptr;
        const uint64_t revision = layer ? layer->GetItemsRevision() : 0;
        const uint64_t itemsStamp = layer ? layer->GetItemsStamp() : 0;
        // The layer is asked how much is unchanged only after gaps have been found once, when the
        // revision is nonzero. Before that, 0 makes DrawGapBoxes search every bar.
        const int32_t unchanged =
            layer && m_gaps.Revision() != 0 ? layer->UnchangedItemsSince(m_gaps.Revision(), m_gaps.Stamp()) : 0;
        // The returned gaps carry their label rectangles. DrawTrendName keeps the security's name
        // clear of them.
        gaps = DrawGapBoxes(*dc, *bars, Mapping(false), colors,
                            GetCommonVar()->GetFont(CommonVar::Font::ChartSmall), &m_gaps, revision,
                            itemsStamp, unchanged);
    }
    // 5
    DrawFrame(dc);
    // Drawn after the frame, so the name lies over the grid lines.
    if (IsMainPane()) DrawTrendName(dc, gaps);
    // 6
    DrawIndicator(dc);
    // 7
    DrawPrice(dc);
    // 8
    if (IsMainPane()) DrawMarks(dc);
    // 9
    if (p.m_bVolumePane && !p.m_pIndicator) {
        PriceStyle st{&colors, std::max(1, GetCommonVar()->m_nLineWidth)};
        PaneMapping map = Mapping(false);
        map.keep = &m_keep;
        DrawVolumeBars(*dc, *bars, map, st);
    }
    // 11
    const int32_t cursor = overlay->GetCursorIndex();
    DrawTitle(dc, cursor, false);
    // 12
    if (overlay->m_paneDrawHook)
        overlay->m_paneDrawHook(dc, IsMainPane() ? std::string() : p.m_strIndicatorName);
    // 13
    if (IsMainPane() && IsIntradayType(type)) DrawLimitBox(dc);
    // 10, drawn last: the crosshair is XOR-ed over the finished pane and erased by XOR-ing
    // it again, so whatever was drawn over it (a drawing tool crossing it) would be
    // inverted where the two met once it moved on.
    if (cursor >= 0) DrawCrosshair(dc, cursor, overlay->m_nCursorY);
    // (the layer is asked again at the next paint)
    m_keep.source = {};
}

// Draws the title band's fill and top line, the value axes, and then the base row and grid. The
// base row and grid appear only on the price pane, a volume pane, or a pane with a usable
// indicator. Each grid pen is selected before DrawGridLine, because its solid and wide paths draw
// with the selected pen.
void ChartPic::DrawFrame(CDC* dc) {
    ChartPicProp& p = *m_prop;
    ChartOverlay* overlay = m_pOverlay;
    const CommonColorTable& colors = GetCommonVar()->Colors();
    CPen border(PS_SOLID, 1, colors[CommonColor::uniWnd_Border]);
    CPen* oldPen = dc->SelectObject(&border);
    if (p.m_nTitleHeight > 0) {
        CRect band(p.m_rcPane.left + 1, p.m_rcPane.top, p.m_rcPane.right - 1,
                   p.m_rcPane.top + p.m_nTitleHeight);
        dc->FillSolidRect(&band, colors[CommonColor::uniPic_BackGround]);
        dc->MoveTo(p.m_rcPlot.left, p.m_rcPane.top);
        dc->LineTo(p.m_rcPlot.right, p.m_rcPane.top);
    }
    if (overlay->m_flags.axeShowY) p.m_axeMain.Draw(dc);
    if (overlay->m_flags.axeShowPer && IsMainPane()) p.m_axePercent.Draw(dc);
    const int gridWidth = std::max(1, GetCommonVar()->m_nGridLineWidth);
    const bool usable = IsMainPane() || p.m_bVolumePane || p.IsIndicatorUsable();
    if (usable) {
        const int base = p.m_axeMain.m_nBaseRow;
        // The base row is drawn only strictly inside the plot, so it never covers the plot's top
        // or bottom edge.
        if (base > p.m_rcPlot.top && base < p.m_rcPlot.bottom) {
            const COLORREF c = colors[CommonColor::uniPic_Axe];
            CPen axis(PS_SOLID, gridWidth, c);
            dc->SelectObject(&axis);
            // The base row uses gap 1 and dash 3; the grid rows below use gap 3 and dash 1.
            DrawGridLine(dc, gridWidth, c, 1, 3, p.m_rcPlot.left, base, p.m_rcPlot.right, base);
            dc->SelectObject(&border);
        }
        if (overlay->m_flags.grid) {
            const COLORREF c = colors[CommonColor::uniPic_GridLine];
            CPen grid(PS_SOLID, gridWidth, c);
            dc->SelectObject(&grid);
            for (int row : p.m_axeMain.m_aGridRows)
                if (row > p.m_rcPlot.top && row < p.m_rcPlot.bottom)
                    DrawGridLine(dc, gridWidth, c, 3, 1, p.m_rcPlot.left, row, p.m_rcPlot.right, row);
            for (const CAxeGrid& g : overlay->m_aGrid) {
                // Grid lines on the plot's left or right edge, or outside it, are skipped.
                if (g.x <= p.m_rcPlot.left || g.x >= p.m_rcPlot.right) continue;
                // Kind 0 gives gap 0, a single solid line. Kind 2 gives gap 1 and dash 3. Every
                // other kind gives gap 3 and dash 1.
                const int gap = g.kind == 0 ? 0 : g.kind == 2 ? 1 : 3;
                const int dash = g.kind == 0 ? 4 : g.kind == 2 ? 3 : 1;
                DrawGridLine(dc, gridWidth, c, gap, dash, g.x, p.m_rcPlot.top, g.x, p.m_rcPlot.bottom);
            }
        }
    }
    dc->SelectObject(oldPen);
}

void ChartPic::DrawIndicator(CDC* dc) {
    ChartPicProp& p = *m_prop;
    const IBarSource* bars = m_pOverlay->GetBars();
    const CommonColorTable& colors = GetCommonVar()->Colors();
    // A usable indicator draws its lines first. The value DrawIndicatorLines returns is passed on
    // as next to the draw functions, which also get the cursor bar, m_texts and the icon art.
    if (p.m_pIndicator && p.m_bIndicatorUsable) {
        const CKlineLight& ind = *p.m_pIndicator;
        IndicatorPane pane;
        pane.map = Mapping(true);
        pane.priceZeroY = p.m_axeMain.ValueToPixel(0, true);
        pane.indicatorZeroY = p.m_axeInd.ValueToPixel(0, true);
        pane.mainPane = IsMainPane();
        // Moving averages are always drawn on indicator panes, but on the price pane only when
        // drawMA is set.
        pane.drawMA = !IsMainPane() || m_pOverlay->m_flags.drawMA;
        PriceStyle st{&colors, std::max(1, GetCommonVar()->m_nLineWidth)};
        const int next = DrawIndicatorLines(*dc, *bars, pane, st, ind.m_aExps);
        DrawIndicatorFunctions(*dc, *bars, pane, ind.m_aDrawFuncs, ind.m_aDrawExps, next,
                               m_pOverlay->GetCursorIndex(), &st, &p.m_texts, &IndicatorArt());
    } else if (p.m_pIndicator && !IsMainPane()) {
        CFont* old = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::Font::ChartMedium));
        const int mode = dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(colors[CommonColor::uniPic_Text]);
        CRect rc = p.m_rcPlot;
        dc->DrawText(p.m_strIndicatorName + " 指标不能用于当前分析周期", &rc,
                     DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc->SetBkMode(mode);
        if (old) dc->SelectObject(old);
    }
}

void ChartPic::DrawPrice(CDC* dc) {
    ChartPicProp& p = *m_prop;
    // A pane other than the price pane draws prices only when its usable indicator asks to be
    // drawn over the price chart. Such a pane always uses candles, whatever the window's K-line
    // type.
    const bool overPrice = p.m_pIndicator && p.m_bIndicatorUsable && p.m_pIndicator->m_nMainChart;
    if (!IsMainPane() && !overPrice) return;
    const IBarSource* bars = m_pOverlay->GetBars();
    PriceStyle st{&GetCommonVar()->Colors(), std::max(1, GetCommonVar()->m_nLineWidth)};
    const int style = IsMainPane() ? m_pOverlay->m_nKLineType : kKLineCandles;
    PaneMapping map = Mapping(false);
    map.keep = &m_keep;
    DrawPriceSeries(*dc, *bars, map, st, style, p.m_fAvgVolume, p.m_pIndicator != nullptr);
}

// Each candidate place gets a text rectangle of the given size centred in it. The score counts how
// many keepClear rectangles it meets, plus each visible bar whose body width and high-to-low span
// cross it. The first place scoring zero wins at once; otherwise the lowest score wins, and ties
// go to the earlier place. An empty places list returns 0.
size_t ClearestPlace(const IBarSource& bars, const PaneMapping& map, const std::vector<CRect>& places,
                     CSize size, const std::vector<CRect>& keepClear) {
    size_t best = 0;
    int fewest = INT32_MAX;
    const int half = std::max(1, BodyHalfWidth(map.barWidth));
    // Only bars that are both visible and inside the data are scanned, with the end bound
    // excluded.
    const int32_t from = std::max(map.start, bars.GetFirst()), to = std::min(map.end, bars.GetLast());
    for (size_t k = 0; k < places.size(); ++k) {
        const CPoint centre = places[k].CenterPoint();
        const CRect text(centre.x - size.cx / 2, centre.y - size.cy / 2, centre.x - size.cx / 2 + size.cx,
                         centre.y - size.cy / 2 + size.cy);
        int touched = 0;
        for (const CRect& r : keepClear) {
            CRect both;
            touched += both.IntersectRect(text, r) ? 1 : 0;
        }
        for (int32_t i = from; i < to; ++i) {
            const int x = map.indexToX(i);
            // A bar covers x-half to x+half. It is skipped when that span lies wholly left or
            // wholly right of the text.
            if (x + half < text.left || x - half >= text.right) continue;
            const int top = map.valueToY(bars.GetHigh(i)), bottom = map.valueToY(bars.GetLow(i));
            if (bottom >= text.top && top < text.bottom) ++touched;
        }
        if (touched == 0) return k;
        if (touched < fewest) fewest = touched, best = k;
    }
    return best;
}

void ChartPic::DrawTrendName(CDC* dc, const std::vector<CTKLine_Data>& gaps) {
    // Needs the name callback, a data layer and a non-empty name. Otherwise nothing is drawn.
    if (!m_pOverlay->m_trendName || !m_pOverlay->GetDataLayer()) return;
    const std::string name = m_pOverlay->m_trendName();
    if (name.empty()) return;
    const ChartPicProp& p = *m_prop;
    // The large font is selected before the name is measured below, so the measured size matches
    // the drawn text.
    CFont* old = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::Font::ChartLarge));
    const int mode = dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    const CRect plot = p.m_rcPlot;
    // The candidates are boxes of 102 by 46 pixels in the plot's corners, tried in this order: top
    // right, top left, bottom right, bottom left.
    std::vector<CRect> places = {CRect(plot.right - 112, plot.top + 12, plot.right - 10, plot.top + 58),
                                 CRect(plot.left + 10, plot.top + 12, plot.left + 112, plot.top + 58),
                                 CRect(plot.right - 112, plot.bottom - 58, plot.right - 10, plot.bottom - 12),
                                 CRect(plot.left + 10, plot.bottom - 58, plot.left + 112, plot.bottom - 12)};
    CRect rc = places.front();
    if (const IBarSource* bars = m_pOverlay->GetBars()) {
        std::vector<CRect> labels;
        for (const CTKLine_Data& g : gaps) labels.push_back(g.label);
        rc = places[ClearestPlace(*bars, Mapping(false), places, dc->GetTextExtent(name), labels)];
    }
    dc->DrawText(name, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SetBkMode(mode);
    if (old) dc->SelectObject(old);
}

void ChartPic::DrawMarks(CDC* dc) {
    ChartPicProp& p = *m_prop;
    const IBarSource* bars = m_pOverlay->GetBars();
    const CommonColorTable& colors = GetCommonVar()->Colors();
    const int16_t type = bars->GetDataType();
    PicDataLayer* layer = m_pOverlay->GetDataLayer();
    const bool barChart = type == kTypeMinute || type == kTypeDay;
    const ChartOverlay* overlay = m_pOverlay;
    const TimeToX timeToX = [overlay](int64_t key, int32_t& index) { return overlay->TimeToX(key, index); };
    // A series being read from the store is written under its lock on the store's worker
    // for tens of milliseconds: the paint does not wait for it (there are no bars of it to
    // mark yet).
    if (barChart && layer && layer->GetSeries() && !layer->GetSeries()->IsLoading()) {
        std::vector<int32_t> dates;
        {
            // The read view lives only in this block, so it is released before any drawing begins.
            const auto view = layer->GetSeries()->Read();
            for (const CSingleCQDataPerSecu& e : view.ExRights()) dates.push_back(static_cast<int32_t>(e.m_nDate));
        }
        PriceStyle st{&colors, 1};
        DrawExRightsMarks(*dc, *bars, Mapping(false), st, dates, layer->GetAdjustMode(), timeToX);
    }
    // Highest and lowest marks are drawn only on non-intraday charts, and only once a highest bar
    // index has been found.
    if (m_pOverlay->m_flags.showMaxMin && !IsIntradayType(type) && p.m_nMaxIndex >= 0) {
        PriceStyle st{&colors, 1};
        const PriceDigits digits = p.SecurityPrices().Digits();
        const int64_t divisor = DivisorOf(digits);
        DrawMaxMin(*dc, *bars, Mapping(false), st, p.m_nMaxIndex, p.m_nMinIndex,
                   [digits, divisor](double v) {
                       // The price is scaled to whole units and rounded half up. With a divisor of
                       // 100, 12.345 becomes 1235 before it is formatted with digits.
                       return FormatPriceText(static_cast<int64_t>(v * divisor + 0.5), digits);
                   },
                   GetCommonVar()->GetFont(CommonVar::Font::ChartSmall));
    }
    // Marks from another module are drawn only for minute or day bars, and only when a source is
    // set.
    if (barChart)
        if (PriceMarkSource* marks = m_pOverlay->GetPriceMarks()) marks->Draw(*dc, *bars, Mapping(false), timeToX);
}

void ChartPic::DrawLimitBox(CDC* dc) {
    PicDataLayer* layer = m_pOverlay->GetDataLayer();
    CSecurity* security = layer ? layer->GetSecurity() : nullptr;
    if (!security) return;
    // The upper limit is checked first; the lower limit is checked only when the upper one is not
    // hit.
    const bool upper = security->IsAtPriceLimit(true);
    const bool lower = !upper && security->IsAtPriceLimit(false);
    if (!upper && !lower) return;
    // The box sits in the right axis column, or in the left one when the right axis is hidden.
    const CRect& column = m_pOverlay->m_rcRightAxis.IsRectEmpty() ? m_pOverlay->m_rcLeftAxis
                                                                   : m_pOverlay->m_rcRightAxis;
    const int lineHeight = std::max(1, static_cast<int>(GetCommonVar()->m_nChartLineHeight));
    const double divisor = security->GetPriceDivisor();
    // The quote values come back as integers. The price is divided by the security's price divisor
    // and the change by 100.
    const double price = static_cast<double>(security->GetQuoteValue(upper ? 1021 : 1022)) / divisor;
    const double change = static_cast<double>(security->GetQuoteValue(-144)) / 100.0;
    char priceText[32], changeText[32];
    std::snprintf(priceText, sizeof priceText, "%.*f", DigitsOf(security).shown, price);
    std::snprintf(changeText, sizeof changeText, "%+.2f%%", change);
    const std::string lines[3] = {upper ? "涨停" : "跌停", priceText, changeText};
    const COLORREF band = upper ? RGB(200, 0, 0) : RGB(0, 100, 0);
    // SaveDC and RestoreDC bring back the font, background mode and text colour in one step.
    const int saved = dc->SaveDC();
    dc->SelectObject(GetCommonVar()->GetFont(CommonVar::Font::ChartMedium));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(Palette(39));
    // An upper box is placed at the column's top and a lower box at its bottom. With a line height
    // of 16, a lower box starts 48 pixels above the column's bottom.
    int top = upper ? column.top : column.bottom - 3 * lineHeight;
    for (const std::string& text : lines) {
        CRect rc(column.left + 1, top, column.right, top + lineHeight);
        dc->FillSolidRect(&rc, band);
        dc->DrawText(text, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        top += lineHeight;
    }
    dc->RestoreDC(saved);
}

// Everything is drawn by XOR, so a second call with the same index and y erases the first. This
// holds only while the pane's rectangle, title height and value panel stay the same between the
// two calls.
void ChartPic::DrawCrosshair(CDC* dc, int32_t index, int y) {
    ChartPicProp& p = *m_prop;
    if (!dc || index < 0 || p.m_rcPane.IsRectEmpty()) return;
    // Without the callback the chart counts as current. Otherwise the crosshair shows only on the
    // current chart or in cursor mode.
    const bool current = m_pOverlay->m_isCurrentChart ? m_pOverlay->m_isCurrentChart() : true;
    if (!current && !m_pOverlay->m_bCursorMode) return;
    const int x = m_pOverlay->IndexToX(index);
    const int titleBottom = p.m_rcPane.top + p.m_nTitleHeight;
    CPen pen(PS_SOLID, 1, GetCommonVar()->Colors()[CommonColor::uniPic_CheckLine]);
    CPen* old = dc->SelectObject(&pen);
    const int rop = dc->SetROP2(R2_XORPEN);
    // The vertical line runs from just below the title band to just above the pane's bottom, and
    // only when x lies strictly inside the pane.
    if (x > p.m_rcPane.left && x < p.m_rcPane.right) XorLine(dc, x, titleBottom + 1, x, p.m_rcPane.bottom - 1);
    if (y > titleBottom && y < p.m_rcPane.bottom) {
        const CRect& panel = m_pOverlay->m_rcValuePanel;
        // The horizontal line ends at the floating value panel's left edge when the panel is
        // shown; otherwise it ends at the pane's right edge.
        const int right = panel.IsRectEmpty() ? p.m_rcPane.right - 1 : panel.left - 1;
        // Leave the crossing pixel to the vertical line so XOR does not blank it.
        if (x > p.m_rcPane.left - 29 && x < right) {
            XorLine(dc, p.m_rcPane.left - 29, y, x, y);
            XorLine(dc, x + 1, y, right, y);
        } else {
            XorLine(dc, p.m_rcPane.left - 29, y, right, y);
        }
    }
    dc->SetROP2(rop);
    dc->SelectObject(old);
}

// Builds the title's value texts for one bar. Every line with a positive style uses up a colour
// slot, even when it shows no value, so colours stay paired with lines. The first text has no
// leading comma. An arrow follows when a line wants one and its value differs from the previous
// bar's.
std::vector<TitleValue> TitleValues(const CKlineLight& ind, int32_t bar, int firstColour,
                                    int priceDecimals, bool allPrices) {
    const auto textOf = [priceDecimals, allPrices](const CIndicatorExp& e, int32_t i, std::string& text) {
        double v = 0;
        // Falls back to the line's own text unless price decimals are given, the line counts as a
        // price, and its value is numeric and finite.
        if (priceDecimals < 0 || !(allPrices || e.m_bPrices) || !e.IsValue() || !e.GetValue(i, v) ||
            !std::isfinite(v))
            return e.GetText(i, text) != 0;
        // Keeps at least priceDecimals decimals. With 3 given, a value the line would show with 2
        // decimals gets 3.
        text = CIndicatorExp::FormatValue(v, std::max(CIndicatorExp::TitleDecimals(v), priceDecimals));
        return true;
    };
    std::vector<TitleValue> out;
    bool firstLine = true;
    int n = firstColour;
    for (const CIndicatorExp& line : ind.m_aExps) {
        if (line.m_nStyle <= 0) continue;
        const COLORREF c = line.GetColor(n++, 1);
        if (!line.m_bComputed || line.m_nFirst > bar) continue;
        std::string value;
        if (!textOf(line, bar, value)) continue;
        std::string s = firstLine ? std::string() : ",";
        if (!line.m_strName.empty()) s += line.m_strName + "=";
        out.push_back({s + value, c, 0});
        firstLine = false;
        if (line.m_bArrow && bar > line.m_nFirst) {
            double now = 0, before = 0;
            if (line.GetValue(bar, now) && line.GetValue(bar - 1, before) && now != before)
                out.push_back({now > before ? "↑" : "↓", c, now > before ? 1 : -1});
        }
    }
    // Value texts of the tick-line draw functions: their first argument, without a name.
    for (const CIndicatorDrawFunc& f : ind.m_aDrawFuncs) {
        // Skips a draw function unless it is a tick line whose argument range lies inside
        // m_aDrawExps with m_nFirst before m_nEnd.
        if (f.m_nKind != CIndicatorDrawFunc::kTickLine || f.m_nFirst < 0 || f.m_nFirst >= f.m_nEnd ||
            f.m_nEnd > static_cast<int32_t>(ind.m_aDrawExps.size()))
            continue;
        const CIndicatorExp& arg = ind.m_aDrawExps[static_cast<size_t>(f.m_nFirst)];
        std::string value;
        if (!arg.m_bComputed || arg.m_nFirst > bar || !textOf(arg, bar, value)) continue;
        // These values take the colour slot after the last line, without moving n further.
        out.push_back({(firstLine ? std::string() : ",") + value, arg.GetColor(n, 1), 0});
        firstLine = false;
    }
    return out;
}

void ChartPic::DrawTitle(CDC* dc, int32_t index, bool erase) {
    // The floating value panel reads the bar the price pane's title shows.
    if (IsMainPane()) FeedValuePanel(*m_pOverlay, index);
    ChartPicProp& p = *m_prop;
    // Cleared first, so a hit test never finds the name box from an earlier paint.
    p.m_rcTitleName.SetRectEmpty();
    if (!dc || p.m_nTitleHeight <= 0) return;
    const IBarSource* bars = m_pOverlay->GetBars();
    if (!bars) return;
    const CommonColorTable& colors = GetCommonVar()->Colors();
    CRect band(p.m_rcPane.left + 1, p.m_rcPane.top + 1, p.m_rcPane.right - 1,
               p.m_rcPane.top + p.m_nTitleHeight);
    if (erase) dc->FillSolidRect(&band, colors[CommonColor::uniPic_BackGround]);
    CFont* oldFont = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::Font::ChartSmall));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    int x = band.left;
    // Panes other than the price pane keep 24 pixels free at the right.
    int right = IsMainPane() ? band.right : band.right - 24;
    const int16_t type = bars->GetDataType();
    PicDataLayer* layer = m_pOverlay->GetDataLayer();
    // Draws s from the current x, clipped at right, then moves x past it. Once x reaches right,
    // later texts are dropped.
    auto text = [&](const std::string& s, COLORREF c) {
        if (x >= right) return;
        CRect rc(x, band.top, right, band.bottom);
        dc->SetTextColor(c);
        dc->DrawText(s, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        x += TextWidth(dc, s);
    };
    if (IsMainPane() && m_pOverlay->m_reserveNameRoom && layer) {
        const int room = m_pOverlay->m_reserveNameRoom();
        if (room > 0) x += room;
    }
    int colorIndex = 39;
    // Without an indicator, the intraday price pane shows three fixed labels first, so the line
    // colours move on to slot 41.
    if (IsMainPane() && IsIntradayType(type) && layer && !p.m_pIndicator) {
        text("分时走势 ", Palette(39));
        text("均线 ", Palette(40));
        text("成交量 ", Palette(39));
        colorIndex = 41;
    }
    std::string name;
    const bool usable = p.m_pIndicator && p.m_bIndicatorUsable;
    // The title shows the missing-indicator text when the indicator name is set but none is loaded
    // (not on intraday charts). It shows the indicator's name when usable, and the cannot-use
    // message only on the price pane.
    if (!p.m_pIndicator && !IsIntradayType(type) && !p.m_strIndicatorName.empty())
        name = " 无(" + p.m_strIndicatorName + ")指标!";
    else if (usable)
        name = " " + p.m_pIndicator->m_strName;
    else if (p.m_pIndicator && IsMainPane())
        name = p.m_strIndicatorName + "指标不能用于当前分析周期";
    if (!name.empty()) {
        const bool selected = m_pOverlay->m_nSelectedPane == p.m_nIndex && p.m_nIndex >= 0;
        const COLORREF c = colors[selected ? CommonColor::uniMenuBar_Active : CommonColor::uniMenuBar_Text];
        const int w = TextWidth(dc, name);
        CRect box(x, band.top, std::min(right, x + w + 10), band.bottom);
        if (selected) {
            CBrush frame(c);
            dc->FrameRect(&box, &frame);
        }
        text(name, c);
        // The text call has already moved x past the name. Example: x 100 and w 40 put the name at
        // 100-140, the triangle at 142-150 and the box at 100-150, and the next text starts at
        // 154.
        CRect mark(x + 2, band.top, x + 10, band.bottom);
        if (mark.right < right) DrawTriangleLines(dc, c, 1, 4, mark);
        p.m_rcTitleName = box;
        x = box.left + w + 14;
    }
    if (usable) {
        CKlineLight& ind = *p.m_pIndicator;
        const bool vol = ind.m_strName == "VOL" || ind.m_strName == "AMOUNT";
        // Matches "MA" alone or "MA1" to "MA9". Those names, like VOL and AMOUNT, take one colour
        // slot per parameter.
        const bool ma = ind.m_strName.rfind("MA", 0) == 0 &&
                        (ind.m_strName.size() == 2 ||
                         (ind.m_strName.size() == 3 && ind.m_strName[2] >= '1' && ind.m_strName[2] <= '9'));
        if (!ind.m_aParams.empty()) {
            text("(", colors[CommonColor::uniPic_Text]);
            int n = vol ? 40 : ma ? colorIndex : 39;
            bool firstShown = true;
            const int lines = static_cast<int>(ind.m_aExps.size());
            for (int k = 0; k < static_cast<int>(ind.m_aParams.size()); ++k) {
                const double v = ind.GetParamValue(k);
                if (v > 0) {
                    COLORREF c = Palette(n);
                    // VOL's parameter k takes the colour of line k+1, capped at the last line. The
                    // first line therefore keeps its own colour.
                    const int line = vol ? std::min(k + 1, lines - 1) : k;
                    if (k < lines && line >= 0) c = ind.m_aExps[static_cast<size_t>(line)].GetColor(n, 1);
                    if (!firstShown) text(",", colors[CommonColor::uniPic_Text]);
                    text(FormatCompactNumber(v), c);
                    firstShown = false;
                }
                // Parameters of zero or below are hidden but still use a slot, so later parameters
                // keep their line colours.
                if (vol || ma) ++n;
            }
            text(")  ", colors[CommonColor::uniPic_Text]);
        }
    }
    // Flag texts of the bar, then the line values.
    const int32_t bar = index >= 0 ? index : bars->GetLast() - 1;
    // Each flag text of the bar is followed by a 4-pixel space.
    for (const CFlagText& f : p.m_texts.titleFlags)
        if (f.bar == bar)
            for (const CPosText& t : f.items) {
                text(t.text, static_cast<COLORREF>(t.color));
                x += 4;
            }
    // Values are shown only for a bar inside the data.
    if (usable && bar >= bars->GetFirst() && bar < bars->GetLast()) {
        const int firstColour = IsMainPane() && IsIntradayType(type) ? 41 : 39;
        // Prices of a security quoted to the tenth of a fen keep their third decimal, on any
        // pane; the price pane's lines are all read against its prices.
        const int decimals = p.SecurityPrices().Digits().shown;
        // On the price pane every line is formatted as a price, not only the lines marked as
        // prices.
        for (const TitleValue& v : TitleValues(*p.m_pIndicator, bar, firstColour, decimals, p.m_bPricePane != 0)) {
            if (v.arrow == 0) {
                text(v.text, v.color);
                continue;
            }
            // Arrows are drawn in the large font and the rise or fall colour, and then the
            // previous font is selected again.
            CFont* f = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::Font::ChartLarge));
            text(v.text, colors[v.arrow > 0 ? CommonColor::uniPic_Rise : CommonColor::uniPic_Fall]);
            dc->SelectObject(f);
        }
    }
    dc->SetBkMode(oldMode);
    if (oldFont) dc->SelectObject(oldFont);
}

}  // namespace chart
