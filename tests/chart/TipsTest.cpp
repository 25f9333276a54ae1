// Hover labels, the floating value panel, the tip popups and the intraday popup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ChartTestSupport.h"
#include "chart/DlgCurPic.h"
#include "chart/DlgValueBar.h"
#include "chart/PicTipOverlay.h"
#include "chart/PriceMarkSource.h"
#include "chart/TipPopups.h"
#include "common/TestPlatform.h"
#include "foundation/Format.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "platform/App.h"
#include "platform/Services.h"
#include "ui/CommonVar.h"

using namespace chart;
using namespace chart_test;

namespace {

std::string ShotPath(const char* name) {
    const char* dir = std::getenv("TARROW_SHOT_DIR");
    return std::string(dir ? dir : ::testing::TempDir()) + "/" + name;
}

MarkTipRow Row(int32_t time, double price, int32_t quantity) {
    MarkTipRow r;
    r.date = 20240103;
    r.time = time;
    r.price = price;
    r.operation = "多开";
    r.operationColor = RGB(255, 77, 77);
    r.quantity = quantity;
    return r;
}

TEST(HoverTipText, TimeLabelsByDataType) {
    const struct {
        int16_t type;
        int64_t key;
        const char* text;
    } cases[] = {
        {4, 20131205, "2013/12/05,四"},    // a Thursday
        {4, 20240107, "2024/01/07,日"},    // Sunday
        {4, 20240302, "2024/03/02,六"},
        {4, 20240229, "2024/02/29,四"},    // leap day
        {4, 20230229, "2023/02/29"},       // not a date: no weekday to show
        {4, 20231301, "2023/13/01"},
        {3, 201312051030, "12/05/10:30"},  // yyyymmddhhmm, as the data keeps minute bars
        {3, 1312051030, "12/05/10:30"},    // yymmddhhmm
        {2, 930, "09:30"},
        {2, 1312051500, "15:00"},
        {5, 1312051030, "05/10:30"},
        {13, 93005, "09:30:05"},
        {13, 150000, "15:00:00"},
        {7, 20131205, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatTipTime(c.type, c.key), c.text) << c.type << " " << c.key;
    EXPECT_EQ(TextColumns("2013/12/05,四"), 13);
    EXPECT_EQ(TextColumns("09:30"), 5);
}

// What a window shows on screen once its pending paints are done, row by row.
std::vector<COLORREF> ShownPixels(CWnd* wnd) {
    platform::ProcessPendingEvents();
    CBitmap bmp;
    EXPECT_TRUE(platform::CaptureShownWindow(wnd, bmp));
    std::vector<COLORREF> v;
    const CSize size = bmp.GetSize();
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) v.push_back(bmp.GetPixel(x, y) & 0xFFFFFF);
    return v;
}

// The whole dialog painted afresh, off the screen; plain: through the toolkit alone (the
// drawing shortcuts off: no text written from kept masks or characters).
std::vector<COLORREF> WholePaint(CDlgTemplate* wnd, bool plain = false) {
    CRect rc;
    wnd->GetClientRect(&rc);
    Snapshot shot(rc.Width(), rc.Height());
    if (plain) platform::SetDrawingShortcuts(false);
    wnd->PaintAll(&shot.dc);
    platform::SetDrawingShortcuts(true);
    return shot.Pixels();
}

// A day bar up 2 % on a previous close of 10, with every field the value panel shows.
CFloatDayItem SampleDay() {
    CFloatDayItem bar{};
    bar.m_nTime = 20131205;
    bar.m_fOpen = 10.0f;
    bar.m_fHigh = 10.5f;
    bar.m_fLow = 9.8f;
    bar.m_fClose = 10.2f;
    bar.m_fVolume = 123456.0f;
    bar.m_fAmount = 1.5e8f;
    return bar;
}

// A hover label's picture as drawing it in place makes it: the fill, the frame and the
// centred text, in the colours and font of the moment.
std::vector<COLORREF> LabelDrawnInPlace(const std::string& text, CSize size) {
    CommonVar* var = GetCommonVar();
    const CommonColorTable& colors = var->Colors();
    Snapshot ref(size.cx, size.cy);
    CRect rc(0, 0, size.cx, size.cy);
    ref.dc.FillSolidRect(&rc, colors[CommonColor::uniHigh_BackGround]);
    CBrush border(colors[CommonColor::uniWnd_Border]);
    ref.dc.FrameRect(&rc, &border);
    ref.dc.SelectObject(var->GetFont(CommonVar::Font::Chart));
    ref.dc.SetTextColor(colors[CommonColor::uniText]);
    ref.dc.SetBkMode(TRANSPARENT);
    ref.dc.DrawText(text, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return ref.Pixels();
}

class TipsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureChartEnvironment();
        host.Create(900, 600);
        ASSERT_TRUE(wnd.Create(&host));
        host.ShowWindow(SW_SHOW);
        wnd.Layer().FillBars(DayBars(300));
        wnd.OnDataChanged();
        wnd.MoveWindow(0, 0, 800, 500);
        platform::ProcessPendingEvents();
        wnd.Chart().Layout();
        wnd.Chart().RecalcPanes();
        tip = wnd.TipOverlay();
        ASSERT_TRUE(tip);
    }
    void TearDown() override {
        SetPriceMarkSourceFactory(nullptr);
        if (CDlgValueBar* panel = GetValueBar(false)) {
            panel->ShowWindow(SW_HIDE);
            panel->SetOwnerChart(nullptr);
            // the panel outlives the test; the security it showed is the test chart's own
            panel->m_pSecurity = nullptr;
        }
        wnd.DestroyWindow();
        host.DestroyWindow();
    }
    // A point in the price pane's plot over bar.
    CPoint OverBar(int32_t bar) {
        const ChartPicProp& main = wnd.Chart().m_aPanes[0]->Prop();
        return CPoint(wnd.Chart().IndexToX(bar), main.m_rcPlot.CenterPoint().y);
    }
    HostWnd host;
    TestChartWnd wnd;
    std::shared_ptr<PicTipOverlay> tip;
};

// The labels are shown over the chart, never drawn into its picture: the window shows them
// on the axes, and once they go it shows the chart's picture again, which stayed as it was
// all along - also when the chart is painted anew under them.
TEST_F(TipsTest, LabelsSitOnTheAxesOverAChartPictureTheyLeaveAlone) {
    ChartOverlay& c = wnd.Chart();
    wnd.Repaint(true);
    platform::ProcessPendingEvents();
    const auto shown = [&] {
        platform::ProcessPendingEvents();
        CBitmap bmp;
        EXPECT_TRUE(platform::CaptureShownWindow(&wnd, bmp));
        std::vector<COLORREF> v;
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 800; ++x) v.push_back(bmp.GetPixel(x, y) & 0xFFFFFF);
        return v;
    };
    const auto picture = [&] {  // what the window's DCs hold
        Snapshot copy(800, 500);
        CClientDC dc(&wnd);
        copy.dc.BitBlt(0, 0, 800, 500, &dc, 0, 0, SRCCOPY);
        return copy.Pixels();
    };
    const std::vector<COLORREF> before = shown(), beforePicture = picture();
    ASSERT_EQ(before, beforePicture);

    const int32_t bar = c.GetStartIndex() + 20;
    const CPoint pt = OverBar(bar);
    tip->UpdateTip(true, pt);
    const std::vector<COLORREF> labelled = shown();
    EXPECT_NE(labelled, before);
    EXPECT_EQ(picture(), beforePicture);
    // The time label: the bar's date with its weekday, centred on x across the time band.
    CFloatDayItem b;
    ASSERT_TRUE(LayerBar(wnd.Layer(), bar, b));
    EXPECT_EQ(tip->m_timeLayer.GetText(), FormatTipTime(4, b.m_nTime));
    const CRect t = tip->m_timeLayer.GetShownRect();
    EXPECT_EQ(t.top, c.m_rcTimeBand.top);
    EXPECT_EQ(t.bottom, c.m_rcTimeBand.bottom);
    EXPECT_LE(std::abs(t.CenterPoint().x - pt.x), 1);
    EXPECT_EQ(t.Width(), (TextColumns(tip->m_timeLayer.GetText()) + 2) * GetCommonVar()->m_nChartCharWidth);
    // The value label: the row's value in the left axis column, centred on y.
    const CRect v = tip->m_valueLayer.GetShownRect();
    EXPECT_EQ(tip->m_valueLayer.GetText(), c.m_aPanes[0]->Prop().FormatValueAt(pt.y));
    EXPECT_EQ(v.left, c.m_rcChart.left);
    EXPECT_EQ(v.right, c.m_rcPlot.left);
    EXPECT_LE(std::abs(v.CenterPoint().y - pt.y), 1);
    const COLORREF labelBack = GetCommonVar()->Colors()[CommonColor::uniHigh_BackGround];
    auto count = [&](const std::vector<COLORREF>& px, const CRect& r) {
        int n = 0;
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
            for (int x = r.left + 1; x < r.right - 1; ++x) n += px[size_t(y) * 800 + size_t(x)] == labelBack;
        return n;
    };
    EXPECT_GT(count(labelled, t), 10);
    EXPECT_GT(count(labelled, v), 10);
    // Nothing but the two labels differs from the chart.
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 800; ++x)
            if (!t.PtInRect(CPoint(x, y)) && !v.PtInRect(CPoint(x, y))) {
                ASSERT_EQ(labelled[size_t(y) * 800 + size_t(x)], before[size_t(y) * 800 + size_t(x)]) << x << "," << y;
            }

    // Moving on and away: where a label was shows the chart again.
    tip->UpdateTip(true, OverBar(bar + 7));
    tip->UpdateTip(true, OverBar(bar + 8) + CPoint(0, 30));
    tip->UpdateTip(true, CPoint(c.m_rcChart.right + 5, pt.y));  // off the chart
    EXPECT_FALSE(tip->m_timeLayer.IsShown());
    EXPECT_FALSE(tip->m_valueLayer.IsShown());
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(picture(), beforePicture);

    // A repaint under the labels: they stay on top, and leaving shows the new picture.
    tip->UpdateTip(true, pt);
    wnd.Repaint(true);
    EXPECT_EQ(shown(), labelled);
    tip->UpdateTip(false, pt);
    EXPECT_EQ(shown(), before);
}

// A label is composed off the window and copied on in one piece, and copied again while
// its text and look stay: what the screen shows is the label drawn in place - the fill, the
// frame and the centred text - at every step, also when the colours change under a text
// that did not.
TEST_F(TipsTest, ComposedLabelsShowWhatDrawingThemInPlaceShows) {
    CommonVar* var = GetCommonVar();
    CommonColorTable& colors = var->Colors();
    const COLORREF savedBack = colors[CommonColor::uniHigh_BackGround];
    wnd.Repaint(true);
    platform::ProcessPendingEvents();
    const auto inPlace = [](const ChartSnapshotLayer& layer) {
        return LabelDrawnInPlace(layer.GetText(), layer.GetShownRect().Size());
    };
    const auto shown = [&](const ChartSnapshotLayer& layer) {
        platform::ProcessPendingEvents();
        CBitmap bmp;
        EXPECT_TRUE(platform::CaptureShownWindow(&wnd, bmp));
        const CRect rc = layer.GetShownRect();
        std::vector<COLORREF> v;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) v.push_back(bmp.GetPixel(x, y) & 0xFFFFFF);
        return v;
    };
    const auto check = [&](CPoint pt) {
        wnd.OnElementMouseMove(0, pt.x, pt.y);
        for (const ChartSnapshotLayer* layer : {&tip->m_timeLayer, &tip->m_valueLayer}) {
            SCOPED_TRACE(layer->GetText());
            ASSERT_TRUE(layer->IsShown());
            EXPECT_EQ(shown(*layer), inPlace(*layer));
        }
    };
    const int32_t bar = wnd.Chart().GetStartIndex() + 30;
    check(OverBar(bar));
    const std::string time = tip->m_timeLayer.GetText();
    check(OverBar(bar) + CPoint(0, 25));  // the same time label, again
    EXPECT_EQ(tip->m_timeLayer.GetText(), time);
    check(OverBar(bar + 5) + CPoint(0, -40));
    colors[CommonColor::uniHigh_BackGround] = RGB(20, 90, 160);
    check(OverBar(bar + 5) + CPoint(0, -40) + CPoint(0, 1));
    EXPECT_EQ(tip->m_timeLayer.GetText(), FormatTipTime(4, wnd.Layer().GetTime(bar + 5)));
    // new texts in labels of the same size keep their frames; a new border colour is drawn
    check(OverBar(bar + 9) + CPoint(0, -20));
    const COLORREF savedBorder = colors[CommonColor::uniWnd_Border];
    colors[CommonColor::uniWnd_Border] = RGB(230, 40, 200);
    check(OverBar(bar + 12) + CPoint(0, -10));
    colors[CommonColor::uniWnd_Border] = savedBorder;
    check(OverBar(bar + 14));
    colors[CommonColor::uniHigh_BackGround] = savedBack;
    // Labels shown again, after more others than are kept took the places of the kept
    // pictures, and in another font: each is what drawing it shows.
    wnd.AddDefaultPanes();
    wnd.OnDataChanged();
    ChartOverlay& c = wnd.Chart();
    c.CalcIndicators(0, wnd.Layer().GetEnd());
    c.Layout();
    c.RecalcPanes();
    wnd.Repaint(true);
    platform::ProcessPendingEvents();
    check(OverBar(bar + 20));
    std::set<std::string> texts;
    for (int k = 0; k < 1500; ++k) {
        const int y = c.m_rcChart.top + 2 + (k * 37) % std::max(1, c.m_rcChart.Height() - 4);
        wnd.OnElementMouseMove(0, OverBar(c.GetStartIndex() + k % 200).x, y);
        texts.insert(tip->m_valueLayer.GetText());
    }
    ASSERT_GT(texts.size(), size_t(384)) << "value labels of many texts";
    check(OverBar(bar + 20));
    check(OverBar(bar + 21));
    check(OverBar(bar + 20));
    CFont* font = var->GetFont(CommonVar::Font::Chart);
    ASSERT_TRUE(font);
    const LOGFONT before = font->m_lf;
    LOGFONT other = before;
    other.lfHeight = before.lfHeight < 0 ? before.lfHeight + 2 : before.lfHeight - 2;
    font->DeleteObject();
    ASSERT_TRUE(font->CreateFontIndirect(&other));
    check(OverBar(bar + 21));
    check(OverBar(bar + 20));
    font->DeleteObject();
    ASSERT_TRUE(font->CreateFontIndirect(&before));
    check(OverBar(bar + 21));
    tip->HideLabels();
}

// A label layer keeps its pictures by text and size: the same text at another size is
// another picture, and after more labels than are kept took the places of the first ones
// (their entries taken out of the index and the others moved up behind them), every label
// shown, new or found again, is its text drawn in place at its size, and shows where asked.
TEST_F(TipsTest, KeptLabelPicturesAreFoundByTextAndSize) {
    ChartSnapshotLayer layer(&wnd, 7);
    const auto show = [&](const std::string& text, CSize size, CPoint at) {
        SCOPED_TRACE(text + " " + std::to_string(size.cx) + "x" + std::to_string(size.cy));
        layer.SetText(text);
        layer.Update(CRect(at, size));
        ASSERT_TRUE(layer.IsShown());
        EXPECT_EQ(layer.GetShownRect(), CRect(at, size));
        CDC* picture = layer.Picture();
        ASSERT_TRUE(picture);
        std::vector<COLORREF> v;
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) v.push_back(picture->GetPixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(v, LabelDrawnInPlace(text, size));
    };
    // the same text at three sizes and back, another text between them
    show("12.34", CSize(40, 18), CPoint(10, 10));
    show("12.34", CSize(56, 18), CPoint(12, 10));
    show("98.76", CSize(40, 18), CPoint(14, 10));
    show("12.34", CSize(40, 22), CPoint(16, 10));
    show("12.34", CSize(40, 18), CPoint(18, 10));
    show("12.34", CSize(56, 18), CPoint(20, 10));
    // more than are kept, at two sizes, then some of the first and the last again
    constexpr size_t kMany = 384;  // labels in between
    const size_t many = kMany + 150;
    const auto text = [](size_t k) { return std::to_string(1000 + k * 7) + ".5"; };
    const auto size = [](size_t k) { return CSize(k % 3 ? 50 : 60, 18); };
    for (size_t k = 0; k < many; ++k) {
        layer.SetText(text(k));
        layer.Update(CRect(CPoint(30, 40), size(k)));
    }
    for (size_t k : {size_t(0), size_t(1), size_t(2), many - 1, many - 2, many - kMany + 3,
                     size_t(200), many - 1})
        show(text(k), size(k), CPoint(30 + int(k % 5), 40));
    layer.Update(CRect());
    EXPECT_FALSE(layer.IsShown());
}

// The window's own events: the crosshair is XORed across the value label's rows by the
// mouse and the keys; once the labels go, the window holds exactly what a fresh paint
// with the crosshair where it ended would hold.
TEST_F(TipsTest, CrosshairMovesUnderTheLabelsLeaveNoTrace) {
    ChartOverlay& c = wnd.Chart();
    wnd.Repaint(true);
    ASSERT_EQ(wnd.OnElementKeyDown(0x25, 1, 0), 1);  // Left: cursor mode on the last bar
    const int32_t bar = c.GetStartIndex() + 40;
    wnd.OnElementMouseMove(0, OverBar(bar).x, OverBar(bar).y);
    ASSERT_TRUE(tip->m_valueLayer.IsShown());
    ASSERT_TRUE(tip->m_timeLayer.IsShown());
    wnd.OnElementMouseMove(0, OverBar(bar + 3).x, OverBar(bar + 3).y + 9);
    for (int k = 0; k < 3; ++k) wnd.OnElementKeyDown(0x25, 1, 0);
    wnd.OnElementKeyDown(0x27, 1, 0);
    platform::ProcessPendingEvents();
    EXPECT_TRUE(tip->m_valueLayer.IsShown());
    tip->HideLabels();
    CBitmap moved;
    ASSERT_TRUE(platform::CaptureWindow(&wnd, moved));
    wnd.Repaint(true);
    CBitmap fresh;
    ASSERT_TRUE(platform::CaptureWindow(&wnd, fresh));
    const CSize size = moved.GetSize();
    ASSERT_EQ(size, fresh.GetSize());
    int differing = 0;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            differing += (moved.GetPixel(x, y) & 0xFFFFFF) != (fresh.GetPixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    if (CDlgValueBar* panel = GetValueBar(false)) panel->HidePanel(0);
}

// Escape in crosshair mode takes the crosshair and both labels away at once: the window
// then holds the picture of a fresh paint without a cursor.
TEST_F(TipsTest, EscapeLeavesNoCrosshairAndNoLabels) {
    ChartOverlay& c = wnd.Chart();
    wnd.Repaint(true);
    CBitmap before;
    ASSERT_TRUE(platform::CaptureWindow(&wnd, before));
    ASSERT_EQ(wnd.OnElementKeyDown(0x25, 1, 0), 1);  // Left: cursor mode on the last bar
    const int32_t bar = c.GetStartIndex() + 40;
    wnd.OnElementMouseMove(0, OverBar(bar).x, OverBar(bar).y);
    platform::ProcessPendingEvents();
    ASSERT_TRUE(tip->m_valueLayer.IsShown());
    ASSERT_GE(c.GetCursorIndex(), 0);
    auto differing = [&](const CBitmap& a) {
        CBitmap now;
        EXPECT_TRUE(platform::CaptureWindow(&wnd, now));
        const CSize size = now.GetSize();
        int n = 0;
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x) n += (now.GetPixel(x, y) & 0xFFFFFF) != (a.GetPixel(x, y) & 0xFFFFFF);
        return n;
    };
    ASSERT_GT(differing(before), 100);  // the crosshair and its labels are drawn
    EXPECT_EQ(wnd.OnElementKeyDown(0x1B, 1, 0), 1);
    EXPECT_EQ(c.m_bCursorMode, 0);
    EXPECT_LT(c.GetCursorIndex(), 0);
    EXPECT_FALSE(tip->m_valueLayer.IsShown());
    EXPECT_FALSE(tip->m_timeLayer.IsShown());
    EXPECT_EQ(differing(before), 0);
    if (CDlgValueBar* panel = GetValueBar(false)) panel->HidePanel(0);
}

// A new period or ex-rights mode rescales the chart under a resting pointer: the hover
// labels of the old picture (a price and a date no longer where they stand) come off, as
// for a new security.
TEST_F(TipsTest, ANewPeriodOrRightsModeTakesTheHoverLabelsOff) {
    ChartOverlay& c = wnd.Chart();
    for (const char* change : {"period", "rights mode"}) {
        SCOPED_TRACE(change);
        wnd.Repaint(true);
        tip->UpdateTip(true, OverBar(c.GetStartIndex() + 30));
        ASSERT_TRUE(tip->m_valueLayer.IsShown());
        ASSERT_TRUE(tip->m_timeLayer.IsShown());
        if (std::string(change) == "period")
            wnd.SetPeriod(PicDataLayer::kDay, 2);
        else
            wnd.SetRightsMode(wnd.Layer().GetAdjustMode() == 1 ? 2 : 1);
        wnd.Repaint(true);
        platform::ProcessPendingEvents();
        EXPECT_FALSE(tip->m_valueLayer.IsShown());
        EXPECT_FALSE(tip->m_timeLayer.IsShown());
        wnd.Layer().FillBars(DayBars(300));
        c.Layout();
        c.RecalcPanes();
    }
}

// New data under the cursor bar repaints the chart, and the value panel, fed from the
// paint, moves the labels in the middle of it: still nothing of an old picture comes back.
TEST_F(TipsTest, ARepaintThatMovesTheLabelsLeavesNoGhost) {
    ChartOverlay& c = wnd.Chart();
    wnd.Repaint(true);
    ASSERT_EQ(wnd.OnElementKeyDown(0x25, 1, 0), 1);
    const int32_t bar = c.GetStartIndex() + 50;
    wnd.OnElementMouseMove(0, OverBar(bar).x, OverBar(bar).y);
    ASSERT_TRUE(tip->m_valueLayer.IsShown());
    std::vector<CFloatDayItem> bars = DayBars(300);
    bars[size_t(bar)].m_fClose += 0.37;
    bars[size_t(bar)].m_fHigh += 4.0;  // a new top: the value axis changes under the label
    wnd.Layer().FillBars(bars);
    wnd.Repaint(true);
    platform::ProcessPendingEvents();
    EXPECT_TRUE(tip->m_valueLayer.IsShown());
    tip->HideLabels();
    CBitmap after;
    ASSERT_TRUE(platform::CaptureWindow(&wnd, after));
    wnd.Repaint(true);
    CBitmap fresh;
    ASSERT_TRUE(platform::CaptureWindow(&wnd, fresh));
    int differing = 0;
    const CSize size = after.GetSize();
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            differing += (after.GetPixel(x, y) & 0xFFFFFF) != (fresh.GetPixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    if (CDlgValueBar* panel = GetValueBar(false)) panel->HidePanel(0);
}

TEST_F(TipsTest, CursorModeShowsTheCloseAndTheLabelDodgesTheValuePanel) {
    ChartOverlay& c = wnd.Chart();
    Snapshot shot(800, 500);
    wnd.DrawClient(&shot.dc);
    const int32_t bar = c.GetStartIndex() + 30;
    c.m_bCursorMode = 1;
    c.MoveCursor(bar, OverBar(bar).y, &shot.dc);
    tip->UpdateTip(true, OverBar(bar), &shot.dc);
    char close[32];
    std::snprintf(close, sizeof close, "%.2f", wnd.Layer().GetClose(bar));
    EXPECT_EQ(tip->m_valueLayer.GetText(), close);
    tip->HideLabels();

    // The value panel over the left axis column pushes the label to the right edge.
    CDlgValueBar* panel = GetValueBar(true);
    ASSERT_TRUE(panel);
    CRect column(c.m_rcChart.left, c.m_rcPlot.top, c.m_rcPlot.left, c.m_rcPlot.bottom);
    wnd.ClientToScreen(&column);
    CDlgValueBar::SetPosition(CPoint(column.left, column.top));
    panel->ShowPanel();
    platform::ProcessPendingEvents();
    tip->UpdateTip(true, OverBar(bar), &shot.dc);
    const CRect v = tip->m_valueLayer.GetShownRect();
    EXPECT_EQ(v.right, c.m_rcChart.right);
    EXPECT_EQ(v.Width(), c.m_rcPlot.left - c.m_rcChart.left);
    EXPECT_EQ(c.m_rcValuePanel, v);
    panel->ShowWindow(SW_HIDE);
    tip->UpdateTip(true, OverBar(bar), &shot.dc);
    EXPECT_EQ(tip->m_valueLayer.GetShownRect().left, c.m_rcChart.left);
    EXPECT_TRUE(c.m_rcValuePanel.IsRectEmpty());
}

// Zoomed out so far that several bars share a pixel column, the cursor's labels still name
// the cursor's bar, as its panel does, not whichever bar the column maps back to.
TEST_F(TipsTest, CursorLabelsNameTheCursorBarWhenBarsShareAColumn) {
    wnd.Layer().FillBars(DayBars(3000));
    wnd.OnDataChanged();
    ChartOverlay& c = wnd.Chart();
    c.SetVisibleCount(3000);
    c.Layout();
    c.RecalcPanes();
    platform::ProcessPendingEvents();
    ASSERT_LT(c.IndexToX(c.GetStartIndex() + 100) - c.IndexToX(c.GetStartIndex()), 50)
        << "several bars to a pixel";
    c.m_bCursorMode = 1;
    int differ = 0;  // bars whose column maps back to another bar
    for (int32_t bar = c.GetStartIndex() + 1; bar < c.GetStartIndex() + 40; ++bar) {
        SCOPED_TRACE(bar);
        c.MoveCursor(bar, OverBar(bar).y, nullptr);
        tip->OnCursorMoved();
        differ += c.XToIndex(c.IndexToX(bar)) != bar;
        EXPECT_EQ(tip->m_timeLayer.GetText(), FormatTipTime(wnd.Layer().GetDataType(), int64_t(wnd.Layer().GetTime(bar))));
        char close[32];
        std::snprintf(close, sizeof close, "%.2f", wnd.Layer().GetClose(bar));
        EXPECT_EQ(tip->m_valueLayer.GetText(), close);
    }
    EXPECT_GT(differ, 10);
}

TEST_F(TipsTest, PaneTipLinesAreTheFlagTextsNearThePoint) {
    ChartOverlay& c = wnd.Chart();
    const int32_t bar = c.GetStartIndex() + 10;
    const CPoint pt = OverBar(bar);
    ChartPicProp& p = c.m_aPanes[0]->Prop();
    p.m_texts.hoverTips.clear();
    AddFlagText(p.m_texts.hoverTips, bar, CPosText{0, pt.x, pt.y + 5, "放量突破"});
    AddFlagText(p.m_texts.hoverTips, bar, CPosText{0, pt.x, pt.y + 40, "too far"});
    CTipArray lines;
    EXPECT_EQ(GetPaneTipText(c, 0, lines, pt), 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "提示文字");
    EXPECT_EQ(lines[1].text, "放量突破");
    EXPECT_EQ(lines[1].value, -1);
    lines.clear();
    EXPECT_EQ(GetPaneTipText(c, 0, lines, OverBar(bar + 1)), 0);  // another bar
    EXPECT_TRUE(lines.empty());
}

// ---- marks of other modules ----

// A stand-in for a module's marks: a magenta square over bar `bar`, its tip line, and one
// table row for that line.
class SquareMarks : public PriceMarkSource {
public:
    explicit SquareMarks(int32_t b) : bar(b) {}
    CRect Square(const PaneMapping& map) const {
        const int x = map.indexToX(bar);
        return CRect(x - 4, map.rect.top + 20, x + 4, map.rect.top + 28);
    }
    void Draw(CDC& dc, const IBarSource&, const PaneMapping& map, const TimeToX&) override {
        ++draws;
        drawnIn = map.rect;
        const CRect square = Square(map);
        dc.FillSolidRect(&square, RGB(255, 0, 255));
    }
    std::string TipLineAt(const IBarSource&, const PaneMapping& map, const TimeToX&, CPoint pt) const override {
        return Square(map).PtInRect(pt) ? "square" : "";
    }
    bool TipRows(const std::string& line, std::vector<MarkTipRow>& rows) const override {
        rows.clear();
        if (line != "square") return false;
        rows.push_back(Row(1030, 9.5, 300));
        return true;
    }
    int32_t bar;
    int draws = 0;
    CRect drawnIn;
};

TEST_F(TipsTest, AnInstalledMarkSourceDrawsInThePricePaneAndAnswersItsTips) {
    ChartOverlay& c = wnd.Chart();
    const int32_t bar = c.GetStartIndex() + 12;
    std::shared_ptr<SquareMarks> marks;
    SetPriceMarkSourceFactory([&](PicDataLayer* layer) -> std::shared_ptr<PriceMarkSource> {
        if (layer != wnd.m_pDataLayer.get()) return nullptr;
        marks = std::make_shared<SquareMarks>(bar);
        return marks;
    });
    c.SetDataLayer(wnd.m_pDataLayer.get());
    ASSERT_TRUE(marks);
    EXPECT_EQ(c.GetPriceMarks(), marks.get());

    Snapshot shot(800, 500);
    wnd.DrawClient(&shot.dc);
    const ChartPicProp& main = c.m_aPanes[0]->Prop();
    EXPECT_EQ(marks->draws, 1) << "the price pane only";
    EXPECT_EQ(marks->drawnIn, main.m_rcPlot);
    const CRect square(c.IndexToX(bar) - 4, main.m_rcPlot.top + 20, c.IndexToX(bar) + 4, main.m_rcPlot.top + 28);
    EXPECT_EQ(shot.Count(square, RGB(255, 0, 255)), square.Width() * square.Height());

    // Its tip line, from either way the chart asks, in the price pane alone.
    CTipArray lines;
    EXPECT_EQ(GetPaneTipText(c, 0, lines, square.CenterPoint()), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "square");
    lines.clear();
    EXPECT_EQ(GetPaneTipText(c, 0, lines, CPoint(square.right + 10, square.top)), 0);
    EXPECT_EQ(GetPaneTipText(c, 1, lines, square.CenterPoint()), 0);
    std::vector<std::string> plain;
    EXPECT_EQ(main.GetTipText(plain, square.CenterPoint()), 1);
    EXPECT_EQ(plain, std::vector<std::string>{"square"});

    // The main window's tip turns the source's line into its table, and only that line.
    CTipMulti* multi = GetTipMulti(true);
    ASSERT_TRUE(multi);
    multi->m_pending.clear();
    multi->m_pending.AddTipLine("square");
    multi->ShowTip(&wnd, true, false);
    EXPECT_TRUE(multi->m_bTable);
    ASSERT_EQ(multi->m_rows.size(), 1u);
    EXPECT_EQ(multi->m_rows[0].quantity, 300);
    multi->PlaceAt(CPoint(200, 200), CSize(1920, 1080));
    EXPECT_TRUE(multi->IsTradeTable());
    multi->m_pending.clear();
    multi->m_pending.AddTipLine("circle");
    multi->ShowTip(&wnd, true, false);
    EXPECT_FALSE(multi->m_bTable);
    multi->PlaceAt(CPoint(200, 200), CSize(1920, 1080));
    EXPECT_FALSE(multi->IsTradeTable());
    multi->HideUnlessHovered(CPoint(-100, -100));

    // Without a factory no layer has marks.
    SetPriceMarkSourceFactory(nullptr);
    c.SetDataLayer(wnd.m_pDataLayer.get());
    EXPECT_EQ(c.GetPriceMarks(), nullptr);
}

// ---- the value panel ----

TEST(ValuePanel, HeightsAndPlacement) {
    const struct {
        int16_t type;
        int height;
    } heights[] = {{2, 248}, {5, 253}, {13, 153}, {3, 373}, {4, 373}};
    for (auto [type, h] : heights) EXPECT_EQ(CDlgValueBar::PanelHeight(type), h) << type;
    const struct {
        int left, top;
        CPoint placed;
    } positions[] = {
        {200, 100, {200, 100}},   {200, -60, {200, 253}},  {200, -50, {200, -50}}, {200, 1081, {200, 253}},
        {200, 1080, {200, 1080}}, {-1, 100, {1000, 100}}, {1871, 100, {1000, 100}}, {1870, 100, {1870, 100}},
    };
    for (const auto& p : positions)
        EXPECT_EQ(CDlgValueBar::ClampPosition(p.left, p.top, 1920, 1080), p.placed) << p.left << "," << p.top;
}

TEST_F(TipsTest, PanelRowsFollowTheCursorBar) {
    ChartOverlay& c = wnd.Chart();
    CSecurity security;
    CDlgValueBar* panel = GetValueBar(true);
    ASSERT_TRUE(panel);
    CFloatDayItem bar = SampleDay();
    panel->SetBarValues(bar, 10.0, 4, &security);
    std::vector<CDlgValueBar::Line> lines = panel->Lines();
    std::vector<std::string> texts;
    for (const auto& l : lines) texts.push_back(l.text);
    const std::vector<std::string> expected = {"2013年", "12/05", "开盘", "10.00", "最高", "10.50", "最低", "9.80",
                                               "收盘",  "10.20", "涨跌", "0.20",  "涨跌幅", "+2.00%", "成交", "12.35万",
                                               "金额",  "1.500亿", "持仓量", "0"};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(lines[3].color, int(CommonColor::uniEqual));  // open at the reference
    EXPECT_EQ(lines[5].color, int(CommonColor::uniRise));
    EXPECT_EQ(lines[7].color, int(CommonColor::uniFall));
    EXPECT_FALSE(lines[2].right);
    EXPECT_TRUE(lines[3].right);
    // Drawn through the chart's number routines: prices, the change with its arrow, the
    // percentage and the quantities in 万/亿.
    EXPECT_EQ(lines[3].figure.kind, chart::FigureValue::kPrice);
    EXPECT_EQ(lines[11].figure.kind, chart::FigureValue::kChange);
    EXPECT_EQ(lines[13].figure.kind, chart::FigureValue::kPercent);
    EXPECT_EQ(lines[15].figure.kind, chart::FigureValue::kQuantity);
    EXPECT_EQ(lines[17].figure.kind, chart::FigureValue::kQuantity);

    // Minute bars keep yyyymmddhhmm keys; a key off the calendar shows dashes.
    bar.m_nTime = 201312051030;
    panel->SetBarValues(bar, 10.0, 3, &security);
    lines = panel->Lines();
    EXPECT_EQ(lines[0].text, "13/12/05");
    EXPECT_EQ(lines[1].text, "10:30");
    bar.m_nTime = 201313051030;
    panel->SetBarValues(bar, 10.0, 3, &security);
    EXPECT_EQ(panel->Lines()[0].text, "-/-/-/");

    // A placeholder bar clears the figures.
    CFloatDayItem placeholder = bar;
    placeholder.m_fOpen = placeholder.m_fHigh = placeholder.m_fLow = placeholder.m_fClose = 0.1;
    panel->SetBarValues(placeholder, 10.0, 4, &security);
    EXPECT_EQ(double(panel->m_bar.m_fClose), 0);  // a packed field: read by value
    EXPECT_EQ(panel->m_fReference, 0);
    EXPECT_EQ(panel->Lines()[9].text, "0.00");

    // Ticks: day K-lines to ticks resizes the shown panel from 373 to 153 rows of pixels.
    CDlgValueBar::SetPosition(CPoint(100, 100));
    panel->ShowPanel();
    platform::ProcessPendingEvents();
    CRect rc;
    panel->GetWindowRect(&rc);
    EXPECT_EQ(rc.Height(), 373);
    EXPECT_EQ(rc.Width(), 64);
    uint8_t tick[40] = {};
    const uint32_t time = 93005;
    const double price = 9.9, volume = 500;
    std::memcpy(tick, &time, 4);
    std::memcpy(tick + 8, &price, 8);
    std::memcpy(tick + 16, &volume, 8);
    panel->SetTickValues(10.0, tick, 13, &security);
    panel->GetWindowRect(&rc);
    EXPECT_EQ(rc.Height(), 153);
    lines = panel->Lines();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1].text, "09:30:05");
    EXPECT_EQ(lines[3].text, "9.90");
    EXPECT_EQ(lines[3].color, int(CommonColor::uniFall));
    EXPECT_EQ(lines[5].text, "-1.00%");

    // Intraday minutes: the date and the time share the first line; the open interest is
    // whole (a half goes to the even neighbour, as printf takes it).
    uint8_t minute[61] = {};
    const uint32_t key = 12051030;
    const double interest = 1234.5;
    std::memcpy(minute, &key, 4);
    std::memcpy(minute + 8, &price, 8);
    std::memcpy(minute + 40, &interest, 8);
    panel->SetMinuteValues(minute, 10.0, 2, &security);
    lines = panel->Lines();
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0].text, "12月5日|10:30");
    EXPECT_EQ(lines[12].text, "1234");

    // Nothing to show without a security.
    panel->SetTickValues(10.0, tick, 13, nullptr);
    EXPECT_TRUE(panel->Lines().empty());
    (void)c;
}

// A move builds the panel's lines over those of the move before: whatever they were (another
// kind of record, more or fewer rows, a shared date and time line, hidden dates, no security),
// the lines built over them are those built from nothing.
TEST_F(TipsTest, LinesBuiltOverOthersAreThoseBuiltFromNothing) {
    CDlgValueBar* panel = GetValueBar(true);
    ASSERT_TRUE(panel);
    CSecurity security;
    uint8_t tick[40] = {}, minute[61] = {};
    const uint32_t time = 93005, key = 12051030;
    const double price = 9.9, average = 10.05, volume = 500, interest = 1234.5;
    std::memcpy(tick, &time, 4);
    std::memcpy(tick + 8, &price, 8);
    std::memcpy(tick + 16, &volume, 8);
    std::memcpy(minute, &key, 4);
    std::memcpy(minute + 8, &price, 8);
    std::memcpy(minute + 16, &average, 8);
    std::memcpy(minute + 40, &interest, 8);
    CFloatDayItem minuteBar = SampleDay();
    minuteBar.m_nTime = 201312051030;
    const std::vector<std::function<void()>> states = {
        [&] { panel->SetBarValues(SampleDay(), 10.0, 4, &security); },
        [&] { panel->SetMinuteValues(minute, 10.0, 2, &security); },
        [&] { panel->SetTickValues(10.0, tick, 13, &security); },
        [&] { panel->SetBarValues(minuteBar, 10.0, 3, &security); },
        [&] {
            panel->SetBarValues(SampleDay(), 0.0, 4, &security);
            panel->SetConcealment(Concealment{true, false});
        },
        [&] { panel->SetTickValues(10.0, tick, 13, nullptr); },
    };
    const auto same = [](const CDlgValueBar::Line& a, const CDlgValueBar::Line& b) {
        return a.text == b.text && a.right == b.right && a.color == b.color && a.figure.kind == b.figure.kind &&
               a.figure.value == b.figure.value && a.figure.text == b.figure.text &&
               a.figure.digits.stored == b.figure.digits.stored && a.figure.digits.shown == b.figure.digits.shown;
    };
    for (size_t before = 0; before < states.size(); ++before)
        for (size_t now = 0; now < states.size(); ++now) {
            SCOPED_TRACE(testing::Message() << "state " << now << " over state " << before);
            panel->SetConcealment(Concealment{});
            states[before]();
            std::vector<CDlgValueBar::Line> lines = panel->Lines();
            panel->SetConcealment(Concealment{});
            states[now]();
            panel->FillLines(lines);
            const std::vector<CDlgValueBar::Line> fresh = panel->Lines();
            ASSERT_EQ(lines.size(), fresh.size());
            for (size_t i = 0; i < fresh.size(); ++i) EXPECT_TRUE(same(lines[i], fresh[i])) << i << " " << fresh[i].text;
        }
    panel->SetConcealment(Concealment{});
}

TEST(ValuePanelPlace, InsideThePlotRightOfThePriceAxis) {
    struct Case {
        CRect plot;
        CPoint anchor;
    };
    const Case cases[] = {
        {CRect(60, 20, 800, 400), CPoint(62, 30)},  // price axis on the left, 60 wide
        {CRect(1, 0, 700, 300), CPoint(3, 10)},     // axis on the right: the chart's left edge
        {CRect(60, 20, 100, 400), CPoint(60, 30)},  // narrower than the panel: its left edge
        {CRect(60, 20, 125, 400), CPoint(61, 30)},
    };
    for (const Case& k : cases) EXPECT_EQ(chart::ValuePanelAnchor(k.plot, 64), k.anchor) << k.plot.left;
}

// In cursor mode a mouse move takes the cursor to the bar under it; with the value panel on,
// the panel's new figures tell the chart the cursor moved. The labels then show what working
// them out once for the cursor shows; a move that leaves the cursor bar (and the panel) as
// they were leaves the labels following the mouse.
TEST_F(TipsTest, AMouseMoveInCursorModeShowsTheCursorsLabels) {
    ChartOverlay& c = wnd.Chart();
    wnd.UpdateWindow();
    c.m_bCursorMode = 1;
    struct Shown {
        std::string time, value;
        CRect timeRect, valueRect;
        bool operator==(const Shown& o) const {
            return time == o.time && value == o.value && timeRect == o.timeRect && valueRect == o.valueRect;
        }
    };
    auto shown = [&] {
        return Shown{tip->m_timeLayer.GetText(), tip->m_valueLayer.GetText(), tip->m_timeLayer.GetShownRect(),
                     tip->m_valueLayer.GetShownRect()};
    };
    // A point inside bar, right of its centre: the cursor's labels sit at the centre.
    auto offCentre = [&](int32_t bar) {
        CPoint pt = OverBar(bar);
        for (int d = 4; d > 0; --d)
            if (c.XToIndex(pt.x + d) == bar) return pt + CPoint(d, 0);
        return pt;
    };
    const int band = std::max(c.m_rcTimeBand.Height(), GetCommonVar()->m_nChartTextHeight + 2);
    for (const bool panel : {true, false}) {
        SCOPED_TRACE(panel ? "with the panel" : "without the panel");
        c.m_flags.valuePanel = panel;
        // Hiding the panel takes the chart out of cursor mode.
        if (CDlgValueBar* shownPanel = GetValueBar(false); !panel && shownPanel) shownPanel->HidePanel(0);
        c.m_bCursorMode = 1;
        for (const int32_t bar : {c.GetStartIndex() + 20, c.GetStartIndex() + 21, c.GetStartIndex() + 40}) {
            const CPoint pt = offCentre(bar);
            ASSERT_NE(pt.x, OverBar(bar).x);
            wnd.OnElementMouseMove(0, pt.x, pt.y);
            platform::ProcessPendingEvents();
            ASSERT_EQ(c.GetCursorIndex(), bar);
            const Shown moved = shown();
            char close[32];
            std::snprintf(close, sizeof close, "%.2f", wnd.Layer().GetClose(bar));
            EXPECT_EQ(moved.value, close);
            EXPECT_EQ(moved.time, FormatTipTime(wnd.Layer().GetDataType(), int64_t(wnd.Layer().GetTime(bar))));
            ASSERT_FALSE(moved.timeRect.IsRectEmpty());
            if (panel) {
                // The cursor's labels: the time centred on the cursor bar, not on the mouse.
                EXPECT_EQ(moved.timeRect.CenterPoint().x, OverBar(bar).x);
                tip->OnCursorMoved();
                EXPECT_TRUE(shown() == moved);
            }
            // Down the same bar: nothing new for the panel, the labels follow the mouse.
            wnd.OnElementMouseMove(0, pt.x, pt.y + 40);
            platform::ProcessPendingEvents();
            EXPECT_EQ(tip->m_valueLayer.GetShownRect().top, pt.y + 40 - band / 2);
            EXPECT_EQ(tip->m_timeLayer.GetShownRect().CenterPoint().x, pt.x);
        }
    }
    c.m_flags.valuePanel = false;
}

TEST_F(TipsTest, CursorModeShowsThePanelBesideTheChartAndLeavingHidesIt) {
    ChartOverlay& c = wnd.Chart();
    Snapshot shot(800, 500);
    wnd.DrawClient(&shot.dc);
    const int32_t bar = c.GetStartIndex() + 12;
    c.m_bCursorMode = 1;
    c.MoveCursor(bar, OverBar(bar).y, &shot.dc);
    c.DrawPaneTitles(&shot.dc);
    platform::ProcessPendingEvents();
    CDlgValueBar* panel = GetValueBar(false);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->IsWindowVisible());
    EXPECT_EQ(panel->GetOwnerChart(), &wnd);
    CFloatDayItem b;
    ASSERT_TRUE(LayerBar(wnd.Layer(), bar, b));
    EXPECT_EQ(+panel->m_bar.m_nTime, +b.m_nTime);  // packed fields: read by value
    EXPECT_DOUBLE_EQ(panel->m_fReference, wnd.Layer().GetClose(bar - 1));
    // Beside the chart: the overlay's anchor, on screen.
    CPoint anchor = c.m_ptValueBarAnchor;
    wnd.ClientToScreen(&anchor);
    CRect rc;
    panel->GetWindowRect(&rc);
    EXPECT_EQ(rc.TopLeft(), anchor);
    // Inside the plot, clear of the price axis on its left.
    EXPECT_TRUE(c.m_rcPlot.PtInRect(c.m_ptValueBarAnchor));
    EXPECT_GE(c.m_ptValueBarAnchor.x, c.m_rcLeftAxis.right);
    EXPECT_LE(c.m_ptValueBarAnchor.x + rc.Width(), c.m_rcPlot.right);
    // Leaving cursor mode (Esc) hides the panel; its close box takes the chart out of it.
    c.ExitCursorMode(true);
    c.DrawPaneTitles(&shot.dc);
    EXPECT_FALSE(panel->IsWindowVisible());
    c.m_bCursorMode = 1;
    c.DrawPaneTitles(&shot.dc);
    EXPECT_TRUE(panel->IsWindowVisible());
    panel->HidePanel(1);
    EXPECT_EQ(c.m_bCursorMode, 0);
    EXPECT_FALSE(panel->IsWindowVisible());
    // A chart that closes takes what the panel showed of it along: the next chart's first
    // lines are never made from its security, which may be gone by then.
    CSecurity security;
    c.m_bCursorMode = 1;
    c.DrawPaneTitles(&shot.dc);
    ASSERT_EQ(panel->GetOwnerChart(), &wnd);
    panel->SetBarValues(SampleDay(), 10.0, 4, &security);
    ASSERT_FALSE(panel->Lines().empty());
    panel->OnChartWndClosing(&wnd);
    EXPECT_EQ(panel->GetOwnerChart(), nullptr);
    EXPECT_EQ(panel->m_pSecurity, nullptr);
    EXPECT_TRUE(panel->Lines().empty());
}

TEST_F(TipsTest, PopupsNeverTakeTheKeyboardFromTheChart) {
    wnd.SetFocus();
    platform::ProcessPendingEvents();
    ASSERT_EQ(CWnd::GetFocus(), &wnd);

    CDlgValueBar* panel = GetValueBar(true);
    panel->SetOwnerChart(&wnd);
    panel->ShowPanel();
    platform::ProcessPendingEvents();
    EXPECT_TRUE(panel->IsWindowVisible());
    EXPECT_EQ(CWnd::GetFocus(), &wnd);
    panel->SetFocus();  // a click on it: the keyboard goes back to the chart
    platform::ProcessPendingEvents();
    EXPECT_EQ(CWnd::GetFocus(), &wnd);

    CTipMulti* multi = GetTipMulti(true);
    ASSERT_TRUE(multi);
    multi->m_pending.AddTipLine("提示文字");
    multi->PlaceAt(CPoint(300, 300), CSize(1920, 1080));
    platform::ProcessPendingEvents();
    EXPECT_TRUE(multi->IsWindowVisible());
    EXPECT_EQ(CWnd::GetFocus(), &wnd);
    multi->SetFocus();
    platform::ProcessPendingEvents();
    EXPECT_EQ(CWnd::GetFocus(), &wnd);
    multi->HideUnlessHovered(CPoint(-100, -100));

    CTipBS bubble;
    ASSERT_TRUE(bubble.Create(&host));
    bubble.ShowText("连接中断", 400, 400);
    platform::ProcessPendingEvents();
    EXPECT_TRUE(bubble.IsWindowVisible());
    EXPECT_EQ(CWnd::GetFocus(), &wnd);
    bubble.SetFocus();
    platform::ProcessPendingEvents();
    EXPECT_EQ(CWnd::GetFocus(), &wnd);
    bubble.DestroyWindow();

    CDlgCurPic* popup = GetIntradayPopup(true);
    CFloatDayItem day{};
    day.m_nTime = 20131205;
    popup->ShowDay(&wnd, 5, 20131205, 10.0, CIndSecuCode{1, "600000"}, day);
    platform::ProcessPendingEvents();
    EXPECT_TRUE(popup->IsWindowVisible());
    EXPECT_EQ(CWnd::GetFocus(), &wnd);
    popup->DestroyWindow();
}

// The intraday popup shows without the keyboard: Escape on its chart closes it before it
// leaves the cursor, and a new period or security (the bars it is a day of going away)
// closes it too.
TEST_F(TipsTest, EscapeAndASwitchCloseTheIntradayPopup) {
    ChartOverlay& c = wnd.Chart();
    auto open = [&] {
        CDlgCurPic* popup = GetIntradayPopup(true);
        CFloatDayItem day{};
        day.m_nTime = 20131205;
        popup->ShowDay(&wnd, 5, 20131205, 10.0, CIndSecuCode{1, "600000"}, day);
        platform::ProcessPendingEvents();
        return popup->IsWindowVisible() != FALSE;
    };
    ASSERT_TRUE(open());
    c.m_bCursorMode = 1;
    c.MoveCursor(c.GetStartIndex() + 3, OverBar(c.GetStartIndex() + 3).y, nullptr);
    // (the workspace's view hands the active chart its keys)
    EXPECT_EQ(wnd.OnElementKeyDown(VK_ESCAPE, 1, 0), 1);
    platform::ProcessPendingEvents();
    EXPECT_EQ(GetIntradayPopup(false), nullptr) << "Escape closes the popup";
    EXPECT_TRUE(c.m_bCursorMode) << "the same Escape does not leave the cursor";
    wnd.OnElementKeyDown(VK_ESCAPE, 1, 0);
    EXPECT_FALSE(c.m_bCursorMode);

    ASSERT_TRUE(open());
    wnd.SetPeriod(3, 5);
    EXPECT_EQ(GetIntradayPopup(false), nullptr) << "a new period closes it";
    wnd.SetPeriod(4, 1);
    ASSERT_TRUE(open());
    wnd.SetSecurity(CIndSecuCode{1, "600036"}, nullptr);
    EXPECT_EQ(GetIntradayPopup(false), nullptr) << "a new security closes it";

    // Another chart's popup is not this chart's to close.
    ASSERT_TRUE(open());
    GetIntradayPopup(false)->m_pSource = nullptr;
    wnd.OnElementKeyDown(VK_ESCAPE, 1, 0);
    wnd.SetPeriod(3, 5);
    ASSERT_NE(GetIntradayPopup(false), nullptr);
    EXPECT_TRUE(GetIntradayPopup(false)->IsWindowVisible());
    GetIntradayPopup(false)->DestroyWindow();
}

// ---- the status-bar bubble ----

TEST(TipBubble, SameTextOnlyMovesAndTheShapePointsAtTheAnchor) {
    EnsureChartEnvironment();
    HostWnd host;
    host.Create(300, 200);
    CTipBS bubble;
    bubble.m_nStyle = 1;
    ASSERT_TRUE(bubble.Create(&host));
    bubble.ShowText("已断开", 500, 400);
    platform::ProcessPendingEvents();
    EXPECT_EQ(bubble.m_nLastUpdate, 2);
    bubble.ShowText("已断开", 520, 400);
    platform::ProcessPendingEvents();
    EXPECT_EQ(bubble.m_nLastUpdate, 1);
    bubble.Hide();
    platform::ProcessPendingEvents();
    EXPECT_FALSE(bubble.IsWindowVisible());
    // Style 1: the pointer's tip touches the anchor from above-left.
    const CTipBS::Shape s = CTipBS::ShapeFor(1, 60, 12, 6, CPoint(500, 400));
    EXPECT_EQ(s.window, CRect(440, 380, 500, 400));
    EXPECT_EQ(s.body, CRect(0, 0, 60, 15));
    EXPECT_EQ(s.pointer[1].x + s.window.left, 496);
    EXPECT_EQ(s.pointer[1].y + s.window.top, 400);
    const CTipBS::Shape s0 = CTipBS::ShapeFor(0, 60, 12, 6, CPoint(500, 400));
    EXPECT_EQ(s0.window.TopLeft(), CPoint(500, 400));
    bubble.DestroyWindow();
    host.DestroyWindow();
}

// ---- the trade-record tip ----


TEST(TradeTip, TableHeightStopsAtThreeRowsAndTheTipOpensAwayFromTheEdge) {
    EnsureChartEnvironment();
    CTipMulti* tip = GetTipMulti(true);
    ASSERT_TRUE(tip);
    tip->m_pending.clear();
    tip->m_pending.AddTipLine("a mark's line");
    tip->m_rows.assign(5, Row(935, 10, 100));
    tip->m_bTable = true;
    tip->m_nAnchorStyle = 0;
    tip->PlaceAt(CPoint(200, 200), CSize(1920, 1080));
    EXPECT_TRUE(tip->IsTradeTable());
    EXPECT_EQ(tip->MeasureSize(), CSize(250, 4 * 17 + 40));
    tip->m_rows.resize(3);
    EXPECT_EQ(tip->MeasureSize(), CSize(250, 4 * 17 + 40));
    tip->m_rows.resize(1);
    EXPECT_EQ(tip->MeasureSize(), CSize(250, 2 * 17 + 40));
    EXPECT_EQ(tip->m_ptLast, CPoint(200 - 38, 220));
    // Near the right edge it opens to the left of the cursor; near the bottom, above it.
    tip->PlaceAt(CPoint(1800, 1050), CSize(1920, 1080));
    EXPECT_EQ(tip->m_ptLast.x, 1800 - 250 - 2 + 40);
    EXPECT_LT(tip->m_ptLast.y, 1050);
    tip->m_nAnchorStyle = 1;
    tip->PlaceAt(CPoint(1800, 500), CSize(1920, 1080));
    EXPECT_EQ(tip->m_ptLast, CPoint(1800 - 250 - 2, 520));
    // Plain lines: as wide as the widest line plus room.
    tip->m_pending.clear();
    tip->m_pending.AddTipLine("短");
    tip->m_pending.AddTipLine("一行长一些的提示文字");
    tip->m_bTable = false;
    tip->PlaceAt(CPoint(200, 200), CSize(1920, 1080));
    EXPECT_FALSE(tip->IsTradeTable());
    const CSize plain = tip->MeasureSize();
    EXPECT_EQ(plain.cy, (tip->m_nTextHeight + 10) * 2 + 15);
    EXPECT_GT(plain.cx, 26);
    // The hide check keeps a tip the cursor is on.
    CRect rc;
    tip->GetWindowRect(&rc);
    EXPECT_FALSE(tip->HideUnlessHovered(rc.CenterPoint()));
    EXPECT_TRUE(tip->HideUnlessHovered(CPoint(rc.right + 50, rc.bottom + 50)));
    EXPECT_FALSE(tip->IsWindowVisible());
    EXPECT_TRUE(tip->m_pending.empty());
    EXPECT_EQ(tip->m_ptLast, CPoint(-1, -1));
}

TEST(TradeTip, ShowHideAndANewShowWhileHiding) {
    EnsureChartEnvironment();
    CTipMulti* tip = GetTipMulti(true);
    ASSERT_TRUE(tip);
    tip->HideUnlessHovered(CPoint(-100, -100));
    tip->m_pending.clear();
    tip->m_pending.AddTipLine("买卖记录-4-20240103-1");
    CWnd notAChart;
    tip->ShowTip(&notAChart, true, false);
    EXPECT_TRUE(tip->m_bShowTimer);  // shown soon
    EXPECT_EQ(tip->m_pOwner, &notAChart);
    EXPECT_FALSE(tip->m_bTable);  // the owner is not a chart: no marks, a plain line
    EXPECT_TRUE(tip->m_rows.empty());
    tip->PlaceAt(CPoint(300, 300), CSize(1920, 1080));
    ASSERT_TRUE(tip->IsWindowVisible());
    tip->ShowTip(&notAChart, false, false);
    EXPECT_TRUE(tip->m_bHiding);
    EXPECT_TRUE(tip->m_bHideTimer);
    EXPECT_FALSE(tip->m_bShowTimer);
    tip->ShowTip(&notAChart, true, false);  // back before it went
    EXPECT_FALSE(tip->m_bHiding);
    EXPECT_FALSE(tip->m_bHideTimer);
    EXPECT_TRUE(tip->m_bShowTimer);
    EXPECT_TRUE(tip->HideUnlessHovered(CPoint(-100, -100)));
    EXPECT_EQ(tip->m_pOwner, nullptr);
}

// A panel that is not a chart: a tip line over its left half only.
class CTipPanel : public CElementWnd {
public:
    int GetTipText(int x, int y, std::vector<std::string>& lines) override {
        if (x >= 50) return 0;
        lines.push_back("开仓理由: 突破");
        return 1;
    }
};

TEST(ElementTips, APanelThatIsNotAChartFillsTheMainTipAndLeavingItHidesIt) {
    EnsureChartEnvironment();
    InstallElementTips();
    CTipMulti* tip = GetTipMulti(true);
    ASSERT_TRUE(tip);
    tip->HideUnlessHovered(CPoint(-100, -100));
    HostWnd host;
    ASSERT_TRUE(host.Create(200, 100, WS_VISIBLE));
    CTipPanel panel;
    ASSERT_TRUE(panel.Create(&host));
    panel.MoveWindow(CRect(0, 0, 100, 100));

    panel.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    ASSERT_EQ(tip->m_pending.size(), 1u);
    EXPECT_EQ(tip->m_pending[0].text, "开仓理由: 突破");
    EXPECT_EQ(tip->m_pOwner, &panel);
    EXPECT_TRUE(tip->m_bShowTimer) << "shown soon";
    tip->PlaceAt(CPoint(300, 300), CSize(1920, 1080));
    ASSERT_TRUE(tip->IsWindowVisible());
    ASSERT_EQ(tip->m_shown.size(), 1u);

    panel.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(80, 10));  // no tip there
    EXPECT_TRUE(tip->m_pending.empty());
    EXPECT_TRUE(tip->m_bHiding);
    EXPECT_FALSE(tip->m_bShowTimer);

    panel.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
    EXPECT_FALSE(tip->m_bHiding) << "back on a line before the tip went";
    panel.SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_TRUE(tip->m_bHiding);
    EXPECT_TRUE(tip->m_bHideTimer);
    EXPECT_TRUE(tip->HideUnlessHovered(CPoint(-100, -100)));

    // A chart draws its own tips: its moves do not go through the panels' path.
    TestChartWnd chartWnd;
    ASSERT_TRUE(chartWnd.Create(&host));
    EXPECT_TRUE(chartWnd.HasOwnTipLayer());
    EXPECT_FALSE(panel.HasOwnTipLayer());
    chartWnd.DestroyWindow();
    panel.DestroyWindow();
    host.DestroyWindow();
}

// ---- the intraday popup ----

TEST(IntradayPopup, TitlesAndQueryBox) {
    EnsureChartEnvironment();
    CSecurity named;
    named.SetName("浦发银行");
    EXPECT_EQ(CDlgCurPic::TitleFor(20131205, &named), "历史走势-浦发银行-13年12月5日");
    EXPECT_EQ(CDlgCurPic::TitleFor(0, &named), "今日走势-浦发银行");
    EXPECT_EQ(CDlgCurPic::TitleFor(20131205, nullptr), "历史走势-13年12月5日");
    EXPECT_EQ(CDlgCurPic::TitleFor(0, nullptr), "今日走势");
    CDlgCurPic* popup = GetIntradayPopup(true);
    CFloatDayItem day{};
    day.m_nTime = 20131205;
    day.m_fOpen = 10;
    day.m_fHigh = 10.6;
    day.m_fLow = 9.9;
    day.m_fClose = 10.5;
    day.m_fVolume = 1000;
    popup->ShowDay(nullptr, 3, 20131205, 10.0, CIndSecuCode{1, "999999"}, day);
    platform::ProcessPendingEvents();
    ASSERT_TRUE(popup->m_hWnd);
    std::string title;
    popup->GetWindowText(title);
    EXPECT_EQ(title, "历史走势-13年12月5日");  // a security missing from the table
    const auto rows = popup->DayRows();
    ASSERT_GE(rows.size(), 7u);
    EXPECT_EQ(rows[0].label, "日期");
    EXPECT_EQ(rows[0].value, "13/12/05 四");
    EXPECT_EQ(rows[4].label, "收盘");
    EXPECT_EQ(rows[4].color, int(CommonColor::uniRise));
    EXPECT_TRUE(popup->QueryRows().empty());
    uint8_t minute[28] = {};
    const int32_t time = 1030;
    const double price = 9.5, average = 9.8, volume = 1200;
    std::memcpy(minute, &time, 4);
    std::memcpy(minute + 4, &price, 8);
    std::memcpy(minute + 12, &average, 8);
    std::memcpy(minute + 20, &volume, 8);
    popup->SetQuery(10.0, minute, 5, nullptr);
    const auto query = popup->QueryRows();
    ASSERT_EQ(query.size(), 5u);
    EXPECT_EQ(query[0].value, "10:30");
    EXPECT_EQ(query[1].value, "9.50");
    EXPECT_EQ(query[1].color, int(CommonColor::uniFall));
    EXPECT_EQ(query[3].value, "-5.00%");
    EXPECT_EQ(query[4].value, "1200");
    // The panel paints the query box now.
    Snapshot shot(640, 420);
    CRect client;
    popup->GetClientRect(&client);
    popup->PaintPanel(&shot.dc);
    shot.bmp.SavePng(ShotPath("intraday_popup_panel.png"));
    // The next day hides the query box until the mouse moves again.
    popup->ShowDay(nullptr, 4, 20131206, 10.5, CIndSecuCode{1, "999999"}, day);
    EXPECT_TRUE(popup->QueryRows().empty());
    popup->DestroyWindow();
}

}  // namespace

// The value panel is 64 pixels wide: its caption, a security's name, lies between the left
// edge and the close box, whole where it fits (the small font for four characters) and
// never under the cross.
// New figures repaint only the rows of the shown panel: what it shows then is what a
// repaint of the whole panel shows, for each kind of record and rows that move up into the
// caption band of the short tick panel.
TEST_F(TipsTest, ThePanelsRowsOnlyRepaintShowsWhatAWholeRepaintShows) {
    CDlgValueBar* panel = GetValueBar(true);
    ASSERT_TRUE(panel);
    CSecurity security;
    // What the screen shows after the pending paints.
    const auto shown = [&] { return ShownPixels(panel); };
    // The whole panel painted afresh.
    const auto whole = [&] { return WholePaint(panel); };
    const auto check = [&](const std::function<void(int)>& set) {
        set(0);
        panel->ShowPanel();
        panel->Invalidate(FALSE);
        const std::vector<COLORREF> first = shown();
        set(1);
        const std::vector<COLORREF> rowsOnly = shown();
        EXPECT_NE(rowsOnly, first) << "the new figures are shown";
        EXPECT_EQ(whole(), rowsOnly);
    };
    CDlgValueBar::SetPosition(CPoint(100, 100));
    {
        SCOPED_TRACE("day bars");
        check([&](int k) {
            CFloatDayItem bar{};
            bar.m_nTime = 20131205 + k * 10001;  // the first row too: 2013年 then 2014年
            bar.m_fOpen = 10.0f + k;
            bar.m_fHigh = 10.5f + k;
            bar.m_fLow = 9.8f + k;
            bar.m_fClose = 10.2f - 0.7f * float(k);
            bar.m_fVolume = 123456.0f * float(k + 1);
            bar.m_fAmount = 1.5e8f;
            panel->SetBarValues(bar, 10.0, 4, &security);
        });
    }
    {
        SCOPED_TRACE("ticks");
        check([&](int k) {
            uint8_t tick[40] = {};
            const uint32_t time = 93005 + uint32_t(k) * 100;
            const double price = 9.9 + 0.35 * k, volume = 500 + 7000 * k;
            std::memcpy(tick, &time, 4);
            std::memcpy(tick + 8, &price, 8);
            std::memcpy(tick + 16, &volume, 8);
            panel->SetTickValues(10.0, tick, 13, &security);
        });
    }
    panel->HidePanel(0);
}

// The paint after new figures draws the lines worked out when they came; figures put into
// the panel's fields directly (not through the setters) are what a later paint shows.
TEST_F(TipsTest, ThePanelPaintsTheFiguresItHoldsHoweverTheyCame) {
    CDlgValueBar* panel = GetValueBar(true);
    ASSERT_TRUE(panel);
    CSecurity security;
    CDlgValueBar::SetPosition(CPoint(100, 100));
    const auto shown = [&] {
        panel->Invalidate(FALSE);
        return ShownPixels(panel);
    };
    const CFloatDayItem a = SampleDay();
    CFloatDayItem b = a;
    b.m_fClose = 9.7f;
    b.m_fVolume = 654321.0f;
    panel->SetBarValues(a, 10.0, 4, &security);
    panel->ShowPanel();
    const std::vector<COLORREF> showsA = shown();
    panel->SetBarValues(b, 10.0, 4, &security);
    const std::vector<COLORREF> showsB = shown();
    ASSERT_NE(showsA, showsB);
    // Back to a's figures behind the setters' backs.
    std::memcpy(static_cast<void*>(&panel->m_bar), &a, sizeof a);
    EXPECT_EQ(shown(), showsA);
    // Another reference changes the colours and the change rows.
    panel->m_fReference = 11.0;
    EXPECT_NE(shown(), showsA);
    panel->SetBarValues(a, 11.0, 4, &security);
    panel->SetBarValues(a, 10.0, 4, &security);
    EXPECT_EQ(shown(), showsA);
    panel->HidePanel(0);
}

// New figures repaint the rows from the first that reads or looks different to the last: a
// new close leaves the date, the open, high and low and the volumes alone;
// without a security there is nothing to repaint. What is shown is still what a whole
// repaint shows.
// New figures on a shown panel are drawn at once, in the rows that changed and no others:
// a mark put into every row beforehand stays in the rows whose line is the same.
TEST_F(TipsTest, NewFiguresRepaintOnlyTheRowsThatChanged) {
    CDlgValueBar* panel = GetValueBar(true);
    ASSERT_TRUE(panel);
    CSecurity security;
    CFloatDayItem bar = SampleDay();
    CDlgValueBar::SetPosition(CPoint(100, 100));
    panel->SetBarValues(bar, 10.0, 4, &security);
    panel->ShowPanel();
    platform::ProcessPendingEvents();
    CRect client, update;
    panel->GetClientRect(&client);
    ASSERT_FALSE(panel->GetUpdateRect(&update));
    ASSERT_EQ(panel->Lines().size(), 20u);
    const int top = CDlgTemplate::kTitleHeight;  // the rows' top on a day-bar panel
    const int pitch = CDlgValueBar::kRowPitch;
    constexpr COLORREF kMark = RGB(1, 2, 3);
    const auto mark = [&] {
        CClientDC dc(panel);
        for (int row = 0; row < 20; ++row) dc.SetPixel(2, top + row * pitch + 1, kMark);
    };
    const auto marked = [&](int row) {
        CClientDC dc(panel);
        return dc.GetPixel(2, top + row * pitch + 1) == kMark;
    };
    // Only the close: its row, the change and the change in percent (rows 9, 11, 13); the
    // labels between them ("涨跌", "涨跌幅") and all other rows stay as they are.
    mark();
    bar.m_fClose = 10.3f;
    panel->SetBarValues(bar, 10.0, 4, &security);
    EXPECT_FALSE(panel->GetUpdateRect(&update)) << "drawn at once, not left to a paint";
    {
        // and on screen with the change, before the event loop runs again
        CBitmap shot;
        ASSERT_TRUE(platform::CaptureShownWindow(panel, shot));
        CClientDC dc(panel);
        int differ = 0;
        for (int y = top + 9 * pitch; y < top + 10 * pitch; ++y)
            for (int x = 3; x < client.right - 3; ++x) differ += (shot.GetPixel(x, y) & 0xFFFFFF) != dc.GetPixel(x, y);
        EXPECT_EQ(differ, 0);
    }
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(marked(row), row != 9 && row != 11 && row != 13) << "row " << row;
    // The same figures again, or other figures with nothing to show them: nothing drawn.
    mark();
    panel->SetBarValues(bar, 10.0, 4, &security);
    for (int row = 0; row < 20; ++row) EXPECT_TRUE(marked(row)) << "row " << row;
    panel->SetBarValues(bar, 10.0, 4, nullptr);
    platform::ProcessPendingEvents();
    mark();
    bar.m_fClose = 10.4f;
    panel->SetBarValues(bar, 10.0, 4, nullptr);
    EXPECT_FALSE(panel->GetUpdateRect(&update));
    for (int row = 0; row < 20; ++row) EXPECT_TRUE(marked(row)) << "row " << row;
    // A hidden panel leaves the changed rows to the paint that shows it.
    panel->SetBarValues(bar, 10.0, 4, &security);
    platform::ProcessPendingEvents();
    panel->ShowWindow(SW_HIDE);
    ASSERT_FALSE(panel->GetUpdateRect(&update));
    bar.m_fClose = 10.1f;
    panel->SetBarValues(bar, 10.0, 4, &security);
    CRgn waiting;
    ASSERT_EQ(panel->GetUpdateRgn(&waiting), COMPLEXREGION);
    for (int row = 8; row < 14; ++row) {
        const CRect band(1, top + row * pitch, client.right - 1, top + (row + 1) * pitch);
        EXPECT_EQ(waiting.RectInRegion(&band) != FALSE, row % 2 == 1) << "row " << row;
    }
    panel->HidePanel(0);
}

// Rows drawn before are copied when their figures come back: what the panel shows is still
// what a whole repaint shows - figures back after others, after so many others that the
// first copies gave way, and after the colours, the background or the font changed, which
// the copies were drawn with.
TEST_F(TipsTest, RowsShownAgainAreWhatAWholeRepaintShows) {
    CDlgValueBar* panel = GetValueBar(true);
    ASSERT_TRUE(panel);
    CSecurity security;
    CDlgValueBar::SetPosition(CPoint(100, 100));
    // Bar k of a walk whose figures all change from bar to bar.
    const auto set = [&](int k) {
        CFloatDayItem bar = SampleDay();
        bar.m_nTime = 20130102 + (k % 12) * 100 + k % 28;
        bar.m_fOpen = 10.0f + 0.01f * float(k);
        bar.m_fHigh = 10.6f + 0.01f * float(k);
        bar.m_fLow = 9.7f + 0.01f * float(k);
        bar.m_fClose = 10.3f - 0.01f * float(k);
        bar.m_fVolume = 100000.0f + 37.0f * float(k);
        bar.m_fAmount = 1.5e8f + 1.0e5f * float(k);
        panel->SetBarValues(bar, 10.0, 4, &security);
    };
    // All rows of the panel painted anew (after what draws them changed), then bars a, b
    // and a again: a's rows the second time are those drawn the first.
    const auto again = [&](int a, int b) {
        panel->Invalidate(FALSE);
        platform::ProcessPendingEvents();
        set(a);
        set(b);
        const std::vector<COLORREF> showsB = ShownPixels(panel);
        set(a);
        const std::vector<COLORREF> showsA = ShownPixels(panel);
        EXPECT_NE(showsA, showsB);
        EXPECT_EQ(showsA, WholePaint(panel));
        EXPECT_EQ(showsA, WholePaint(panel, true)) << "rows differ from the toolkit's drawing";
    };
    set(0);
    panel->ShowPanel();
    {
        SCOPED_TRACE("back and forth");
        again(1, 2);
        again(2, 1);
    }
    {
        SCOPED_TRACE("after many others");
        // some ten rows each: the places of the first rows are taken again and again
        for (int k = 3; k < 800; ++k) set(k);
        again(3, 799);
        again(600, 5);
    }
    {
        // Figures that lose digits and gain them again, and a placeholder bar whose rows
        // show next to nothing, each seen before: only the ink of the rows is put back,
        // over the background of what the row showed.
        SCOPED_TRACE("narrower and wider figures");
        const auto volume = [&](float v, float price) {
            CFloatDayItem b = SampleDay();
            b.m_fOpen = b.m_fHigh = b.m_fLow = b.m_fClose = price;
            b.m_fVolume = v;
            b.m_fAmount = v * 10;
            panel->SetBarValues(b, 10.0, 4, &security);
        };
        const float wide = 123456789.0f, narrow = 5.0f;
        volume(wide, 10.25f);
        volume(narrow, 9.5f);
        volume(wide, 0.1f);
        for (const auto& [v, price] : {std::pair{narrow, 9.5f}, {wide, 10.25f}, {wide, 0.1f}, {narrow, 9.5f},
                                         {wide, 0.1f}, {wide, 10.25f}}) {
            volume(v, price);
            const std::vector<COLORREF> shown = ShownPixels(panel);
            EXPECT_EQ(shown, WholePaint(panel)) << v << " " << price;
            EXPECT_EQ(shown, WholePaint(panel, true)) << v << " " << price;
        }
    }
    // Each change below comes with bars 1 and 2 kept as drawn before it.
    again(1, 2);
    CommonColorTable& colors = GetCommonVar()->Colors();
    const COLORREF rise = colors[CommonColor::uniRise];
    {
        SCOPED_TRACE("another colour of rising figures");
        colors[CommonColor::uniRise] = RGB(200, 40, 160);
        again(1, 2);
        colors[CommonColor::uniRise] = rise;
        again(1, 2);
    }
    const COLORREF back = panel->m_clrBk;
    {
        SCOPED_TRACE("another background");
        panel->m_clrBk = RGB(20, 30, 70);
        again(1, 2);
        panel->m_clrBk = back;
        again(1, 2);
    }
    CFont* font = GetCommonVar()->GetFont(CommonVar::kFontSong12);
    ASSERT_TRUE(font);
    const LOGFONT before = font->m_lf;
    {
        SCOPED_TRACE("another font");
        LOGFONT bigger = before;
        bigger.lfHeight = before.lfHeight < 0 ? before.lfHeight - 2 : before.lfHeight + 2;
        font->DeleteObject();
        ASSERT_TRUE(font->CreateFontIndirect(&bigger));
        again(1, 2);
        font->DeleteObject();
        ASSERT_TRUE(font->CreateFontIndirect(&before));
    }
    {
        SCOPED_TRACE("as before");
        again(2, 1);
    }
    panel->HidePanel(0);
}

// Lines built before are taken again when the same figures come back: what the panel shows
// through the setters is what lines made afresh from its fields show - for bars seen before,
// after so many others that their lines gave way, for a bar whose figures changed under the
// same date, with the dates hidden and with the prices shown to other digits.
TEST_F(TipsTest, LinesFoundAgainAreThoseTheFiguresMake) {
    CDlgValueBar* panel = GetValueBar(true);
    ASSERT_TRUE(panel);
    CSecurity security;
    CDlgValueBar::SetPosition(CPoint(100, 100));
    const auto bar = [](int k, float close) {
        CFloatDayItem b = SampleDay();
        b.m_nTime = 20130102 + (k % 12) * 100 + k % 28;
        b.m_fOpen = 10.0f + 0.01f * float(k % 97);
        b.m_fClose = close;
        b.m_fVolume = 100000.0f + 37.0f * float(k);
        return b;
    };
    const auto set = [&](int k) { panel->SetBarValues(bar(k, 10.3f - 0.01f * float(k % 50)), 10.0, 4, &security); };
    // The panel painted from the lines it took, then from lines made afresh: a field it
    // does not show, changed behind the setters' backs, leaves it none to take.
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        const std::vector<COLORREF> taken = WholePaint(panel);
        panel->m_bar.m_fExtra[4] += 1;
        EXPECT_EQ(WholePaint(panel), taken);
        panel->m_bar.m_fExtra[4] -= 1;
        return taken;
    };
    set(0);
    panel->ShowPanel();
    for (int k = 1; k < 3000; ++k) set(k);
    set(1);
    check("seen before");
    set(2999);
    check("the last");
    set(0);
    const std::vector<COLORREF> first = check("after thousands of others");
    panel->SetBarValues(bar(0, 9.6f), 10.0, 4, &security);
    EXPECT_NE(check("another close on the same date"), first);
    set(0);
    EXPECT_EQ(check("back"), first);
    Concealment hidden;
    hidden.dates = true;
    panel->SetConcealment(hidden);
    EXPECT_NE(check("dates hidden"), first);
    panel->SetConcealment(Concealment{});
    EXPECT_EQ(check("dates shown"), first);
    security.GetValues().SetValue(kQuotePriceDivisor, 10);  // prices to one digit
    set(1);
    set(0);
    EXPECT_NE(check("one digit"), first);
    panel->HidePanel(0);
}

TEST_F(TipsTest, TheValuePanelsCaptionKeepsClearOfItsCloseBox) {
    CDlgValueBar* panel = GetValueBar(true);
    ASSERT_TRUE(panel);
    const std::string saved = panel->m_strTitle;
    CRect client;
    panel->GetClientRect(&client);
    ASSERT_EQ(client.Width(), CDlgValueBar::kWidth);
    const CRect close = panel->m_rcClose;
    ASSERT_TRUE(client.PtInRect(close.TopLeft()) && close.right < client.right);
    const CRect band(0, 0, client.Width(), CDlgTemplate::kTitleHeight);
    const auto paint = [&](const std::string& caption, Snapshot& shot) {
        panel->m_strTitle = caption;
        shot.dc.FillSolidRect(0, 0, shot.w, shot.h, 0);
        panel->PaintAll(&shot.dc);
    };
    for (const char* caption : {"万科A", "贵州茅台", "上证50ETF"}) {
        SCOPED_TRACE(caption);
        Snapshot bare(client.Width(), band.bottom), named(client.Width(), band.bottom);
        paint("", bare);
        paint(caption, named);
        int ink = 0, left = band.right, right = -1;
        for (int y = 0; y < band.bottom; ++y)
            for (int x = 0; x < band.right; ++x)
                if (bare.At(x, y) != named.At(x, y)) {
                    ++ink;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_GT(ink, 20) << "the caption is drawn";
        // The cross is drawn with a 3-pixel pen around its rectangle.
        EXPECT_LT(right, close.left - 1) << "caption ink reaches the close box";
        EXPECT_GE(left, 1);
        if (std::string(caption) != "上证50ETF") {  // four characters fit whole: centred
            EXPECT_LE(std::abs((left + right) / 2 - (close.left - 1) / 2), 3);
        }
    }
    panel->m_strTitle = saved;
}

namespace {
// Entering cursor mode puts the hover labels on the cursor's bar, also when the value panel
// already shows that bar from an earlier time in cursor mode (its figures do not change then);
// a zoom that moves the cursor's bar on the screen keeps them there.
TEST_F(TipsTest, LeftPutsTheLabelsOnTheCursorEvenWhenThePanelShowsItsBarAlready) {
    ChartOverlay& c = wnd.Chart();
    c.m_flags.valuePanel = true;
    wnd.Repaint(true);
    platform::ProcessPendingEvents();
    auto expectLabelsOnCursor = [&] {
        const int32_t cursor = c.GetCursorIndex();
        ASSERT_GE(cursor, 0);
        EXPECT_EQ(tip->m_timeLayer.GetText(),
                  FormatTipTime(wnd.Layer().GetDataType(), int64_t(wnd.Layer().GetTime(cursor))));
        char close[32];
        std::snprintf(close, sizeof close, "%.2f", wnd.Layer().GetClose(cursor));
        EXPECT_EQ(tip->m_valueLayer.GetText(), close);
    };
    const int32_t away = c.GetStartIndex() + 40;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // the mouse rests over another bar, then Left enters cursor mode on the last bar
        wnd.OnElementMouseMove(0, OverBar(away).x, OverBar(away).y);
        platform::ProcessPendingEvents();
        ASSERT_EQ(wnd.OnElementKeyDown(0x25, 1, 0), 1);
        platform::ProcessPendingEvents();
        expectLabelsOnCursor();
        // Down zooms out: the cursor's bar moves on the screen, the mouse stays over another
        // one, and the labels stay with the cursor, the value label at the crosshair's height
        const int32_t visible = c.GetVisibleCount();
        ASSERT_EQ(wnd.OnElementKeyDown(0x28, 1, 0), 1);
        platform::ProcessPendingEvents();
        ASSERT_GT(c.GetVisibleCount(), visible);
        expectLabelsOnCursor();
        const CRect value = tip->m_valueLayer.GetShownRect();
        EXPECT_TRUE(value.top <= c.m_nCursorY && c.m_nCursorY < value.bottom)
            << value.top << ".." << value.bottom << " cursor y " << c.m_nCursorY;
        const CRect time = tip->m_timeLayer.GetShownRect();
        const int x = c.IndexToX(c.GetCursorIndex());
        EXPECT_TRUE(time.left <= x && x < time.right) << time.left << ".." << time.right << " cursor x " << x;
        EXPECT_EQ(wnd.OnElementKeyDown(0x1B, 1, 0), 1);
        platform::ProcessPendingEvents();
    }
    c.m_flags.valuePanel = false;
}

// The time label is centred on its bar but stays whole inside the chart: over the last bar of a
// plot that reaches the chart's right edge (no axis column there) and over the first bar, it
// keeps its width and its date and moves in from the edge.
// The volume pane's value label reads as its axis: whole numbers in 万, and whole inside
// the chart though the text is wider than the axis column.
TEST_F(TipsTest, TheVolumePanesValueLabelReadsInTheAxisUnitsAndIsWhole) {
    std::vector<CFloatDayItem> bars = DayBars(300);
    for (CFloatDayItem& b : bars) b.m_fVolume *= 300;  // 30 to 42 million shares a day
    wnd.Layer().FillBars(bars);
    wnd.AddDefaultPanes();
    wnd.OnDataChanged();
    ChartOverlay& c = wnd.Chart();
    c.CalcIndicators(0, int32_t(bars.size()));
    c.Layout();
    c.RecalcPanes();
    wnd.Repaint(true);
    platform::ProcessPendingEvents();
    const ChartPic* volume = nullptr;
    for (const auto& pane : c.m_aPanes)
        if (pane->Prop().m_strIndicatorName == "VOL") volume = pane.get();
    ASSERT_NE(volume, nullptr);
    const ChartPicProp& p = volume->Prop();
    ASSERT_EQ(p.m_axeMain.m_nMultiplier, 10000u) << "the axis counts in 万";
    for (const int dy : {-20, 0, 20}) {
        const CPoint pt(OverBar(c.GetStartIndex() + 40).x, p.m_rcPlot.CenterPoint().y + dy);
        tip->UpdateTip(true, pt);
        const std::string text = tip->m_valueLayer.GetText();
        SCOPED_TRACE(text);
        const double value = p.m_axeMain.PixelToValue(pt.y);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lld万", static_cast<long long>(std::llround(value / 10000)));
        EXPECT_EQ(text, expected);
        const CRect v = tip->m_valueLayer.GetShownRect();
        EXPECT_EQ(v.left, c.m_rcChart.left);
        EXPECT_GE(v.right, c.m_rcPlot.left);
        EXPECT_LE(v.right, c.m_rcChart.right);
        CClientDC dc(&wnd);
        dc.SelectObject(GetCommonVar()->GetFont(CommonVar::Font::Chart));
        EXPECT_LE(dc.GetTextExtent(text).cx + 2, v.Width()) << "the text fits inside the frame";
    }
    // What the user sees, to look at.
    platform::ProcessPendingEvents();
    platform::SaveWindowScreenshot(&wnd, ShotPath("volume-hover-label.png"));
    tip->HideLabels();
}

// The value label is as wide as its text measured in the chart's font of the moment: a
// larger font takes a wider label at the next move, and the old font a narrower one again.
TEST_F(TipsTest, TheValueLabelIsMeasuredInTheChartFontOfTheMoment) {
    ChartOverlay& c = wnd.Chart();
    wnd.Repaint(true);
    platform::ProcessPendingEvents();
    ASSERT_FALSE(c.m_flags.axeRight) << "the label sits over the axis on the left";
    CFont* font = GetCommonVar()->GetFont(CommonVar::Font::Chart);
    ASSERT_TRUE(font);
    const LOGFONT before = font->m_lf;
    CPoint pt = OverBar(c.GetStartIndex() + 40);
    // The label's width for its text as a context made for the window measures it now.
    const auto check = [&] {
        tip->UpdateTip(true, pt);
        const std::string text = tip->m_valueLayer.GetText();
        ASSERT_FALSE(text.empty());
        CClientDC dc(&wnd);
        dc.SelectObject(font);
        const int w = int(dc.GetTextExtent(text).cx) + 6;
        const int right = std::min<int>(c.m_rcChart.right, std::max<int>(c.m_rcPlot.left, c.m_rcChart.left + w));
        EXPECT_EQ(tip->m_valueLayer.GetShownRect().left, c.m_rcChart.left);
        EXPECT_EQ(tip->m_valueLayer.GetShownRect().right, right) << text;
    };
    check();
    const int normal = tip->m_valueLayer.GetShownRect().Width();
    // other values at other heights, and the first again
    for (int y = c.m_aPanes[0]->Prop().m_rcPlot.top + 2; y < c.m_aPanes[0]->Prop().m_rcPlot.bottom; y += 7) {
        pt.y = y;
        check();
    }
    pt = OverBar(c.GetStartIndex() + 40);
    check();
    LOGFONT bigger = before;
    bigger.lfHeight = before.lfHeight < 0 ? before.lfHeight * 3 : before.lfHeight * 3 + 1;
    font->DeleteObject();
    ASSERT_TRUE(font->CreateFontIndirect(&bigger));
    check();
    EXPECT_GT(tip->m_valueLayer.GetShownRect().Width(), normal) << "wider than the axis column in the larger font";
    font->DeleteObject();
    ASSERT_TRUE(font->CreateFontIndirect(&before));
    check();
    EXPECT_EQ(tip->m_valueLayer.GetShownRect().Width(), normal);
    tip->HideLabels();
}

TEST_F(TipsTest, TheTimeLabelStaysWholeAtTheChartsEdges) {
    ChartOverlay& c = wnd.Chart();
    const bool percentAxis = c.m_flags.axeShowPer;
    c.m_flags.axeShowPer = false;
    c.Layout();
    c.RecalcPanes();
    ASSERT_EQ(c.m_rcPlot.right, c.m_rcChart.right);
    const int width = (TextColumns("2013/12/05,四") + 2) * GetCommonVar()->m_nChartCharWidth;
    for (const int32_t bar : {c.GetEndIndex() - 1, c.GetStartIndex(), c.GetStartIndex() + 60}) {
        SCOPED_TRACE(bar);
        const CPoint pt = OverBar(bar);
        tip->UpdateTip(true, pt);
        EXPECT_EQ(tip->m_timeLayer.GetText(), FormatTipTime(4, int64_t(wnd.Layer().GetTime(bar))));
        const CRect t = tip->m_timeLayer.GetShownRect();
        EXPECT_EQ(t.Width(), width);
        EXPECT_GE(t.left, c.m_rcChart.left);
        EXPECT_LE(t.right, c.m_rcChart.right);
        // away from the edges it is centred on the bar
        if (pt.x - width / 2 >= c.m_rcChart.left && pt.x - width / 2 + width <= c.m_rcChart.right) {
            EXPECT_EQ(t.left, pt.x - width / 2);
        }
    }
    EXPECT_EQ(tip->m_timeLayer.GetShownRect().left, OverBar(c.GetStartIndex() + 60).x - width / 2);
    tip->HideLabels();
    c.m_flags.axeShowPer = percentAxis;
    c.Layout();
    c.RecalcPanes();
}

// A step of the chart under a mouse that stays (a training step reveals a bar, an
// ex-rights event re-scales the prices) paints the chart anew: the labels then name what
// the chart shows at the mouse, as a move to the same point would, not the bar and the
// price of the picture before. Also for the cursor's labels in cursor mode.
TEST_F(TipsTest, LabelsFollowTheChartAfterEachStepUnderAStillMouse) {
    ChartOverlay& c = wnd.Chart();
    std::vector<CFloatDayItem> bars = DayBars(300);
    c.SetEndIndex(300);
    c.Layout();
    c.RecalcPanes();
    wnd.Repaint(true);
    // What a fresh move to the same point shows, against what the labels show now.
    const auto expectAsAFreshMove = [&](CPoint pt, const char* what) {
        SCOPED_TRACE(what);
        const std::string time = tip->m_timeLayer.GetText(), value = tip->m_valueLayer.GetText();
        const CRect timeAt = tip->m_timeLayer.GetShownRect(), valueAt = tip->m_valueLayer.GetShownRect();
        wnd.OnElementMouseMove(0, pt.x, pt.y);
        EXPECT_EQ(tip->m_timeLayer.GetShownRect(), timeAt);
        EXPECT_EQ(tip->m_valueLayer.GetShownRect(), valueAt);
        if (tip->m_timeLayer.IsShown()) {
            EXPECT_EQ(tip->m_timeLayer.GetText(), time);
        }
        if (tip->m_valueLayer.IsShown()) {
            EXPECT_EQ(tip->m_valueLayer.GetText(), value);
        }
    };
    // Over the margin right of the last bar: the label names the last bar.
    ASSERT_EQ(c.GetEndIndex(), 300);
    const CPoint beyond(c.IndexToX(301), OverBar(299).y);
    ASSERT_TRUE(c.m_rcPlot.PtInRect(beyond));
    wnd.OnElementMouseMove(0, beyond.x, beyond.y);
    EXPECT_EQ(tip->m_timeLayer.GetText(), FormatTipTime(4, int64_t(wnd.Layer().GetTime(299))));
    ASSERT_TRUE(tip->m_valueLayer.IsShown());
    // Steps: a bar more each, the view moving with the last bar; the label names the bar
    // under the mouse, the newest one while the mouse stays beyond it.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        bars = DayBars(301 + step);
        wnd.Layer().FillBars(bars);
        c.SetEndIndex(c.GetEndIndex() + 1);  // as a training step reveals its bar
        c.Layout();
        c.RecalcPanes();
        wnd.Repaint(true);
        platform::ProcessPendingEvents();
        ASSERT_TRUE(tip->m_timeLayer.IsShown());
        EXPECT_EQ(tip->m_timeLayer.GetText(), FormatTipTime(4, int64_t(wnd.Layer().GetTime(c.XToIndex(beyond.x)))));
        EXPECT_EQ(tip->m_timeLayer.GetText(), FormatTipTime(4, bars.back().m_nTime));
        expectAsAFreshMove(beyond, "after a step");
    }
    // Over a bar in the middle, then the prices halved by an ex-rights re-scale: the value at
    // the mouse's height reads on the new scale.
    const CPoint mid = OverBar(c.GetStartIndex() + 40) + CPoint(0, -30);
    wnd.OnElementMouseMove(0, mid.x, mid.y);
    ASSERT_TRUE(tip->m_valueLayer.IsShown());
    const std::string before = tip->m_valueLayer.GetText();
    for (CFloatDayItem& b : bars) {
        b.m_fOpen *= 0.5, b.m_fHigh *= 0.5, b.m_fLow *= 0.5, b.m_fClose *= 0.5;
    }
    wnd.Layer().FillBars(bars);
    c.RecalcPanes();
    wnd.Repaint(true);
    platform::ProcessPendingEvents();
    EXPECT_NE(tip->m_valueLayer.GetText(), before);
    EXPECT_EQ(tip->m_valueLayer.GetText(), c.m_aPanes[0]->Prop().FormatValueAt(mid.y));
    expectAsAFreshMove(mid, "after a re-scale");
    // In cursor mode the labels stand on the cursor's bar: its close after the re-scale.
    ASSERT_EQ(wnd.OnElementKeyDown(0x25, 1, 0), 1);
    const int32_t cursor = c.GetCursorIndex();
    ASSERT_GE(cursor, 0);
    for (CFloatDayItem& b : bars) {
        b.m_fOpen *= 2, b.m_fHigh *= 2, b.m_fLow *= 2, b.m_fClose *= 2;
    }
    wnd.Layer().FillBars(bars);
    c.RecalcPanes();
    wnd.Repaint(true);
    platform::ProcessPendingEvents();
    std::string close;
    AppendFixed(close, wnd.Layer().GetClose(cursor), 2);
    EXPECT_EQ(tip->m_valueLayer.GetText(), close);
    EXPECT_EQ(tip->m_timeLayer.GetText(), FormatTipTime(4, int64_t(wnd.Layer().GetTime(cursor))));
    if (CDlgValueBar* panel = GetValueBar(false)) panel->HidePanel(0);
    tip->HideLabels();
}

// The panel and the hover labels write a figure from its characters (CDC::DrawTextByCharacters):
// what they show is what the toolkit draws for the whole figure (the drawing shortcuts off),
// for prices, changes, percentages, quantities in 万 and 亿, dates and times, in each of the
// panel's colours, right-aligned in the panel's font and centred in the chart's in boxes of
// even and odd widths, each figure new and then drawn again.
TEST(ValuePanelFigures, WrittenByCharacterTheyShowWhatWritingThemAtOnceShows) {
    EnsureChartEnvironment();
    struct On {
        ~On() { platform::SetDrawingShortcuts(true); }
    } restore;
    CFont* font = GetCommonVar()->GetFont(CommonVar::kFontSong12);
    CFont* chartFont = GetCommonVar()->GetFont(CommonVar::Font::Chart);
    ASSERT_TRUE(font && chartFont);
    static int round = 0;
    const std::string own = std::to_string(++round);  // figures never drawn before
    struct Case {
        CFont* font;
        CRect box;
        UINT align;
        COLORREF back, colour;
        std::string text;
    };
    std::vector<Case> cases;
    const CRect row(0, 0, 58, CDlgValueBar::kRowPitch);
    for (const char* text : {"12.34", "-0.05", "1034.00", "+3.21%", "-10.00%", "0.00%", "1325万", "12.56亿", "9876",
                             "05/12", "23/01/02", "14:35", "--", "-", "0", "100000000.00"})
        for (const COLORREF colour : {RGB(255, 80, 80), RGB(0, 230, 0), RGB(192, 192, 192), RGB(255, 255, 0)})
            cases.push_back({font, row, DT_RIGHT, RGB(0, 0, 40), colour, own + text});
    for (const char* text : {"2023/11/21,二", "2024/01/07,日", "12.34", "1325万", "-0.50", "14:35", "01/02/09:35"})
        for (const int width : {90, 91, 104, 105})
            cases.push_back({chartFont, CRect(0, 0, width, 20), DT_CENTER, RGB(40, 40, 90), RGB(230, 230, 230),
                             own + text});
    auto draw = [](Snapshot& s, const Case& c, bool byCharacters) {
        s.dc.FillSolidRect(&c.box, c.back);
        s.dc.SelectObject(c.font);
        s.dc.SetTextColor(c.colour);
        s.dc.SetBkMode(TRANSPARENT);
        CRect rc(c.box);
        const UINT format = c.align | DT_VCENTER | DT_SINGLELINE;
        return byCharacters ? s.dc.DrawTextByCharacters(c.text, &rc, format) != FALSE
                            : (s.dc.DrawText(c.text, &rc, format), true);
    };
    for (int again = 0; again < 2; ++again)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text + " in " + std::to_string(c.box.Width()) + (again ? ", again" : ""));
            Snapshot whole(c.box.Width(), c.box.Height()), apart(c.box.Width(), c.box.Height());
            platform::SetDrawingShortcuts(false);
            draw(whole, c, false);
            platform::SetDrawingShortcuts(true);
            ASSERT_TRUE(draw(apart, c, true));
            EXPECT_EQ(apart.Pixels(), whole.Pixels());
            EXPECT_GT(whole.Count(c.box, c.colour) + whole.Count(c.box, c.back), 0);
            EXPECT_LT(whole.Count(c.box, c.back), c.box.Width() * c.box.Height()) << "nothing written";
        }
}
}  // namespace
