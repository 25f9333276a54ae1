// The drawing tools on a real chart window (offscreen, bars written into its data layer):
// picked by command, placed, moved and deleted with the window's own mouse and key
// handlers, kept in the security's tool file across a close and reopen, painted by the
// panes, and the tool bar's pressed states answered through the window.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <filesystem>

#include "../chart/ChartTestSupport.h"
#include "common/MenuSteps.h"
#include "common/ScratchDir.h"
#include "chart/ChartActions.h"
#include "common/TestPlatform.h"
#include "drawtools/GannTools.h"
#include "formula_ui/DlgFormula.h"
#include "ui/dialog/SkinControls.h"
#include "drawtools/KlineDrawTools.h"
#include "drawtools/RegressionTools.h"
#include "drawtools/StraightLines.h"
#include "drawtools/TextTools.h"
#include "drawtools/ToolCatalogue.h"
#include "drawtools/ToolFile.h"
#include "drawtools/ToolSettings.h"
#include "foundation/OrderedWork.h"
#include "platform/Input.h"
#include "platform/Services.h"

using namespace chart_test;

namespace {

constexpr COLORREF kToolColour = RGB(250, 0, 250);
constexpr int kTrendLineCommand = 49995 + 11;
constexpr int kGannFanCommand = 49995 + 58;
constexpr int kSegmentCommand = 49995 + 12;

// The chart's parent, in the place of the view: it counts the context menus that reach it
// (the view shows its edit menu for them).
struct ViewStandIn : HostWnd {
    int contextMenus = 0;
    HWND from = nullptr;
    void OnContextMenu(CWnd* wnd, CPoint) override {
        ++contextMenus;
        from = wnd ? wnd->m_hWnd : nullptr;
    }
};

// One chart window of security 1/600000, days, over 300 bars, its tools kept in `dir`.
struct ChartOnScreen {
    explicit ChartOnScreen(const std::string& toolDir, bool withSecurity = true) {
        host.Create(900, 600);
        EXPECT_TRUE(wnd.Create(&host));
        host.ShowWindow(SW_SHOW);
        Join().Tools().SetToolDirectory(toolDir);
        if (withSecurity) wnd.SetSecurity(CIndSecuCode(1, "600000"), nullptr);
        wnd.Layer().FillBars(DayBars(300));
        wnd.OnDataChanged();
        wnd.MoveWindow(0, 0, 800, 500);
        platform::ProcessPendingEvents();
        wnd.Chart().SetVisibleCount(80);
        wnd.Chart().Layout();
        wnd.Chart().RecalcPanes();
    }
    ~ChartOnScreen() {
        wnd.DestroyWindow();
        host.DestroyWindow();
    }
    KlineDrawToolOverlay& Join() {
        auto join = std::dynamic_pointer_cast<KlineDrawToolOverlay>(wnd.GetDrawToolOverlay());
        EXPECT_TRUE(join);
        return *join;
    }
    const std::vector<std::shared_ptr<CRecRgnLines>>& Tools() { return Join().Tools().Tools(); }
    int Command(int id) { return wnd.OnLayoutCommand(UINT(id), 0); }
    LRESULT State(int id) { return wnd.WindowProc(chart::kMsgCommandState, WPARAM(id), 0); }
    void Drag(CPoint a, CPoint b) {
        wnd.OnElementLButtonDown(0, a.x, a.y);
        wnd.OnElementMouseMove(1, (a.x + b.x) / 2, (a.y + b.y) / 2);
        wnd.OnElementMouseMove(1, b.x, b.y);
        wnd.OnElementLButtonUp(0, b.x, b.y);
    }
    // A point on the price pane at bar i and value v.
    CPoint At(int32_t i, double v) {
        return CPoint(wnd.Chart().IndexToX(i), wnd.Chart().ValueToY(0, std::string(), v));
    }
    double Low() { return wnd.Chart().YToValue(0, std::string(), wnd.Chart().GetPaneRect(0, "").bottom - 40); }
    double High() { return wnd.Chart().YToValue(0, std::string(), wnd.Chart().GetPaneRect(0, "").top + 40); }
    int32_t Start() { return wnd.Chart().GetStartIndex(); }
    // Pixels of the tool colour within a few pixels of the segment a-b, as painted now.
    int ColourAlong(CPoint a, CPoint b) {
        wnd.Invalidate(FALSE);
        wnd.UpdateWindow();
        CBitmap shot;
        if (!platform::CaptureWindow(&wnd, shot)) return -1;
        const double ratio = shot.GetPixelRatio();
        int hits = 0;
        for (int k = 1; k < 20; ++k) {
            const int x = a.x + (b.x - a.x) * k / 20, y = a.y + (b.y - a.y) * k / 20;
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy)
                for (int dx = -2; dx <= 2 && !found; ++dx)
                    found = (shot.GetPixel(int((x + dx) * ratio), int((y + dy) * ratio)) & 0xFFFFFF) == kToolColour;
            hits += found;
        }
        return hits;
    }

    ViewStandIn host;
    TestChartWnd wnd;
};

class ChartJoin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureChartEnvironment();
        InstallKlineDrawTools();
    }
    static void TearDownTestSuite() { chart::SetDrawToolOverlayFactory(nullptr); }
    void SetUp() override {
        GetToolSettings() = ToolSettings{};
        GetCommonVar()->m_nDragFlag = 0;
        GetCommonVar()->m_clrDrawDefault = kToolColour;
    }
    std::string ToolDir() { return dir.File("Data/Tools"); }
    std::vector<std::shared_ptr<CRecRgnLines>> Saved() {
        std::vector<std::shared_ptr<CRecRgnLines>> tools;
        LoadToolFile(ToolDir() + "/1_600000_4001.xml", tools);
        return tools;
    }
    ScratchDir dir;
};

}  // namespace

TEST_F(ChartJoin, TrendLineDrawnKeptAcrossReopenMovedAndDeleted) {
    CPoint a, b;
    int64_t leftKey = 0;
    {
        ChartOnScreen c(ToolDir());
        const int32_t s = c.Start();
        a = c.At(s + 10, c.Low());
        b = c.At(s + 60, c.High());
        ASSERT_EQ(c.ColourAlong(a, b), 0);  // nothing of the tool colour before
        EXPECT_EQ(c.Command(kTrendLineCommand), 1);
        EXPECT_EQ(c.Join().GetMode(), 11);
        c.Drag(a, b);
        ASSERT_EQ(c.Tools().size(), 1u);
        EXPECT_STREQ(c.Tools()[0]->GetTypeName(), "QSLineTool");
        EXPECT_EQ(c.Tools()[0]->m_nPaneIndex, 0);
        EXPECT_EQ(c.Tools()[0]->m_strChart, "");
        EXPECT_EQ(c.Join().GetMode(), 4);  // one line, then back to selecting
        leftKey = c.Tools()[0]->m_lLeft;
        EXPECT_EQ(leftKey, int64_t(c.wnd.Chart().GetBars()->GetTime(s + 10)));
        const auto saved = Saved();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_STREQ(saved[0]->GetTypeName(), "QSLineTool");
        EXPECT_EQ(saved[0]->m_lLeft, leftKey);
        EXPECT_GE(c.ColourAlong(a, b), 17);
    }
    {
        // Reopened: the line comes back from the file and is painted where it was.
        ChartOnScreen c(ToolDir());
        ASSERT_EQ(c.Tools().size(), 1u);
        EXPECT_EQ(c.Tools()[0]->m_lLeft, leftKey);
        EXPECT_GE(c.ColourAlong(a, b), 17);

        // Grab its middle and move it 5 bars right.
        const CPoint mid((a.x + b.x) / 2, (a.y + b.y) / 2);
        const int dx = c.wnd.Chart().IndexToX(c.Start() + 40) - c.wnd.Chart().IndexToX(c.Start() + 35);
        c.Drag(mid, CPoint(mid.x + dx, mid.y));
        ASSERT_EQ(c.Tools().size(), 1u);
        const int64_t moved = c.Tools()[0]->m_lLeft;
        EXPECT_EQ(moved, int64_t(c.wnd.Chart().GetBars()->GetTime(c.Start() + 15)));
        ASSERT_EQ(Saved().size(), 1u);
        EXPECT_EQ(Saved()[0]->m_lLeft, moved);

        // Delete removes the selected line from the chart and the file.
        EXPECT_EQ(c.wnd.OnElementKeyDown(46, 1, 0), 1);
        EXPECT_TRUE(c.Tools().empty());
        EXPECT_TRUE(Saved().empty());
        EXPECT_EQ(c.ColourAlong(a, b), 0);
    }
}

// On a chart window a tool's figure is kept from one paint to the next while nothing moves
// (a repaint, the crosshair crossing it) and built again when the chart scrolls or its bars
// are computed anew, painted where a fresh build paints it.
TEST_F(ChartJoin, ToolFiguresAreKeptWhileTheChartStaysAndRebuiltWhenItMoves) {
    ChartOnScreen c(ToolDir());
    const int32_t s = c.Start();
    const CPoint a = c.At(s + 10, c.Low()), b = c.At(s + 60, c.High());
    c.Command(kGannFanCommand);
    c.Drag(a, b);
    ASSERT_EQ(c.Tools().size(), 1u);
    CRecRgnLines& fan = *c.Tools()[0];
    auto repaint = [&] {
        c.wnd.Invalidate(FALSE);
        c.wnd.UpdateWindow();
    };
    repaint();
    const int built = fan.FigureBuilds();
    ASSERT_GT(built, 0);
    repaint();
    EXPECT_EQ(fan.FigureBuilds(), built) << "a repaint built the figure again";
    chart::ChartOverlay& chart = c.wnd.Chart();
    chart.m_bCursorMode = 1;
    c.wnd.OnElementMouseMove(0, chart.IndexToX(s + 30), a.y);
    c.wnd.OnElementMouseMove(0, chart.IndexToX(s + 31), a.y - 5);
    platform::ProcessPendingEvents();
    repaint();
    EXPECT_EQ(fan.FigureBuilds(), built) << "the crosshair built the figure again";
    // scrolled by ten bars: built again, where a fresh tool draws it
    chart.SetStartIndex(s + 10);
    chart.ClampRange();
    chart.RecalcPanes();
    repaint();
    EXPECT_GT(fan.FigureBuilds(), built);
    auto fresh = fan.Clone();
    fresh->BuildFigure();
    ASSERT_EQ(fan.Figure().items.size(), fresh->Figure().items.size());
    for (size_t i = 0; i < fan.Figure().items.size(); ++i) {
        EXPECT_EQ(fan.Figure().items[i].a, fresh->Figure().items[i].a) << i;
        EXPECT_EQ(fan.Figure().items[i].b, fresh->Figure().items[i].b) << i;
    }
    // the indicators computed again over the same bars: the figure reads no bar and its
    // mapping stays, so it is kept, and it is what a fresh tool draws
    ASSERT_FALSE(fan.FigureReadsBars());
    const int scrolled = fan.FigureBuilds();
    chart.CalcIndicators(0, 300);
    repaint();
    EXPECT_EQ(fan.FigureBuilds(), scrolled);
    auto again = fan.Clone();
    again->BuildFigure();
    ASSERT_EQ(fan.Figure().items.size(), again->Figure().items.size());
    for (size_t i = 0; i < fan.Figure().items.size(); ++i) {
        EXPECT_EQ(fan.Figure().items[i].a, again->Figure().items[i].a) << i;
        EXPECT_EQ(fan.Figure().items[i].b, again->Figure().items[i].b) << i;
    }
}

// Many tools on a chart window that scrolls and zooms: their figures, made beside the
// painting where the view has moved, are those a fresh tool makes on this thread from the
// window's chart.
TEST_F(ChartJoin, FiguresMadeBesideThePaintingFollowTheWindowsChart) {
    ChartOnScreen c(ToolDir());
    chart::ChartOverlay& chart = c.wnd.Chart();
    const int32_t s = c.Start();
    const double low = c.Low(), high = c.High();
    int n = 0;
    for (int copy = 0; copy < 2; ++copy) {
        for (const std::string& name : RegisteredTypeNames()) {
            auto t = MakeDrawTool(name);
            if (!t || !t->PaintsInItsPane()) continue;
            t->m_pOwner = &c.Join().DrawChart();
            t->m_nPaneIndex = 0;
            const int32_t a = s + 4 + (n * 7) % 40, b = a + 5 + n % 25;
            t->m_lLeft = c.Join().DrawChart().GetTimeAtX(chart.IndexToX(a));
            t->m_lRight = c.Join().DrawChart().GetTimeAtX(chart.IndexToX(b));
            t->m_fTop = low + (high - low) * (0.2 + 0.05 * (n % 7));
            t->m_fBottom = high - (high - low) * (0.1 + 0.04 * (n % 5));
            c.Join().Tools().AddTool(std::move(t));
            ++n;
        }
    }
    ASSERT_GT(n, 40);
    const std::size_t helped = ordered_work::MadeByHelpers();
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        c.wnd.Invalidate(FALSE);
        c.wnd.UpdateWindow();
        for (const auto& tool : c.Tools()) {
            auto fresh = tool->Clone();
            fresh->m_pOwner = tool->m_pOwner;
            fresh->BuildFigure();
            const auto& got = tool->Figure().items;
            const auto& want = fresh->Figure().items;
            ASSERT_EQ(got.size(), want.size()) << tool->GetTypeName();
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_TRUE(got[i].kind == want[i].kind && got[i].a == want[i].a && got[i].b == want[i].b &&
                            CRect(got[i].rect) == CRect(want[i].rect))
                    << tool->GetTypeName() << " item " << i;
        }
    };
    check("as placed");
    for (int step = 1; step <= 3; ++step) {
        chart.SetStartIndex(s + 3 * step);
        chart.ClampRange();
        chart.RecalcPanes();
        check("scrolled");
    }
    chart.SetVisibleCount(120);
    chart.Layout();
    chart.RecalcPanes();
    check("zoomed out");
    if (ordered_work::SpareCores() > 0) {
        EXPECT_GT(ordered_work::MadeByHelpers(), helped) << "no figure was made beside the painting";
    }
}

TEST_F(ChartJoin, ChartRestoredFromALayoutShowsItsTools) {
    {
        ChartOnScreen c(ToolDir());
        c.Command(kSegmentCommand);
        c.Drag(c.At(c.Start() + 5, c.Low()), c.At(c.Start() + 30, c.High()));
        ASSERT_EQ(Saved().size(), 1u);
    }
    // A layout names the security and period; nobody sets the security afterwards.
    ChartOnScreen c(ToolDir(), false);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<wnd><DataLayer DataType=\"4\" Period=\"1\" market=\"1\" code=\"600000\"/></wnd>"),
              tinyxml2::XML_SUCCESS);
    c.wnd.LoadFromXml(doc.RootElement());
    c.wnd.Layer().FillBars(DayBars(300));
    c.wnd.OnDataChanged();
    c.wnd.Chart().Layout();
    c.wnd.Chart().RecalcPanes();
    c.wnd.Invalidate(FALSE);
    c.wnd.UpdateWindow();
    ASSERT_EQ(c.Tools().size(), 1u);
    // Changes go to that security's file: Delete removes the line there.
    c.Join().Tools().Select(c.Tools()[0].get());
    EXPECT_EQ(c.wnd.OnElementKeyDown(46, 1, 0), 1);
    EXPECT_TRUE(Saved().empty());
}

TEST_F(ChartJoin, ToolsFollowTheSecurityAndPeriod) {
    ChartOnScreen c(ToolDir());
    c.Command(kSegmentCommand);
    c.Drag(c.At(c.Start() + 5, c.Low()), c.At(c.Start() + 30, c.High()));
    ASSERT_EQ(c.Tools().size(), 1u);
    // Weeks have their own file: nothing there yet.
    c.wnd.SetPeriod(4, 2);
    EXPECT_TRUE(c.Tools().empty());
    EXPECT_FALSE(std::filesystem::exists(ToolDir() + "/1_600000_4002.xml"));
    c.wnd.SetPeriod(4, 1);
    EXPECT_EQ(c.Tools().size(), 1u);
    c.wnd.SetSecurity(CIndSecuCode(2, "000001"), nullptr);
    EXPECT_TRUE(c.Tools().empty());
    c.wnd.SetSecurity(CIndSecuCode(1, "600000"), nullptr);
    EXPECT_EQ(c.Tools().size(), 1u);
}

TEST_F(ChartJoin, ChartWithoutSecurityKeepsNoFile) {
    ChartOnScreen c(ToolDir(), false);
    c.Command(kSegmentCommand);
    c.Drag(c.At(c.Start() + 5, c.Low()), c.At(c.Start() + 30, c.High()));
    EXPECT_EQ(c.Tools().size(), 1u);  // drawn, but nowhere to keep it
    EXPECT_FALSE(std::filesystem::exists(ToolDir()));
}

TEST_F(ChartJoin, ButtonStatesAnsweredThroughTheWindow) {
    ChartOnScreen c(ToolDir());
    struct Step {
        int command;  // 0: only ask
        int ask;
        LRESULT want;
    } steps[] = {
        {0, kTrendLineCommand, 1},
        {kTrendLineCommand, kTrendLineCommand, 3},
        {0, kSegmentCommand, 1},
        {50069, 50069, 3},  // the symbol of variant 7
        {0, kTrendLineCommand, 1},
        {0, 50104, 1},
        {50104, 50104, 3},
        {0, 45601, 1},
        {45601, 45601, 3},
        {0, chart::kCmdDrawLine, 1},  // still the chart's own answer
        {chart::kCmdDrawLine, chart::kCmdDrawLine, 3},
    };
    for (const Step& s : steps) {
        if (s.command) {
            EXPECT_EQ(c.Command(s.command), 1) << s.command;
        }
        EXPECT_EQ(c.State(s.ask), s.want) << "after " << s.command << " asking " << s.ask;
    }
    // The chart keeps its value ranges while pan mode is on.
    EXPECT_EQ(c.wnd.Chart().m_bPanMode, 1);
    c.wnd.WindowProc(chart::kMsgButtonReleased, 45601, 0);
    EXPECT_EQ(c.State(45601), 1);
    EXPECT_EQ(c.wnd.Chart().m_bPanMode, 0);
    // Leaving draw-line mode puts the tools down: no tool or eraser stays chosen.
    c.Command(kGannFanCommand);
    c.Command(50104);
    c.wnd.WindowProc(chart::kMsgButtonReleased, chart::kCmdDrawLine, 0);
    EXPECT_EQ(c.State(chart::kCmdDrawLine), 1);
    EXPECT_EQ(c.State(50104), 1);
    EXPECT_EQ(c.State(kGannFanCommand), 1);
    EXPECT_EQ(c.Join().GetMode(), 4);
}

TEST_F(ChartJoin, PanModeDragMovesBarsAndValues) {
    ChartOnScreen c(ToolDir());
    c.Command(45601);
    const int32_t start = c.Start();
    const CPoint from = c.At(start + 40, (c.Low() + c.High()) / 2);
    const double before = c.wnd.Chart().YToValue(0, "", from.y);
    const int bar = c.wnd.Chart().IndexToX(start + 41) - c.wnd.Chart().IndexToX(start + 40);
    c.Drag(from, CPoint(from.x + 3 * bar + bar / 2, from.y + 40));
    EXPECT_EQ(c.Start(), start - 3);
    // The value that was under the pointer's start went down with it (the axis keeps its
    // rounded scale steps, so within a few pixels).
    EXPECT_GT(c.wnd.Chart().GetValueOffset(0), 0);
    EXPECT_NEAR(c.wnd.Chart().ValueToY(0, "", before), from.y + 40, 8);
    EXPECT_TRUE(c.Tools().empty());
}

TEST_F(ChartJoin, ScreenshotOfAChartWithToolsAndSymbols) {
    ChartOnScreen c(ToolDir());
    const int32_t s = c.Start();
    const double lo = c.Low(), hi = c.High(), mid = (lo + hi) / 2;
    // Trend line and Gann fan placed with the mouse, as a user does.
    c.Command(kTrendLineCommand);
    c.Drag(c.At(s + 4, lo), c.At(s + 50, hi));
    GetCommonVar()->m_clrDrawDefault = RGB(0, 220, 255);
    c.Command(kGannFanCommand);
    c.Drag(c.At(s + 45, mid), c.At(s + 62, hi));
    // Two symbols: an up arrow and a star, one click each.
    GetCommonVar()->m_clrDrawDefault = RGB(255, 60, 60);
    c.Command(50060);
    const CPoint up = c.At(s + 20, lo);
    c.wnd.OnElementLButtonDown(0, up.x, up.y);
    c.wnd.OnElementLButtonUp(0, up.x, up.y);
    c.Command(50062 + 30);
    const CPoint star = c.At(s + 70, hi);
    c.wnd.OnElementLButtonDown(0, star.x, star.y);
    c.wnd.OnElementLButtonUp(0, star.x, star.y);
    // The text box asks for its text in a dialog: placed directly with its text.
    auto text = std::make_shared<CTextAssistor>();
    text->m_pOwner = &c.Join().DrawChart();
    text->m_nPaneIndex = 0;
    text->m_lLeft = int64_t(c.wnd.Chart().GetBars()->GetTime(s + 60));
    text->m_lRight = int64_t(c.wnd.Chart().GetBars()->GetTime(s + 52));
    text->m_fTop = lo + (hi - lo) * 0.1;
    text->m_fBottom = lo + (hi - lo) * 0.3;
    text->m_strText = "突破前高\n注意回踩";
    text->m_color = RGB(255, 255, 255);
    text->m_colorBK = RGB(40, 40, 110);
    c.Join().Tools().AddTool(text);
    c.Join().Tools().SaveTools();
    ASSERT_EQ(c.Tools().size(), 5u);
    EXPECT_EQ(Saved().size(), 5u);

    c.wnd.Invalidate();
    c.wnd.UpdateWindow();
    const std::string png = std::string(TARROW_BINARY_DIR) + "/drawtools-chart-screenshot.png";
    ASSERT_TRUE(platform::SaveWindowScreenshot(&c.wnd, png));
    EXPECT_GE(c.ColourAlong(c.At(s + 4, lo), c.At(s + 50, hi)), 15);  // the fan crosses its end
    // The text box is filled with its background colour.
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&c.wnd, shot));
    const double ratio = shot.GetPixelRatio();
    text->BuildFigure();
    const CRect box = text->m_rcText;
    ASSERT_FALSE(box.IsRectEmpty());
    int filled = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            filled += (shot.GetPixel(int(x * ratio), int(y * ratio)) & 0xFFFFFF) == RGB(40, 40, 110);
    EXPECT_GT(filled, box.Width() * box.Height() / 4);
}

TEST_F(ChartJoin, RegressionChannelAndVolumesComeFromTheDataLayer) {
    ChartOnScreen c(ToolDir());
    IDrawChart* chart = c.Join().Tools().Chart();
    ASSERT_NE(chart, nullptr);
    const int32_t first = c.Start() + 5, last = first + 30;
    RegressionChannel got;
    ASSERT_TRUE(chart->CalcRegressionChannel(first, last, got));
    double l0 = 0, l1 = 0, above = 0, below = 0;
    int32_t hi = -1, lo = -1;
    ASSERT_TRUE(c.wnd.m_pDataLayer->CalcRegressionChannel(last, first, l0, l1, above, below, hi, lo));
    EXPECT_EQ(got.lineFirst, l0);
    EXPECT_EQ(got.lineLast, l1);
    EXPECT_EQ(got.maxAbove, above);
    EXPECT_EQ(got.maxBelow, below);
    EXPECT_EQ(got.highestIndex, hi);
    EXPECT_EQ(got.lowestIndex, lo);
    EXPECT_FALSE(chart->CalcRegressionChannel(first, 100000, got));  // past the bars held
    EXPECT_EQ(chart->GetBarPrice(first, 5), c.wnd.m_pDataLayer->GetVolume(first));
    // A regression band over those bars sits on the layer's line.
    CHGDLineTool band;
    band.m_pOwner = chart;
    band.m_nPaneIndex = 0;
    band.x1 = c.wnd.Chart().IndexToX(first);
    band.x2 = c.wnd.Chart().IndexToX(last);
    band.y1 = band.y2 = 100;
    band.MakeFigure(DrawMode::Kept);
    ASSERT_TRUE(band.m_bFitted);
    EXPECT_EQ(band.y1, c.wnd.Chart().ValueToY(0, std::string(), l0));
    EXPECT_EQ(band.y2, c.wnd.Chart().ValueToY(0, std::string(), l1));
}

// The right click that ends a fold line is the tool's: no menu opens, neither the chart's
// nor the view's. A right click on a pane opens the pane's own menu and only that; one the
// chart leaves alone (under the panes) goes on to the view's menu.
TEST_F(ChartJoin, RightClickEndingAFoldLineOpensNoMenu) {
    ChartOnScreen c(ToolDir());
    const int32_t s = c.Start();
    const CPoint a = c.At(s + 10, c.Low()), b = c.At(s + 20, c.High()), d = c.At(s + 30, c.Low());
    int menusOpened = 0;
    // A menu that opens runs its own loop: counted and closed by the steps.
    auto watchMenus = [&](MenuSteps& steps) {
        std::vector<std::function<void()>> list;
        for (int i = 0; i < 3; ++i)
            list.push_back([&] {
                if (GetOpenPopupMenuWindow()) {
                    ++menusOpened;
                    MenuKey(VK_ESCAPE);
                }
            });
        steps.Run(list);
    };
    auto rightClick = [&](CPoint p) {
        platform::InjectMouse(&c.wnd, WM_RBUTTONDOWN, p.x, p.y, MK_RBUTTON);
        platform::InjectMouse(&c.wnd, WM_RBUTTONUP, p.x, p.y);
        platform::ProcessPendingEvents();
    };

    ASSERT_EQ(c.Command(50000), 1);  // the fold line
    platform::InjectMouse(&c.wnd, WM_LBUTTONDOWN, a.x, a.y, MK_LBUTTON);
    platform::InjectMouse(&c.wnd, WM_MOUSEMOVE, b.x, b.y, MK_LBUTTON);
    platform::InjectMouse(&c.wnd, WM_LBUTTONUP, b.x, b.y);
    platform::InjectMouse(&c.wnd, WM_LBUTTONDOWN, d.x, d.y, MK_LBUTTON);
    platform::InjectMouse(&c.wnd, WM_LBUTTONUP, d.x, d.y);
    {
        MenuSteps steps;
        watchMenus(steps);
        rightClick(d);
        platform::PumpUntil([&] { return steps.steps.empty(); }, 2000);
    }
    ASSERT_EQ(c.Tools().size(), 1u);
    EXPECT_STREQ(c.Tools()[0]->GetTypeName(), "FoldLineTool");
    EXPECT_EQ(c.Join().GetMode(), 4);  // placed, back to selecting
    EXPECT_EQ(menusOpened, 0);
    EXPECT_EQ(c.host.contextMenus, 0);

    // on a pane with no tool: the pane's menu, not the view's after it
    {
        MenuSteps steps;
        watchMenus(steps);
        rightClick(c.At(s + 40, c.High()));
        platform::PumpUntil([&] { return steps.steps.empty(); }, 2000);
    }
    EXPECT_EQ(menusOpened, 1);
    EXPECT_EQ(c.host.contextMenus, 0);

    // under the panes (the time band) the chart leaves the click to the view
    const CPoint band = c.wnd.Chart().m_rcTimeBand.CenterPoint();
    rightClick(band);
    EXPECT_EQ(c.host.contextMenus, 1);
    EXPECT_EQ(c.host.from, c.wnd.m_hWnd);
}

// A click on the pane's name opens its menu, whose items answer the mouse although the
// press went to the drawing tools first; the formula editor chosen there has no window
// holding the mouse against it, and Enter in its text starts a new line.
TEST_F(ChartJoin, TheFormulaEditorChosenFromThePaneNameTakesEnterAsANewLine) {
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) + "/resources/DlgConfig.xml"));
    ChartOnScreen c(ToolDir());
    c.wnd.UpdateWindow();
    const CRect name = c.wnd.Chart().m_aPanes.at(0)->Prop().m_rcTitleName;
    ASSERT_FALSE(name.IsRectEmpty());
    std::string typed;
    bool stillOpen = false, opened = false;
    CWnd* captureInEditor = &c.wnd;
    chart::SetChartDialogObserver([&](CDlgTemplate& d) {
        auto* editor = dynamic_cast<CDlgFormula*>(&d);
        if (!editor) return;
        opened = true;
        platform::PostTask([&, editor] {
            captureInEditor = CWnd::GetCapture();
            MyRichEditCtrl* text = editor->m_pEditor;
            if (!text) return editor->EndDialog(IDCANCEL);
            text->SetWindowText("");
            text->SetFocus();  // where the toolkit puts it on the click that follows
            platform::InjectMouse(text, WM_LBUTTONDOWN, 20, 10, MK_LBUTTON);
            platform::InjectMouse(text, WM_LBUTTONUP, 20, 10);
            platform::InjectText("A:C;", text);
            platform::InjectKey(VK_RETURN, "\r");
            platform::InjectText("B:O;", text);
            typed = text->GetWindowText();
            stillOpen = editor->m_hWnd && editor->IsWindowVisible();
            if (editor->m_hWnd) editor->EndDialog(IDCANCEL);
        });
    });
    MenuSteps steps;
    std::function<void()> clickFirstItem = [&] {
        CWnd* open = GetOpenPopupMenuWindow();
        if (!open) return steps.steps.insert(steps.steps.begin(), clickFirstItem), void();
        CRect rc;
        open->GetClientRect(&rc);
        const CPoint first(rc.Width() / 2, 12);  // 修改指标公式
        platform::InjectMouse(open, WM_MOUSEMOVE, first.x, first.y);
        platform::InjectMouse(open, WM_LBUTTONDOWN, first.x, first.y);
        platform::InjectMouse(open, WM_LBUTTONUP, first.x, first.y);
    };
    steps.Run({clickFirstItem});
    const CPoint at = name.CenterPoint();
    platform::InjectMouse(&c.wnd, WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
    platform::InjectMouse(&c.wnd, WM_LBUTTONUP, at.x, at.y);
    platform::PumpUntil([&] { return opened && !typed.empty(); }, 3000);
    chart::SetChartDialogObserver(nullptr);
    EXPECT_TRUE(opened) << "the menu's item chosen with the mouse";
    EXPECT_EQ(captureInEditor, nullptr);
    EXPECT_EQ(typed, "A:C;\nB:O;");
    EXPECT_TRUE(stillOpen);
}
