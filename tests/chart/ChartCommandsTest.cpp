// The chart's dialog commands driven offscreen (most-used indicators, formula editor,
// indicator parameters), PgUp/PgDn through the window's group, the hover tip's lines of
// a pane, and the marks of ex-rights events drawn from the pane's paint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChartTestSupport.h"
#include "chart/ChartActions.h"
#include "chart/PicTipOverlay.h"
#include "chart/TipPopups.h"
#include "common/MenuSteps.h"
#include "common/TestPlatform.h"
#include "formula_ui/DlgFormula.h"
#include "formula_ui/DlgFormulaParam.h"
#include "formula_ui/DlgMostUsedInd.h"
#include "marketdata/CQData.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"
#include "marketdata/Security.h"
#include "platform/App.h"
#include "platform/Input.h"
#include "ui/dialog/DlgTemplate.h"
#include "ui/dialog/SkinControls.h"
#include "ui/draw/DrawHelpers.h"

using namespace chart_test;
using chart::ChartOverlay;

namespace {

// Runs fn on the dialog once it is on screen, from the dialog's own modal loop.
void WhenShown(CDlgTemplate* dlg, std::shared_ptr<bool> running, std::function<void(CDlgTemplate*)> fn) {
    platform::PostTask([dlg, running, fn] {
        if (!*running) return;
        if (dlg->m_hWnd && dlg->IsWindowVisible())
            fn(dlg);
        else
            WhenShown(dlg, running, fn);
    });
}

class ChartCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureChartEnvironment();
        ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) +
                                                       "/resources/DlgConfig.xml"));
        host.Create(900, 600);
        ASSERT_TRUE(wnd.Create(&host));
        host.ShowWindow(SW_SHOW);
        wnd.Layer().FillBars(DayBars(300));
        wnd.OnDataChanged();
        wnd.MoveWindow(0, 0, 800, 500);
        platform::ProcessPendingEvents();
        wnd.Chart().SetEndIndex(300);  // the newest bars in view
        wnd.Chart().Layout();
        wnd.Chart().RecalcPanes();
        running = std::make_shared<bool>(true);
    }
    void TearDown() override {
        *running = false;
        chart::SetChartDialogObserver(nullptr);
        wnd.DestroyWindow();
        host.DestroyWindow();
    }
    // Every dialog a command opens goes to fn once shown; the names of their classes are kept.
    void Answer(std::function<void(CDlgTemplate*)> fn) {
        chart::SetChartDialogObserver([this, fn](CDlgTemplate& d) {
            opened.push_back(&d);
            WhenShown(&d, running, fn);
        });
    }
    std::vector<double> Values(const chart::ChartPicProp& p, size_t line) {
        std::vector<double> v;
        for (int32_t i = 0; i < 300; ++i) {
            double x = 0;
            v.push_back(p.m_pIndicator->m_aExps.at(line).GetValue(i, x) ? x : -1e300);
        }
        return v;
    }
    // The workspace's place: it shows the edit menu for a context-menu request that comes up
    // from a pane; counted here.
    struct ViewHost : HostWnd {
        int contextMenus = 0;
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
            if (msg == WM_CONTEXTMENU) ++contextMenus;
            return HostWnd::WindowProc(msg, wParam, lParam);
        }
    } host;
    TestChartWnd wnd;
    std::shared_ptr<bool> running;
    std::vector<CDlgTemplate*> opened;
};

TEST_F(ChartCommandsTest, MostUsedIndicatorsOpensModal) {
    bool shown = false;
    Answer([&](CDlgTemplate* d) {
        shown = dynamic_cast<CDlgMostUsedInd*>(d) != nullptr;
        d->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(wnd.OnLayoutCommand(chart::kCmdMostUsedInd, 0), 1);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(shown);
}

// 45603 on the selected MACD pane: OK gives the rows to the pane and to the catalogue, and the
// pane is computed again with them; Cancel changes nothing.
TEST_F(ChartCommandsTest, IndicatorParametersGoToThePaneAndTheCatalogue) {
    ChartOverlay& c = wnd.Chart();
    c.m_nSelectedPane = 2;
    chart::ChartPicProp& macd = c.m_aPanes[2]->Prop();
    ASSERT_EQ(macd.m_strIndicatorName, "MACD");
    CYBIndClass* catalogue = GetYBIndClass();
    const CKlineLight original = catalogue->GetAt(catalogue->Find("MACD"));
    const std::vector<double> before = Values(macd, 0);

    std::vector<double> offered;
    Answer([&](CDlgTemplate* d) {
        auto* params = dynamic_cast<CDlgFormulaParam*>(d);
        ASSERT_NE(params, nullptr);
        for (const CIndicatorParam& p : params->m_params) offered.push_back(p.m_dDefault);
        params->m_params.at(0).m_dDefault = 5;  // SHORT 12 -> 5
        d->EndDialog(IDOK);
    });
    EXPECT_EQ(wnd.OnLayoutCommand(chart::kCmdIndicatorParams, 0), 1);
    EXPECT_EQ(offered, (std::vector<double>{12, 26, 9}));
    EXPECT_EQ(catalogue->GetAt(catalogue->Find("MACD")).m_aParams.at(0).m_dDefault, 5);
    ASSERT_TRUE(macd.m_pIndicator);
    EXPECT_EQ(macd.m_pIndicator->m_aParams.at(0).m_dDefault, 5);
    EXPECT_DOUBLE_EQ(macd.m_pIndicator->GetParamValue(0), 5);
    const std::vector<double> after = Values(macd, 0);
    EXPECT_NE(after, before);

    Answer([&](CDlgTemplate* d) {
        dynamic_cast<CDlgFormulaParam*>(d)->m_params.at(0).m_dDefault = 7;
        d->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(wnd.OnLayoutCommand(chart::kCmdIndicatorParams, 0), 1);
    EXPECT_EQ(catalogue->GetAt(catalogue->Find("MACD")).m_aParams.at(0).m_dDefault, 5);
    EXPECT_EQ(Values(macd, 0), after);
    catalogue->Update(original);
}

// 45018 opens the editor with the selected pane's own indicator; OK keeps the edited
// formula and the pane computes it at once.
TEST_F(ChartCommandsTest, FormulaEditorOpensWithThePanesIndicatorAndRecomputesIt) {
    ChartOverlay& c = wnd.Chart();
    c.m_nSelectedPane = 2;
    chart::ChartPicProp& macd = c.m_aPanes[2]->Prop();
    CYBIndClass* catalogue = GetYBIndClass();
    const CKlineLight original = catalogue->GetAt(catalogue->Find("MACD"));
    const std::string edited = "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\nDEA:EMA(DIF,MID);\nMACD:(DIF-DEA)*4,COLORSTICK;";
    std::string name, text;
    Answer([&](CDlgTemplate* d) {
        auto* editor = dynamic_cast<CDlgFormula*>(d);
        ASSERT_NE(editor, nullptr);
        name = editor->m_indicator.m_strName;
        ASSERT_NE(editor->m_pEditor, nullptr);
        text = editor->m_pEditor->GetWindowText();
        editor->m_pEditor->SetWindowText(edited);
        editor->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        if (editor->m_hWnd && editor->IsWindowVisible()) editor->EndDialog(IDCANCEL);  // OK refused
    });
    const std::vector<double> before = Values(macd, 2);
    EXPECT_EQ(wnd.OnLayoutCommand(chart::kCmdFormula, 0), 1);
    EXPECT_EQ(name, "MACD");
    EXPECT_EQ(text, original.m_strFormula);
    EXPECT_EQ(catalogue->GetAt(catalogue->Find("MACD")).m_strFormula, edited);
    ASSERT_TRUE(macd.m_pIndicator);
    EXPECT_EQ(macd.m_pIndicator->m_strFormula, edited);
    const std::vector<double> after = Values(macd, 2);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 100; i < after.size(); ++i)
        if (before[i] > -1e299) {
            EXPECT_NEAR(after[i], 2 * before[i], 1e-9) << i;
        }
    catalogue->Update(original);
}

// The pane menu, from a right click over a pane or a click on its title's indicator name:
// each entry opens its dialog for that pane (the pane becomes the selected one).
TEST_F(ChartCommandsTest, PaneMenuOpensTheFormulaDialogsForThatPane) {
    ChartOverlay& c = wnd.Chart();
    ASSERT_GE(c.GetPaneCount(), 3);
    wnd.Invalidate(FALSE);
    wnd.UpdateWindow();
    platform::ProcessPendingEvents();
    struct Case {
        const char* what;
        int pane;
        bool onTitleName;
        int downs;  // menu entries stepped through before Enter
        const char* dialog;
        const char* indicator;  // the editor's indicator, when the dialog is the editor
    };
    const Case cases[] = {
        {"right click, first entry", 2, false, 1, "formula", "MACD"},
        {"right click, second entry", 2, false, 2, "params", ""},
        {"right click, third entry", 1, false, 3, "mostused", ""},
        {"title name, first entry", 1, true, 1, "formula", "VOL"},
        {"title name, third entry", 2, true, 3, "mostused", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        opened.clear();
        c.m_nSelectedPane = -1;
        std::string kind, name;
        Answer([&](CDlgTemplate* d) {
            if (auto* f = dynamic_cast<CDlgFormula*>(d)) kind = "formula", name = f->m_indicator.m_strName;
            if (dynamic_cast<CDlgFormulaParam*>(d)) kind = "params";
            if (dynamic_cast<CDlgMostUsedInd*>(d)) kind = "mostused";
            d->EndDialog(IDCANCEL);
        });
        const chart::ChartPicProp& p = c.m_aPanes[static_cast<size_t>(k.pane)]->Prop();
        CPoint at = p.m_rcPlot.CenterPoint();
        if (k.onTitleName) {
            ASSERT_FALSE(p.m_rcTitleName.IsRectEmpty());
            at = p.m_rcTitleName.CenterPoint();
        }
        std::vector<std::function<void()>> steps;
        for (int n = 0; n < k.downs; ++n) steps.push_back([] { MenuKey(VK_DOWN); });
        steps.push_back([] { MenuKey(VK_RETURN); });
        MenuSteps later;
        later.Run(steps);
        if (k.onTitleName) {
            platform::InjectMouse(&wnd, WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
            platform::InjectMouse(&wnd, WM_LBUTTONUP, at.x, at.y);
        } else {
            platform::InjectMouse(&wnd, WM_RBUTTONDOWN, at.x, at.y, MK_RBUTTON);
            platform::InjectMouse(&wnd, WM_RBUTTONUP, at.x, at.y);
        }
        platform::PumpUntil([&] { return !kind.empty(); }, 3000);
        EXPECT_EQ(kind, k.dialog);
        EXPECT_EQ(name, k.indicator);
        EXPECT_EQ(c.m_nSelectedPane, k.pane);
        EXPECT_EQ(GetOpenPopupMenuWindow(), nullptr);
        // The pane's menu is the only one: the workspace's edit menu does not follow it.
        EXPECT_EQ(host.contextMenus, 0);
        chart::SetChartDialogObserver(nullptr);
    }
    // A right click outside every pane (the time band) opens nothing.
    opened.clear();
    Answer([&](CDlgTemplate* d) { d->EndDialog(IDCANCEL); });
    const CRect band = c.m_rcTimeBand;
    platform::InjectMouse(&wnd, WM_RBUTTONUP, band.CenterPoint().x, band.CenterPoint().y);
    platform::ProcessPendingEvents();
    EXPECT_EQ(GetOpenPopupMenuWindow(), nullptr);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(host.contextMenus, 1);  // there the workspace's menu is asked for
}

TEST(ChartSnap, NearestRowAboveOrBelow) {
    struct Case {
        int rows[4];  // close, high, low, open
        int from;
        bool up;
        int row, kind;
    };
    const Case cases[] = {
        {{120, 100, 150, 130}, 125, true, 120, 1},    // the close is the nearest above
        {{120, 100, 150, 130}, 120, true, 100, 2},    // from the close up: the high
        {{120, 100, 150, 130}, 100, true, -1, 0},     // nothing above the high
        {{120, 100, 150, 130}, 125, false, 130, 4},   // the open below
        {{120, 100, 150, 130}, 130, false, 150, 3},   // then the low
        {{120, 100, 150, 130}, 150, false, -1, 0},
        {{120, 100, -1, 130}, 140, false, -1, 0},     // an absent row is never taken
        {{120, 120, 150, 120}, 140, true, 120, 1},    // equal rows: the first kind
    };
    for (const Case& k : cases) {
        int kind = -7;
        EXPECT_EQ(chart::NearestSnapRow(k.rows, k.from, k.up, kind), k.row) << k.from << " " << k.up;
        if (k.row >= 0) { EXPECT_EQ(kind, k.kind) << k.from; }
    }
}

namespace {
// The drawing tools' slot while a tool is being placed: it keeps the kind the tool gets.
struct PlacingTools : chart::DrawToolOverlay {
    using chart::DrawToolOverlay::DrawToolOverlay;
    uint16_t GetMode() const override { return 5; }
    void SetPendingSnap(int kind) override { pending.push_back(kind); }
    std::vector<int> pending;
};
}  // namespace

// Up and Down while a tool is placed walk the pointer over the bar's price rows, one row a
// key, and the kind of each goes to the tool; the chart's zoom is left alone.
TEST_F(ChartCommandsTest, UpAndDownSnapThePointerWhilePlacing) {
    chart::SetDrawToolOverlayFactory([](CKlineChartWnd* w) { return std::make_shared<PlacingTools>(w); });
    TestChartWnd placing;
    ASSERT_TRUE(placing.Create(&host));
    chart::SetDrawToolOverlayFactory(nullptr);
    placing.Layer().FillBars(DayBars(300));
    placing.OnDataChanged();
    placing.MoveWindow(0, 0, 800, 500);
    placing.ShowWindow(SW_SHOW);
    platform::ProcessPendingEvents();
    ChartOverlay& c = placing.Chart();
    c.SetEndIndex(300);
    c.Layout();
    c.RecalcPanes();
    auto* tools = dynamic_cast<PlacingTools*>(placing.GetDrawToolOverlay().get());
    ASSERT_NE(tools, nullptr);
    const chart::ChartPicProp& price = c.m_aPanes[0]->Prop();
    const int32_t bar = c.GetStartIndex() + 40;
    const chart::IBarSource* bars = c.GetBars();
    const int close = price.PriceToY(bars->GetClose(bar), false), high = price.PriceToY(bars->GetHigh(bar), false),
              low = price.PriceToY(bars->GetLow(bar), false), open = price.PriceToY(bars->GetOpen(bar), false);
    ASSERT_LT(high, low);
    const int visible = c.GetVisibleCount();
    auto pointer = [&] {
        CPoint pt;
        GetCursorPos(&pt);
        placing.ScreenToClient(&pt);
        return pt;
    };
    CPoint start(c.IndexToX(bar), low + 3);
    placing.ClientToScreen(&start);
    platform::MovePointer(start.x, start.y);
    platform::ProcessPendingEvents();
    // From below the low, Up visits every row upward in order.
    std::vector<std::pair<int, int>> rows = {{low, 3}, {open, 4}, {close, 1}, {high, 2}};
    std::sort(rows.begin(), rows.end(), [](auto a, auto b) { return a.first > b.first; });
    rows.erase(std::unique(rows.begin(), rows.end(), [](auto a, auto b) { return a.first == b.first; }), rows.end());
    std::vector<int> kinds;
    for (const auto& [row, kind] : rows) {
        EXPECT_EQ(placing.OnElementKeyDown(0x26, 1, 0), 1);
        EXPECT_EQ(pointer(), CPoint(c.IndexToX(bar), row));
        EXPECT_EQ(tools->m_nSnapY, row);
        EXPECT_EQ(tools->m_nSnapKind, kind);
        kinds.push_back(kind);
    }
    EXPECT_EQ(tools->pending, kinds);
    EXPECT_EQ(c.m_bPointerMoved, 1);
    // Above the high Up finds nothing; Down goes back one row.
    EXPECT_EQ(placing.OnElementKeyDown(0x26, 1, 0), 1);
    EXPECT_EQ(pointer().y, rows.back().first);
    EXPECT_EQ(placing.OnElementKeyDown(0x28, 1, 0), 1);
    EXPECT_EQ(pointer().y, rows[rows.size() - 2].first);
    EXPECT_EQ(c.GetVisibleCount(), visible);  // no zoom while placing
    placing.DestroyWindow();
}

TEST_F(ChartCommandsTest, PageKeysStepThroughTheGroup) {
    CGroup group;
    std::vector<std::unique_ptr<CSecurity>> keep;
    for (const char* code : {"600000", "600036", "000001"}) {
        auto s = std::make_unique<CSecurity>();
        s->SetCode(CIndSecuCode(1, code));
        group.m_members.push_back(s.get());
        keep.push_back(std::move(s));
    }
    wnd.SetSecurity(CIndSecuCode(1, "600000"), &group);
    EXPECT_EQ(wnd.OnElementKeyDown(0x22, 1, 0), 1);  // PgDn: the next member
    EXPECT_EQ(wnd.GetDataLayer()->GetCode(), CIndSecuCode(1, "600036"));
    EXPECT_EQ(wnd.OnElementKeyDown(0x22, 2, 0), 1);  // twice more: round to the first
    EXPECT_EQ(wnd.GetDataLayer()->GetCode(), CIndSecuCode(1, "600000"));
    EXPECT_EQ(wnd.OnElementKeyDown(0x21, 1, 0), 1);  // PgUp wraps to the last
    EXPECT_EQ(wnd.GetDataLayer()->GetCode(), CIndSecuCode(1, "000001"));
    wnd.m_group.m_members.clear();
}

// Ctrl with the paging keys scrolls the plain chart's range: Home to the first bars, End
// to the newest, Left and Right by bars, PgUp and PgDn by pages; the cursor stays inside.
TEST_F(ChartCommandsTest, CtrlPagingKeysScrollTheRange) {
    ChartOverlay& c = wnd.Chart();
    c.SetVisibleCount(60);
    c.SetEndIndex(300);
    c.Layout();
    const int32_t v = c.GetVisibleCount();
    ASSERT_EQ(c.GetEndIndex(), 300);
    const int32_t newest = c.GetStartIndex();  // the newest bars in view, a margin after them
    platform::InjectKey(VK_CONTROL, "", MK_CONTROL, true, &wnd);  // held down
    ASSERT_LT(GetKeyState(VK_CONTROL), 0);
    struct Step {
        const char* name;
        UINT key, count;
        int32_t start, end;
    } steps[] = {{"Home", VK_HOME, 1, 0, v},           {"Right", VK_RIGHT, 3, 3, v + 3},
                 {"PgDn", VK_NEXT, 1, v + 3, 2 * v + 3}, {"PgUp", VK_PRIOR, 1, 3, v + 3},
                 {"End", VK_END, 1, newest, 300},       {"Left", VK_LEFT, 2, 298 - v, 298},
                 {"PgDn past the end", VK_NEXT, 4, newest, 300}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(wnd.OnElementKeyDown(s.key, s.count, 0), 1);
        EXPECT_EQ(c.GetStartIndex(), s.start);
        EXPECT_EQ(c.GetEndIndex(), s.end);
        EXPECT_EQ(c.GetVisibleCount(), v);
    }
    EXPECT_FALSE(c.m_bCursorMode);  // Ctrl+Left scrolls; it does not take up the cursor
    // A cursor scrolled out of the range comes into it, on its bar's close.
    platform::InjectKey(VK_CONTROL, "", 0, false, &wnd);
    EXPECT_EQ(wnd.OnElementKeyDown(VK_LEFT, 1, 0), 1);
    ASSERT_TRUE(c.m_bCursorMode);
    platform::InjectKey(VK_CONTROL, "", MK_CONTROL, true, &wnd);
    EXPECT_EQ(wnd.OnElementKeyDown(VK_HOME, 1, 0), 1);
    EXPECT_EQ(c.GetCursorIndex(), v - 1);
    EXPECT_EQ(c.m_nCursorY, c.ValueToY(0, std::string(), wnd.Layer().GetClose(v - 1)));
    platform::InjectKey(VK_CONTROL, "", 0, false, &wnd);  // let go
    ASSERT_GE(GetKeyState(VK_CONTROL), 0);
}

// An ex-rights event inside the view: its mark sits at the foot of the price pane under
// the first bar of its day, and the tip over the mark names the mode and the event.
struct ExRightsCase {
    const char* name;
    bool minutes;
};

class ExRightsTest : public ChartCommandsTest, public ::testing::WithParamInterface<ExRightsCase> {};

TEST_P(ExRightsTest, MarkAndTipAtTheEventsFirstBar) {
    const bool minutes = GetParam().minutes;
    ChartOverlay& c = wnd.Chart();
    if (minutes) {
        wnd.Layer().FillBars(FiveMinuteBars(6), PicDataLayer::kMinute, 5);
        c.Reset();
        c.CalcRects();
        c.SetEndIndex(288);
        c.Layout();
        c.RecalcPanes();
    }
    const int32_t bar = minutes ? 48 * 5 : 250;  // minutes: the first bar of the sixth day
    ASSERT_GE(bar, c.GetStartIndex());
    ASSERT_LT(bar, c.GetEndIndex());
    const int64_t barKey = static_cast<int64_t>(wnd.Layer().GetTime(bar));
    CSingleCQDataPerSecu event;
    event.m_nDate = static_cast<uint32_t>(minutes ? barKey / 10000 : barKey);
    event.m_nCash = 2500000;  // 2.5 yuan per 10 shares
    auto series = std::make_shared<CDayData>("test", nullptr, minutes ? 3 : 4, minutes ? 5 : 1);
    series->Write().ExRights().Insert(event);

    const chart::ChartPicProp& main = c.m_aPanes[0]->Prop();
    const int x = c.IndexToX(bar);
    const CRect foot(x - 8, main.m_rcPane.bottom - 16, x + 9, main.m_rcPane.bottom);
    Snapshot plain(800, 500);
    wnd.DrawClient(&plain.dc);
    wnd.Layer().AttachSeries(series);
    Snapshot marked(800, 500);
    wnd.DrawClient(&marked.dc);
    const COLORREF ink = GetCommonVar()->Colors()[CommonColor::uniDate_Time];
    EXPECT_GT(marked.Count(foot, ink), plain.Count(foot, ink));
    int elsewhere = 0;  // nothing else changed
    for (int yy = 0; yy < 500; ++yy)
        for (int xx = 0; xx < 800; ++xx)
            elsewhere += !foot.PtInRect(CPoint(xx, yy)) && plain.At(xx, yy) != marked.At(xx, yy);
    EXPECT_EQ(elsewhere, 0);

    std::vector<std::string> lines;
    EXPECT_EQ(main.GetTipText(lines, CPoint(x, main.m_rcPane.bottom - 3)), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"下除权", event.GetDescription()}));
    lines.clear();
    EXPECT_EQ(main.GetTipText(lines, CPoint(x + 20, main.m_rcPane.bottom - 3)), 0);
    EXPECT_TRUE(lines.empty());
    // The hover over the mark asks the pane: the multi-line tip gets its lines.
    chart::CTipMulti* multi = chart::GetTipMulti(true);
    ASSERT_TRUE(multi && multi->m_hWnd);
    auto tip = std::dynamic_pointer_cast<chart::PicTipOverlay>(wnd.GetTipOverlay());
    ASSERT_TRUE(tip);
    multi->m_pending.clear();
    tip->CollectTips(CPoint(x, main.m_rcPane.bottom - 3));
    ASSERT_EQ(multi->m_pending.size(), 2u);
    EXPECT_EQ(multi->m_pending[0].text, "下除权");
    EXPECT_EQ(multi->m_pending[1].text, event.GetDescription());
    EXPECT_EQ(multi->m_pOwner, &wnd);
    tip->CollectTips(CPoint(x + 20, main.m_rcPane.bottom - 3));
    EXPECT_TRUE(multi->m_pending.empty());
    multi->ShowTip(nullptr, false, false);

    wnd.Layer().SetAdjustMode(1);
    EXPECT_EQ(main.GetTipText(lines, CPoint(x, main.m_rcPane.bottom - 3)), 1);
    EXPECT_EQ(lines.at(0), "上除权");
    wnd.Layer().AttachSeries(nullptr);
}

INSTANTIATE_TEST_SUITE_P(DayAndMinute, ExRightsTest,
                         ::testing::Values(ExRightsCase{"day", false}, ExRightsCase{"five_minutes", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The icon strip is square icons of its height; icon 3 (a dot) is white at its centre.
TEST(ChartArt, IconStripOfSquareBlackAndWhiteIcons) {
    EnsureChartEnvironment();
    CBitmap strip;
    ASSERT_TRUE(strip.LoadBitmap(chart::ChartPic::kIconStripId));
    const CSize size = strip.GetSize();
    ASSERT_EQ(size.cy, 17);
    ASSERT_EQ(size.cx % size.cy, 0);
    EXPECT_GE(size.cx / size.cy, 10);
    for (int x = 0; x < size.cx; ++x)
        for (int y = 0; y < size.cy; ++y) {
            const COLORREF px = strip.GetPixel(x, y) & 0xFFFFFF;
            ASSERT_TRUE(px == 0 || px == 0xFFFFFF) << x << "," << y;
        }
    EXPECT_EQ(strip.GetPixel(2 * 17 + 8, 8) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(strip.GetPixel(2 * 17 + 0, 0) & 0xFFFFFF, 0u);
}

// Grid lines copied from a pattern strip put the very pixels the piece-by-piece dashes put,
// also over a background that is not blank and for lines longer than one strip.
TEST(ChartGrid, StripLinesEqualPieceByPieceDashes) {
    EnsureChartEnvironment();
    const struct {
        int gap, dash, width;
        bool vertical;
        int length;
    } cases[] = {{3, 1, 1, false, 1800}, {3, 1, 1, true, 333}, {1, 3, 1, false, 5000},
                 {1, 3, 1, true, 901},   {0, 4, 1, true, 200},  {3, 1, 2, false, 300},
                 {3, 1, 1, false, 0}};
    const COLORREF ink = RGB(90, 90, 140);
    for (const auto& c : cases) {
        Snapshot a(5200, 40), b(5200, 40);
        for (Snapshot* s : {&a, &b}) {
            s->dc.FillSolidRect(0, 0, 5200, 40, RGB(10, 20, 30));
            s->dc.FillSolidRect(100, 0, 50, 40, RGB(200, 0, 0));  // something under the line
        }
        CPen pa(PS_SOLID, c.width, ink), pb(PS_SOLID, c.width, ink);
        CPen* oa = a.dc.SelectObject(&pa);
        CPen* ob = b.dc.SelectObject(&pb);
        const int x2 = c.vertical ? 7 : 7 + c.length, y2 = c.vertical ? 3 + std::min(c.length, 36) : 3;
        chart::DrawGridLine(&a.dc, c.width, ink, c.gap, c.dash, 7, 3, x2, y2);
        DrawDashedLine(&b.dc, c.gap, c.dash, 7, 3, x2, y2);
        a.dc.SelectObject(oa);
        b.dc.SelectObject(ob);
        EXPECT_EQ(a.Pixels(), b.Pixels()) << c.gap << "/" << c.dash << " width " << c.width
                                          << (c.vertical ? " vertical " : " horizontal ") << c.length;
    }
}

}  // namespace

// The trend workspace names the security at the top right of the price pane; where the
// newest bars run up there, the name goes to a corner they leave free instead of lying
// under their candles. Either way it covers no candle or curve.
TEST_F(ChartCommandsTest, TheTrendNameKeepsClearOfTheNewestCandles) {
    chart::ChartOverlay& c = wnd.Chart();
    const chart::ChartPicProp& main = c.m_aPanes[0]->Prop();
    const CommonColorTable& colors = GetCommonVar()->Colors();
    const COLORREF ground[] = {colors[CommonColor::uniPic_BackGround], colors[CommonColor::uniPic_GridLine],
                               colors[CommonColor::uniPic_Axe]};
    struct Name {
        CRect box;        // where the name's pixels are
        int covered = 0;  // chart pixels (not ground) the name changed
    };
    const auto paintName = [&] {
        c.Layout();
        c.RecalcPanes();
        c.m_trendName = {};
        Snapshot plain(800, 500);
        wnd.DrawClient(&plain.dc);
        c.m_trendName = [] { return std::string("平安银行"); };
        Snapshot named(800, 500);
        wnd.DrawClient(&named.dc);
        c.m_trendName = {};
        Name n;
        const CRect plot = main.m_rcPlot;
        for (int y = plot.top; y < plot.bottom; ++y)
            for (int x = plot.left; x < plot.right; ++x) {
                const COLORREF was = plain.At(x, y);
                if (named.At(x, y) == was) continue;
                if (std::find(std::begin(ground), std::end(ground), was) == std::end(ground)) ++n.covered;
                n.box.UnionRect(n.box, CRect(x, y, x + 1, y + 1));
            }
        return n;
    };
    const CRect topRight(main.m_rcPlot.right - 112, main.m_rcPlot.top + 12, main.m_rcPlot.right - 10,
                         main.m_rcPlot.top + 58);
    // The newest twelve bars run below (or above) everything before them.
    const auto newest = [&](bool above) {
        std::vector<CFloatDayItem> bars = DayBars(300);
        double top = 0, bottom = 1e9;
        for (const CFloatDayItem& b : bars) top = std::max(top, double(b.m_fHigh)), bottom = std::min(bottom, double(b.m_fLow));
        for (int k = 0; k < 12; ++k) {
            // Built apart and copied in whole: the packed records are not aligned in the vector.
            CFloatDayItem b = bars[bars.size() - 12 + k];
            const double low = above ? top + 0.1 * k : bottom - 1.5 - 0.1 * k;
            b.m_fLow = low;
            b.m_fOpen = low + 0.05;
            b.m_fClose = low + 0.4;
            b.m_fHigh = low + 0.45;
            bars[bars.size() - 12 + k] = b;
        }
        wnd.Layer().FillBars(bars);
        c.SetEndIndex(300);
    };
    // Falling away from the top right: the name has its place there.
    newest(false);
    Name n = paintName();
    EXPECT_GT(n.box.Width(), 20) << "the name is drawn";
    EXPECT_TRUE(topRight.PtInRect(n.box.CenterPoint())) << n.box.left << "," << n.box.top;
    EXPECT_EQ(n.covered, 0);

    newest(true);
    n = paintName();
    ASSERT_GT(n.box.Width(), 20) << "the name is drawn";
    EXPECT_FALSE(topRight.PtInRect(n.box.CenterPoint())) << "the newest candles run through the top right";
    EXPECT_EQ(n.covered, 0) << "candle and curve pixels under the name";
    // and no bar runs through the name
    const chart::PaneMapping m = c.m_aPanes[0]->Mapping(false);
    for (int32_t i = c.GetStartIndex(); i < c.GetEndIndex(); ++i) {
        const int x = m.indexToX(i);
        if (x < n.box.left - 3 || x > n.box.right + 3) continue;
        EXPECT_TRUE(m.valueToY(wnd.Layer().GetLow(i)) < n.box.top || m.valueToY(wnd.Layer().GetHigh(i)) >= n.box.bottom)
            << "bar " << i;
    }
}
