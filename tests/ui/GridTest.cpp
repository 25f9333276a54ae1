// The windowless grid: page arithmetic, scrolling by rows and columns, the overlays
// (resize, sort, select), hit tests, style keys, the thin scroll bar and the quote list over
// the data centre's security table.
#include <gtest/gtest.h>

#include <cstdlib>

#include <tinyxml2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GridTestSupport.h"
#include "common/LayoutTestHost.h"
#include "common/TestPlatform.h"
#include "ui/grid/GridUI.h"
#include "ui/grid/ReportWnd.h"
#include "ui/grid/XScrollBar.h"
#include "foundation/CommonColors.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"
#include "marketdata/DayDataPool.h"
#include "marketdata/FakeChannel.h"
#include "marketdata/QuoteFeed.h"
#include "protocol/Bodies.h"
#include "protocol/Wire.h"
#include "marketdata/Security.h"
#include "platform/Input.h"
#include "platform/Services.h"
#include "ui/element/ElementEnv.h"

using grid_test::Canvas;

namespace {

// A grid over "r<n>" rows, one text per column, filled as hosts do.
struct TextGrid {
    // The grid being exercised. Its page is built through m_fnFillPage, which the constructor
    // points at Fill with this captured, so a TextGrid must stay at the address it was built at: a
    // copy's grid would still fill the original's rows.
    CGridUI grid;
    // One label per data row ("r0", "r1", ...), indexed by row number; Fill writes a row's label
    // into every cell of that row.
    std::vector<std::string> data;

    // Adds the columns "c0", "c1", ... each width pixels wide, then stores the column and row
    // counts in the grid's 16-bit fields; the constructor itself builds no page.
    TextGrid(int rows, int columns, int width = 50) {
        for (int c = 0; c < columns; ++c) grid.AddTitle("c" + std::to_string(c), width);
        grid.m_nColumnCount = int16_t(columns);
        for (int r = 0; r < rows; ++r) data.push_back("r" + std::to_string(r));
        grid.m_nRowCount = int16_t(rows);
        // Every refill the grid asks for, after a layout or a scroll, lands in Fill below.
        grid.m_fnFillPage = [this] { Fill(); };
    }
    // Builds only the visible page: up to m_nPageRows rows from m_nTopRow, fewer when the data
    // runs out, none when the top row is past the end. With 30 rows and 9 page rows, top 21 gives
    // min(9, 30 − 21) = 9 rows; top 25 would give 5.
    void Fill() {
        int top = grid.m_nTopRow;
        int n = top < int(data.size()) ? std::min<int>(grid.m_nPageRows, int(data.size()) - top) : 0;
        // The factory makes text cells, which is what lets the loop below and FirstText cast every
        // cell to GridTextField.
        grid.ResizePage(n, grid.m_nColumnCount, [] { return std::make_shared<GridTextField>(); });
        for (int i = 0; i < n; ++i)
            for (auto& cell : grid.m_rows[size_t(i)]->m_cells)
                static_cast<GridTextField&>(*cell).m_strText = data[size_t(top + i)];
    }
    // Text of the first visible row's first cell, or "" for an empty page; a scroll test compares
    // it with "r" + top row to prove the page was refilled from the new top.
    std::string FirstText() const {
        return grid.m_rows.empty() ? "" : static_cast<GridTextField&>(*grid.m_rows[0]->m_cells[0]).m_strText;
    }
};

TEST(GridPage, RowsPerPageAndPageRows) {
    // lineHeight and height set the inner rectangle; title, hscroll and twoColumns are the flags;
    // the last two fields are the expected rows per page and page rows.
    struct Case {
        int lineHeight, height, title, hscroll, twoColumns, rowsPerPage, pageRows;
    } cases[] = {
        {20, 210, 1, 1, 0, 8, 8},        // 10 - title - horizontal strip
        {20, 210, 1, 1, 1, 8, 16},       // two-column mode doubles the page
        {1, 700, 0, 0, 0, 500, 500},     // clamped to 500
        {1, 700, 0, 0, 1, 500, 1000},
        {20, 30, 1, 1, 0, 1, 1},         // nothing left: one row
        {0, 300, 0, 0, 0, 1, 1},         // no line height: one row
        {24, 218, 0, 0, 0, 9, 9},
    };
    // Each case gets a fresh grid, so no value carries over from the case before.
    for (const Case& c : cases) {
        CGridUI grid;
        grid.m_nLineHeight = int16_t(c.lineHeight);
        grid.m_bShowTitle = c.title;
        grid.m_bNeedHScroll = c.hscroll;
        grid.m_bShow2Column = c.twoColumns;
        grid.m_rcInner = CRect(0, 0, 300, c.height);
        // The cases show both results are kept between 1 and 500 rows per page, and that
        // two-column mode only doubles m_nPageRows.
        grid.RecalcPage();
        EXPECT_EQ(grid.m_nRowsPerPage, c.rowsPerPage) << c.lineHeight << "/" << c.height;
        EXPECT_EQ(grid.m_nPageRows, c.pageRows) << c.lineHeight << "/" << c.height;
    }
    // The scrolling base has no upper clamp and no doubling.
    CScrollUI base;
    base.m_nLineHeight = 1;
    base.m_rcInner = CRect(0, 0, 10, 700);
    base.RecalcPage();
    // The same 700 one-pixel lines that CGridUI stops at 500.
    EXPECT_EQ(base.m_nPageRows, 700);
}

// 200 pixels at 20 per line are 10 lines; less the title that leaves 9 page rows over 30 data
// rows.
TEST(GridScroll, VerticalCodesMoveTheTopRowAndRefillThePage) {
    HostWnd host{400, 400};
    TextGrid t(30, 3);
    t.grid.m_nLineHeight = 20;
    t.grid.m_bShowTitle = 1;
    t.grid.m_bNeedVScroll = 1;
    // Attached before SetRect: the asserts that follow show SetRect is what lays out the page, the
    // bar and the rows.
    t.grid.Attach(&host);
    t.grid.SetRect(0, 0, 200, 200);  // 10 lines less the title: 9 rows
    ASSERT_EQ(t.grid.m_nPageRows, 9);
    // 30 rows − 9 page rows = 21, the last top row that still shows a full page.
    EXPECT_EQ(t.grid.m_nMaxTopRow, 21);
    EXPECT_TRUE(t.grid.m_bVScrollShown);
    // 200 − 194: the vertical bar takes a 6-pixel strip from the right of the inner rectangle.
    EXPECT_EQ(t.grid.m_rcInner.right, 194);  // the bar's strip
    struct Step {
        // changed is OnScroll's result, 1 only when the top row moved. Page steps move by 9 and
        // clamp: 1 → 10 → 19 → 21, not 28. SB_THUMBPOSITION leaves the top at 5 and reports no
        // change, while SB_THUMBTRACK 900 clamps to 21.
        int code, pos, top, changed;
    } steps[] = {
        {SB_LINEUP, 0, 0, 0},      {SB_LINEDOWN, 0, 1, 1},  {SB_PAGEDOWN, 0, 10, 1},
        {SB_PAGEDOWN, 0, 19, 1},   {SB_PAGEDOWN, 0, 21, 1}, {SB_LINEDOWN, 0, 21, 0},
        {SB_THUMBTRACK, 5, 5, 1},  {SB_THUMBPOSITION, 9, 5, 0}, {SB_ENDSCROLL, 0, 5, 0},
        {SB_THUMBTRACK, 900, 21, 1}, {SB_TOP, 0, 0, 1},     {SB_BOTTOM, 0, 21, 1},
        {SB_PAGEUP, 0, 12, 1},
    };
    // After each step the top row, the bar's position and the refilled page must agree, and the
    // page must stay 9 rows long.
    for (const Step& s : steps) {
        EXPECT_EQ(t.grid.OnScroll(s.code, s.pos, FALSE), s.changed) << s.code << " " << s.pos;
        EXPECT_EQ(t.grid.m_nTopRow, s.top) << s.code << " " << s.pos;
        EXPECT_EQ(t.grid.m_vScroll.GetInfo().nPos, s.top);
        EXPECT_EQ(t.FirstText(), "r" + std::to_string(s.top));
        EXPECT_EQ(t.grid.m_rows.size(), 9u);
    }
}

// 10 data rows against 16 page rows: everything fits, so there is nothing to scroll.
TEST(GridScroll, FewerRowsThanAPageHideTheBar) {
    HostWnd host{400, 400};
    TextGrid t(10, 2);
    t.grid.m_nLineHeight = 10;
    t.grid.m_bNeedVScroll = 1;
    // A top row set before layout; layout pulls it back to 0 because all rows fit.
    t.grid.m_nTopRow = 3;
    t.grid.Attach(&host);
    t.grid.SetRect(0, 0, 100, 160);  // 16 page rows
    EXPECT_EQ(t.grid.m_nPageRows, 16);
    EXPECT_FALSE(t.grid.m_bVScrollShown);
    EXPECT_EQ(t.grid.m_nTopRow, 0);
    EXPECT_EQ(t.grid.m_vScroll.GetInfo().nMax, 0);
    EXPECT_EQ(t.grid.m_vScroll.GetInfo().nPos, 0);
    EXPECT_EQ(t.grid.m_rcInner.right, 100);
    // Fill stops at the data, so the page holds 10 rows, not 16.
    EXPECT_EQ(t.grid.m_rows.size(), 10u);
    EXPECT_EQ(t.grid.OnScroll(SB_LINEDOWN, 0, FALSE), 0);
}

// Six 50-pixel columns make 300 pixels in a 200-pixel grid; column 0 stays put while the others
// scroll.
TEST(GridScroll, HorizontalScrollingMovesWholeColumns) {
    HostWnd host{400, 400};
    TextGrid t(5, 6, 50);  // 300 pixels of columns in 200
    t.grid.m_nLineHeight = 20;
    t.grid.m_bNeedHScroll = 1;
    t.grid.Attach(&host);
    t.grid.SetRect(0, 0, 200, 200);
    // The horizontal bar takes a 6-pixel strip from the bottom.
    EXPECT_EQ(t.grid.m_rcInner.bottom, 194);
    EXPECT_EQ(t.grid.m_hScroll.GetInfo().nMax, 4);  // 6 columns, 1 frozen
    // Unscrolled, columns 0–3 fill the 200 pixels (4 × 50) and column 4 begins out of sight.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(t.grid.IsColumnVisible(i)) << i;
    EXPECT_FALSE(t.grid.IsColumnVisible(4));
    struct Step {
        // lastHidden is the expected m_nLastHidden and bar position, running 0..4. SB_PAGERIGHT
        // from 1 only reaches 2; SB_LINERIGHT at 4 and SB_LINELEFT at 0 change nothing and return
        // 0; SB_THUMBTRACK 99 clamps to 4.
        int code, pos, lastHidden, changed;
    } steps[] = {
        {SB_LINELEFT, 0, 0, 0},  {SB_LINERIGHT, 0, 1, 1}, {SB_PAGERIGHT, 0, 2, 1},
        {SB_BOTTOM, 0, 4, 1},    {SB_LINERIGHT, 0, 4, 0}, {SB_THUMBTRACK, 2, 2, 1},
        {SB_TOP, 0, 0, 1},       {SB_THUMBTRACK, 99, 4, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(t.grid.OnScroll(s.code, s.pos, TRUE), s.changed) << s.code;
        EXPECT_EQ(t.grid.m_nLastHidden, s.lastHidden) << s.code;
        EXPECT_EQ(t.grid.m_hScroll.GetInfo().nPos, s.lastHidden) << s.code;
    }
    // Scrolled to the end: the frozen column stays, columns 1-4 are scrolled away.
    EXPECT_TRUE(t.grid.IsColumnVisible(0));
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(t.grid.IsColumnVisible(i)) << i;
    EXPECT_TRUE(t.grid.IsColumnVisible(5));
    // Column 5 is drawn straight after frozen column 0: 0 + 50.
    EXPECT_EQ(t.grid.m_titles[5]->m_nLeft, 50);
}

TEST(GridColumns, MoreThanThirtyOneAreRefused) {
    CGridUI grid;
    // kMaxColumns is 31: each of these adds succeeds and the 32nd is refused.
    for (int i = 0; i < CGridUI::kMaxColumns; ++i) EXPECT_TRUE(grid.AddTitle("t", 10)) << i;
    EXPECT_FALSE(grid.AddTitle("one too many", 10));
    EXPECT_EQ(grid.m_titles.size(), 31u);
    std::vector<std::shared_ptr<GridTitle>> many;
    for (int i = 0; i < 32; ++i) many.push_back(std::make_shared<GridTitle>(nullptr, "x", 5));
    // SetTitles takes all or nothing: 32 titles are refused and the 31 already there remain.
    EXPECT_FALSE(grid.SetTitles(many));
    EXPECT_EQ(grid.m_titles.size(), 31u);
    many.pop_back();
    EXPECT_TRUE(grid.SetTitles(many));
    // An accepted SetTitles also sets the column count.
    EXPECT_EQ(grid.m_nColumnCount, 31);
    grid.m_rcInner = CRect(0, 0, 1000, 100);
    grid.m_nLastHidden = 0;
    // 31 columns of 5 pixels are 155 pixels, well inside 1000, so every one is visible; index 31
    // is past the last column and reports not visible.
    grid.LayoutColumns();
    EXPECT_TRUE(grid.IsColumnVisible(30));
    EXPECT_FALSE(grid.IsColumnVisible(31));
}

// Records each sort callback as (column, direction) in a static list, which outlives any one test
// and is cleared before use.
struct SortRecord {
    static std::vector<std::pair<int, int>> calls;
    // direction is an unsigned char, so the descending step shows up in the list as 255.
    static void Callback(CWnd*, int column, unsigned char direction) { calls.push_back({column, direction}); }
};
std::vector<std::pair<int, int>> SortRecord::calls;

// Three 60-pixel columns: column 1 spans 60..120, so x 90 is inside it and clear of its separator.
TEST(GridOverlays, HeaderSortCyclesAndResetsTheOtherColumn) {
    HostWnd host{400, 400};
    TextGrid t(5, 3, 60);
    t.grid.m_nLineHeight = 20;
    t.grid.m_bShowTitle = 1;
    t.grid.m_bCanDrag = 1;
    t.grid.m_fnSort = &SortRecord::Callback;
    t.grid.Attach(&host);
    t.grid.SetRect(0, 0, 300, 200);
    SortRecord::calls.clear();
    // The middle of column 1's title (its separator sits at x 120).
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.grid.OnLButtonUp(0, 90, 10), 1);
    // Clicks cycle the direction 1, 255, 1, so three clicks end ascending again.
    EXPECT_EQ(t.grid.m_titles[1]->m_nSort, 1);
    std::vector<std::pair<int, int>> expected{{1, 1}, {1, 255}, {1, 1}};
    EXPECT_EQ(SortRecord::calls, expected);
    // x 150 lies in column 2: it takes the sort with direction 1 and column 1 goes back to 0.
    EXPECT_EQ(t.grid.OnLButtonUp(0, 150, 10), 1);
    EXPECT_EQ(t.grid.m_titles[1]->m_nSort, 0);
    EXPECT_EQ(t.grid.m_titles[2]->m_nSort, 1);
    EXPECT_EQ(t.grid.m_nSortColumn, 2);
}

TEST(GridOverlays, RowClickSelectsAndHitTestFindsTheRow) {
    HostWnd host{400, 400};
    TextGrid t(30, 2, 60);
    t.grid.m_nLineHeight = 20;
    t.grid.m_bShowTitle = 1;
    t.grid.m_bNeedVScroll = 1;
    t.grid.m_bCanDrag = 1;
    t.grid.Attach(&host);
    t.grid.SetRect(0, 0, 200, 200);
    // One line down makes data row 1 the top row.
    t.grid.OnScroll(SB_LINEDOWN, 0, FALSE);
    struct Case {
        int x, y, row;
    } cases[] = {{10, 25, 1}, {10, 39, 1}, {10, 40, 2}, {10, 199, 9}, {10, 5, -1}, {196, 50, -1}};
    for (const Case& c : cases) EXPECT_EQ(t.grid.HitTestRow(c.x, c.y), c.row) << c.x << "," << c.y;
    // y 65 is (65 − 20) / 20 = 2 rows down, plus top row 1: row 3 becomes selected.
    EXPECT_EQ(t.grid.OnLButtonUp(0, 10, 65), 1);
    EXPECT_EQ(t.grid.m_nSelectedRow, 3);
    EXPECT_EQ(t.grid.OnLButtonUp(0, 10, 5), 1);  // on the title: the sort overlay takes it
    EXPECT_EQ(t.grid.m_nSelectedRow, 3);
}

// Column 1 spans 60..120; the three drags below check a still drag, a clamped drag and the
// 10-pixel minimum.
TEST(GridOverlays, ColumnResizeKeepsTenPixelsAndAStillDragChangesNothing) {
    HostWnd host{400, 400};
    host.ShowWindow(SW_SHOW);
    TextGrid t(5, 3, 60);
    t.grid.m_nLineHeight = 20;
    t.grid.m_bShowTitle = 1;
    t.grid.m_bCanDrag = 1;
    t.grid.Attach(&host);
    t.grid.SetRect(0, 0, 300, 200);
    // Column 1 spans 60..120; its separator is at 120.
    t.grid.OnLButtonDown(0, 120, 10);
    // Press and release on the separator with no move: width stays 60 and the drag is reported
    // finished.
    t.grid.OnLButtonUp(0, 120, 10);
    EXPECT_EQ(t.grid.m_titles[1]->m_nWidth, 60);
    EXPECT_TRUE(t.grid.m_bDragFinished);

    t.grid.OnLButtonDown(0, 120, 10);
    // A new press clears m_bDragFinished until its release.
    EXPECT_FALSE(t.grid.m_bDragFinished);
    t.grid.OnMouseMove(0, 100, 10);
    t.grid.OnMouseMove(0, 65, 10);  // left of 60 + 10: the separator stays at 100
    t.grid.OnLButtonUp(0, 65, 10);
    // The drag to 100 set width 40; the move to 65 was refused because it is left of 60 + 10, so
    // release keeps 40 and column 2 now starts at 100.
    EXPECT_EQ(t.grid.m_titles[1]->m_nWidth, 40);
    EXPECT_EQ(t.grid.m_titles[2]->m_nLeft, 100);

    t.grid.OnLButtonDown(0, 100, 10);
    t.grid.OnMouseMove(0, 71, 10);
    t.grid.OnMouseMove(0, 30, 10);
    t.grid.OnLButtonUp(0, 30, 10);
    // The separator now sits at 100; 71 gives 71 − 60 = 11, and 30 is refused, so the width stays
    // 11.
    EXPECT_EQ(t.grid.m_titles[1]->m_nWidth, 11);
    EXPECT_GE(t.grid.m_titles[1]->m_nWidth, 10);
}

TEST(GridStyle, KeysFlagsFontsAndColours) {
    // Each case gives attributes and the expected font, sizes, two colours and title flag. The
    // cases show: the face defaults to "宋体"; the title size follows gridFontsize when
    // gridTitleFontsize is absent; an unparsable gridhighbk ends equal to gridbk; showTitle
    // accepts "true" and "1" but not "yes".
    struct Case {
        const char* xml;
        const char* face;
        int fontSize, titleSize;
        COLORREF gridbk, gridhighbk;
        int showTitle;
    } cases[] = {
        {"<g gridbk=\"RGB(1,2,3)\" gridhighbk=\"bad\" gridFontsize=\"14\" showTitle=\"true\"/>", "宋体", 14, 14,
         RGB(1, 2, 3), RGB(1, 2, 3), 1},
        {"<g gridfontName=\"Arial\" gridFontsize=\"12\" gridTitleFontsize=\"16\" showTitle=\"yes\"/>", "Arial",
         12, 16, RGB(0, 0, 0), RGB(0, 0, 0), 0},
        {"<g gridbk=\"RGB(9,9,9)\" gridhighbk=\"RGB(4,5,6)\" showTitle=\"1\"/>", "宋体", 0, 0, RGB(9, 9, 9),
         RGB(4, 5, 6), 1},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(c.xml), tinyxml2::XML_SUCCESS);
        CGridUI grid;
        // LoadStyle reads its keys from the root element's attributes, spelled exactly as in the
        // strings above.
        grid.LoadStyle(doc.RootElement());
        EXPECT_EQ(grid.m_strFontName, c.face) << c.xml;
        EXPECT_EQ(grid.m_nFontSize, c.fontSize) << c.xml;
        EXPECT_EQ(grid.m_nTitleFontSize, c.titleSize) << c.xml;
        EXPECT_EQ(grid.m_gridbk, c.gridbk) << c.xml;
        EXPECT_EQ(grid.m_gridhighbk, c.gridhighbk) << c.xml;
        EXPECT_EQ(grid.m_bShowTitle, c.showTitle) << c.xml;
    }
    tinyxml2::XMLDocument doc;
    doc.Parse("<g lineheight=\"22\" columnsize=\"4\" needvscroll=\"1\" sb_bkcolor=\"RGB(10,20,30)\" "
              "sb_thumbcolor=\"RGB(40,50,60)\"/>");
    CGridUI grid;
    // The layout keys fill line height, column count and the bar flag; the two sb_ colours reach
    // the bars, checked here on one bar each.
    grid.LoadStyle(doc.RootElement());
    EXPECT_EQ(grid.m_nLineHeight, 22);
    EXPECT_EQ(grid.m_nColumnCount, 4);
    EXPECT_EQ(grid.m_bNeedVScroll, 1);
    EXPECT_EQ(grid.m_vScroll.m_clrBack, RGB(10, 20, 30));
    EXPECT_EQ(grid.m_hScroll.m_clrThumb, RGB(40, 50, 60));
}

// Row 2 is selected and the top row is 0, so the third visible row is drawn highlighted.
TEST(GridDraw, TitleRowsAndSelectionPixels) {
    HostWnd host{400, 400};
    TextGrid t(30, 3, 60);
    t.grid.m_nLineHeight = 20;
    t.grid.m_bShowTitle = 1;
    t.grid.m_bNeedVScroll = 1;
    t.grid.m_bShowGridline = 1;
    t.grid.m_gridbk = RGB(20, 29, 37);
    t.grid.m_gridhighbk = RGB(49, 106, 197);
    t.grid.m_gridTitleBK = RGB(34, 50, 65);
    t.grid.m_gridline = RGB(200, 0, 0);
    t.grid.m_gridTitle = RGB(255, 255, 255);
    for (auto& title : t.grid.m_titles) title->m_strText = "代码";
    t.grid.Attach(&host);
    t.grid.SetRect(0, 0, 200, 200);
    t.grid.m_nSelectedRow = 2;
    Canvas canvas(200, 200);
    t.grid.Draw(&canvas.dc);
    // Only when TARROW_TEST_SHOTS is set is the picture saved; the checks below do not depend on
    // it.
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) canvas.Save(std::string(dir) + "/grid_page.png");
    // With 20-pixel lines the title band covers y 0..19 and row 0 covers 20..39, so y 39 is row
    // 0's bottom line and y 60..79 is the selected row; x 120 is the right edge of column 1.
    EXPECT_EQ(canvas.Pixel(3, 3), RGB(34, 50, 65));       // title band
    EXPECT_EQ(canvas.Pixel(3, 20), RGB(200, 0, 0));      // line under the titles
    EXPECT_EQ(canvas.Pixel(5, 30), RGB(20, 29, 37));     // row 0
    EXPECT_EQ(canvas.Pixel(5, 70), RGB(49, 106, 197));   // row 2, selected
    EXPECT_EQ(canvas.Pixel(120, 70), RGB(200, 0, 0));    // column separator in a row
    EXPECT_EQ(canvas.Pixel(5, 39), RGB(200, 0, 0));      // row line
    // Text was drawn in the selected row and in the titles.
    int light = 0, titleInk = 0;
    // Counts pixels in column 0 of the selected row, and below in the title band, that differ from
    // their background: anything over 5 means text was drawn there.
    for (int x = 0; x < 60; ++x)
        for (int y = 61; y < 79; ++y) light += canvas.Pixel(x, y) != RGB(49, 106, 197);
    for (int x = 0; x < 60; ++x)
        for (int y = 1; y < 18; ++y) titleInk += canvas.Pixel(x, y) != RGB(34, 50, 65);
    EXPECT_GT(light, 5);
    EXPECT_GT(titleInk, 5);
}

// ---------------------------------------------------------------- thin scroll bar

TEST(XScrollBar, ThumbGeometry) {
    struct Case {
        // The expected thumbs fit a thumb length of length × page / (max − min + page), at least
        // 6, placed at (pos − min) / (max − min) of the pixels left free. For 100 pixels over
        // 0..90 with page 10: 10 long, 90 free, so position 45 puts it at 45..55.
        int length, min, max, page, pos;
        CRect thumb;
    } cases[] = {
        {100, 0, 90, 10, 45, CRect(0, 45, 6, 55)},
        {100, 0, 90, 10, 0, CRect(0, 0, 6, 10)},
        {100, 0, 90, 10, 90, CRect(0, 90, 6, 100)},
        {100, 0, 10000, 1, 0, CRect(0, 0, 6, 6)},        // never thinner than 6
        {100, 0, 10000, 1, 10000, CRect(0, 94, 6, 100)},
        {5, 0, 90, 10, 45, CRect()},                       // a bar shorter than 6: no thumb
        {100, 10, 10, 10, 10, CRect(0, 0, 6, 100)},        // max = min: whole bar
        {100, 0, 0, 0, 0, CRect()},                        // nothing to scroll
        {200, 50, 150, 100, 100, CRect(0, 50, 6, 150)},    // minimum other than 0
    };
    // The bar is vertical and 6 wide, so only the thumb's top and bottom vary.
    for (const Case& c : cases) {
        CXScrollBar bar;
        bar.m_bHorizontal = FALSE;
        bar.SetClientRect(CRect(0, 0, 6, c.length));
        SCROLLINFO si{sizeof si, SIF_ALL, c.min, c.max, UINT(c.page), c.pos, 0};
        bar.SetScrollInfo(&si);
        EXPECT_EQ(bar.GetThumbRect(), c.thumb) << c.length << " " << c.max << " " << c.page << " " << c.pos;
    }
    CXScrollBar h;
    h.SetClientRect(CRect(0, 0, 100, 6));
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 90, 10, 45, 0};
    h.SetScrollInfo(&si);
    // A horizontal bar lays out the same numbers along x.
    EXPECT_EQ(h.GetThumbRect(), CRect(45, 0, 55, 6));
}

TEST(XScrollBar, InfoInvariantsAndSetScrollPos) {
    CXScrollBar bar;
    // Fields in SCROLLINFO order: size, mask, min, max, page, pos, track. Max 5 is below min 20,
    // so max is raised to 20 and position 99 is clamped to 20.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_POS, 20, 5, 0, 99, 0};  // max below min
    EXPECT_EQ(bar.SetScrollInfo(&si), 1);
    EXPECT_EQ(bar.GetInfo().nMax, 20);
    EXPECT_EQ(bar.GetInfo().nPos, 20);
    // Only the range changes: position 20 already lies in 0..50 and stays, as SetScrollPos's
    // return shows.
    si = {sizeof si, SIF_RANGE, 0, 50, 0, 0, 0};
    bar.SetScrollInfo(&si);
    // SetScrollPos returns the previous position and clamps the new one into the range: 70 becomes
    // 50, −5 becomes 0.
    EXPECT_EQ(bar.SetScrollPos(70), 20);
    EXPECT_EQ(bar.GetInfo().nPos, 50);
    EXPECT_EQ(bar.SetScrollPos(-5), 50);
    EXPECT_EQ(bar.GetInfo().nPos, 0);
    si = {sizeof si, SIF_PAGE, 0, 0, 7, 0, 0};
    // A page-only update leaves the range untouched.
    bar.SetScrollInfo(&si);
    EXPECT_EQ(bar.GetInfo().nPage, 7u);
    EXPECT_EQ(bar.GetInfo().nMax, 50);
}

TEST(XScrollBar, DragMappingAndClicksBesideTheThumb) {
    HostWnd host{400, 400};
    // 100 rows with 10 page rows give bar positions 0..90.
    TextGrid t(100, 1, 60);  // 10 rows a page: positions 0..90
    t.grid.m_nLineHeight = 10;
    t.grid.m_bNeedVScroll = 1;
    t.grid.Attach(&host);
    // Width 106: 100 pixels of grid plus the 6-pixel bar.
    t.grid.SetRect(0, 0, 106, 100);
    CXScrollBar& bar = t.grid.m_vScroll;
    ASSERT_EQ(bar.GetInfo().nMax, 90);
    // A 10-row page over 100 rows makes a 10-pixel thumb, at the top while position is 0.
    ASSERT_EQ(bar.GetThumbRect(), CRect(0, 0, 6, 10));
    // One page per click beside the thumb.
    bar.PressAt(CPoint(3, 50));
    EXPECT_EQ(t.grid.m_nTopRow, 10);
    bar.ReleaseAt(CPoint(3, 50));
    // The thumb now covers 10..20, so y 2 is above it: one page up, back to 0.
    bar.PressAt(CPoint(3, 2));
    EXPECT_EQ(t.grid.m_nTopRow, 0);
    EXPECT_FALSE(bar.m_bDragging);
    // Dragging: the thumb's 90 free pixels map onto positions 0..90.
    struct Move {
        int y, top;
    } moves[] = {{50, 45}, {52, 47}, {200, 90}, {-40, 0}, {5, 0}, {95, 90}};
    bar.PressAt(CPoint(3, 5));
    ASSERT_TRUE(bar.m_bDragging);
    for (const Move& m : moves) {
        bar.MoveTo(CPoint(3, m.y));
        EXPECT_EQ(t.grid.m_nTopRow, m.top) << m.y;
        EXPECT_EQ(bar.GetInfo().nPos, m.top) << m.y;
    }
    bar.ReleaseAt(CPoint(3, 95));
    EXPECT_FALSE(bar.m_bDragging);
    // After release, moves no longer drag: the top row stays 90.
    bar.MoveTo(CPoint(3, 20));
    EXPECT_EQ(t.grid.m_nTopRow, 90);

    // A bar too short for a thumb ignores drags.
    CXScrollBar tiny;
    tiny.m_bHorizontal = FALSE;
    tiny.SetClientRect(CRect(0, 0, 6, 5));
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 90, 10, 0, 0};
    tiny.SetScrollInfo(&si);
    tiny.m_bDragging = TRUE;
    // A 5-pixel bar has no thumb, so even a forced drag flag leaves the position at 0.
    tiny.MoveTo(CPoint(3, 4));
    EXPECT_EQ(tiny.GetInfo().nPos, 0);
}

// ---------------------------------------------------------------- quote list

// A data centre holding `count` Shanghai securities "600000", "600001", ... named "股票<n>",
// and the list over it: 11 lines of 35 pixels, so 10 rows below the title.
struct ReportFixture : ::testing::Test {
    // The list is 400 × 385 inside this 500 × 500 parent.
    HostWnd parent{500, 500};
    CReportWnd report;
    // Codes the quote-list opener was called with, in order.
    std::vector<CIndSecuCode> opened;

    // Hands the security to the data centre; returns its pointer when AddSecurity reports a
    // non-negative result, and null otherwise.
    static CSecurity* AddSecurity(int market, const std::string& code, const std::string& name) {
        auto security = std::make_unique<CSecurity>();
        security->SetCode(CIndSecuCode(market, code));
        security->SetName(name);
        CSecurity* raw = security.get();
        return GetDataCenter()->AddSecurity(security) >= 0 ? raw : nullptr;
    }
    static void FillTable(int count) {
        for (int i = 0; i < count; ++i) AddSecurity(1, std::to_string(600000 + i), "股票" + std::to_string(i));
    }
    // Read by SetUp, so a derived fixture can start from another table size before the list is
    // created.
    virtual int TableSize() const { return 32; }
    // Order matters: a fresh data centre is filled and the opener hooked before the list is
    // created, so the list's first rows come from this table.
    void SetUp() override {
        EnsureElementEnvironment();
        ResetDataCenter();
        FillTable(TableSize());
        SetQuoteListOpener([this](const CIndSecuCode& code) { opened.push_back(code); });
        ASSERT_TRUE(report.Create(&parent));
        parent.ShowWindow(SW_SHOW);
        report.MoveWindow(0, 0, 400, 35 * 11);  // 11 lines: 10 rows below the title
        platform::ProcessPendingEvents();
    }
    void TearDown() override {
        // The opener is unhooked first, since its lambda captures this fixture; the data centre is
        // emptied so the next test starts clean.
        SetQuoteListOpener(nullptr);
        if (report.m_hWnd) report.DestroyWindow();
        ResetDataCenter();
    }
    const CReportField& Cell(int row, int column) const {
        // Each cell of the list's page is cast to CReportField; Text and the colour checks read
        // through it.
        return static_cast<CReportField&>(*report.m_grid.m_rows[size_t(row)]->m_cells[size_t(column)]);
    }
    std::string Text(int row, int column) const { return Cell(row, column).m_strText; }
    // Text is smoothed: its pixels lie near its colour.
    static bool Near(COLORREF a, COLORREF b) {
        // Two colours count as near when every channel differs by less than 40, enough for
        // smoothed text edges.
        auto close = [](int x, int y) { return x - y < 40 && y - x < 40; };
        return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) &&
               close(GetBValue(a), GetBValue(b));
    }
    // The middle of visible row i.
    static CPoint RowPoint(int i) { return CPoint(100, 35 + i * 35 + 17); }
};

struct EmptyReportFixture : ReportFixture {
    // Zero securities: the list is created over an empty table.
    int TableSize() const override { return 0; }
};

TEST_F(ReportFixture, RowsAreTheCodeTableNumberedFromOneWithTheFirstSelected) {
    EXPECT_EQ(report.m_grid.m_nRowCount, 32);
    EXPECT_EQ(report.m_grid.m_nSelectedRow, 0);
    ASSERT_EQ(report.m_grid.m_titles.size(), 6u);
    const char* titles[] = {"序号", "代码", "股票名称", "最新价", "涨跌幅", "现手"};
    // The six widths sum to 360 of the list's 400 pixels.
    const int widths[] = {45, 45, 75, 65, 65, 65};
    for (size_t c = 0; c < 6; ++c) {
        EXPECT_EQ(report.m_grid.m_titles[c]->m_strText, titles[c]);
        EXPECT_EQ(report.m_grid.m_titles[c]->m_nWidth, widths[c]);
    }
    // 385 / 35 = 11 lines; less the title, 10 rows.
    ASSERT_EQ(report.m_grid.m_nPageRows, 10);
    ASSERT_EQ(report.m_grid.m_rows.size(), 10u);
    EXPECT_EQ(Text(0, 0), "1");
    EXPECT_EQ(Text(9, 0), "10");
    EXPECT_EQ(Text(3, 1), "600003");
    EXPECT_EQ(Text(3, 2), "股票3");
    // Nothing is known of any quote yet: dashes, never a number.
    for (int c = 3; c < 6; ++c) EXPECT_EQ(Text(3, c), " — ") << c;
    // Registers the grid element types if needed, then checks the factory builds a real CReportWnd
    // from the name.
    EXPECT_TRUE(IsElementTypeRegistered("CReportWnd") || (RegisterGridElementTypes(), true));
    auto made = CreateElementByType("CReportWnd");
    EXPECT_NE(dynamic_cast<CReportWnd*>(made.get()), nullptr);
}

TEST_F(ReportFixture, RowsFollowTheTablesOrderWhateverOrderTheyCameIn) {
    // Shenzhen after Shanghai, codes ascending within a market: the table's order.
    AddSecurity(2, "000002", "万科A");
    AddSecurity(2, "000001", "平安银行");
    AddSecurity(1, "000001", "上证指数");
    // AttachData reloads the rows, which now follow market, then code: (1, 000001) first and
    // market 2's two codes last.
    report.AttachData();
    ASSERT_EQ(report.m_grid.m_nRowCount, 35);
    EXPECT_EQ(Text(0, 1), "000001");
    EXPECT_EQ(Text(0, 2), "上证指数");
    EXPECT_EQ(Text(1, 1), "600000");
    // 30 is past the last full page, so the top row clamps to 35 − 10 = 25.
    report.m_grid.SetTopRow(30);
    ASSERT_EQ(report.m_grid.m_nTopRow, 25);  // the last full page
    // Page row 8 is data row 33, numbered 34: (2, 000001).
    EXPECT_EQ(Text(8, 0), "34");
    EXPECT_EQ(Text(8, 2), "平安银行");
    EXPECT_EQ(Text(9, 0), "35");
    EXPECT_EQ(Text(9, 2), "万科A");
}

TEST_F(ReportFixture, KnownQuotesAreFormattedAndColouredBySign) {
    CSecurity* fields = GetDataCenter()->FindSecurity(CIndSecuCode(1, "600001"));
    ASSERT_NE(fields, nullptr);
    // A series reply's quote block: date, previous close 12.000, last price 12.345, count.
    fields->SetReplyQuote(20240103, 12000, 12345, 250);
    fields->GetValues().SetValue(1009, 12300);  // 现手 12,300 shares
    CSecurity* unchanged = GetDataCenter()->FindSecurity(CIndSecuCode(1, "600003"));
    unchanged->SetReplyQuote(20240103, 8000, 8000, 250);
    // A chart has the day bars of 600002 open: the newest close and the one before it win
    // over the quote block.
    GetDataCenter()->FindSecurity(CIndSecuCode(1, "600002"))->SetReplyQuote(20240103, 9000, 9100, 10);
    // A day series for 600002 is taken from the pool; its bars override the quote block for that
    // row.
    std::shared_ptr<CDayData> series = GetDayData(CDayData::kDayType, CIndSecuCode(1, "600002"), 1);
    ASSERT_NE(series, nullptr);
    {
        CDayData::WriteView view = series->Write();
        CDayItem bar;
        bar.m_nTime = 20240102;
        bar.m_nClose = 10000;
        view.RawBars().push_back(bar);
        bar.m_nTime = 20240103;
        bar.m_nClose = 9500;
        view.RawBars().push_back(bar);
    }
    // RefreshPage rereads the figures of the rows on the page.
    report.RefreshPage();
    const struct {
        int row;
        const char* price;
        const char* change;
        const char* volume;
        COLORREF colour;
    } rows[] = {
        {1, "12.35", "+2.88%", "123", ElementColour(CommonColor::uniRise)},
        {2, "9.50", "-5.00%", " — ", ElementColour(CommonColor::uniFall)},
        {3, "8.00", "0.00%", " — ", CReportField::kTextColour},
        {4, " — ", " — ", " — ", CReportField::kTextColour},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Text(r.row, 3), r.price) << r.row;
        EXPECT_EQ(Text(r.row, 4), r.change) << r.row;
        EXPECT_EQ(Text(r.row, 5), r.volume) << r.row;
        EXPECT_EQ(Cell(r.row, 3).m_clrText, r.colour) << r.row;
        EXPECT_EQ(Cell(r.row, 4).m_clrText, r.colour) << r.row;
        EXPECT_EQ(Cell(r.row, 1).m_clrText, CReportField::kTextColour) << r.row;
    }
    // Drawn: the rise colour in row 1's change cell (unselected), white in the selected row.
    report.m_grid.m_nSelectedRow = 2;
    grid_test::Canvas canvas(400, 35 * 11);
    report.DrawClient(&canvas.dc);
    // Counts the pixels of a cell's rectangle that are near a colour.
    auto count = [&](int row, int column, COLORREF colour) {
        const CRect cell = Cell(row, column).m_rect;
        int n = 0;
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x) n += Near(canvas.Pixel(x, y), colour);
        return n;
    };
    EXPECT_GT(count(1, 4, ElementColour(CommonColor::uniRise)), 10);
    EXPECT_EQ(count(2, 4, ElementColour(CommonColor::uniFall)), 0);
    EXPECT_GT(count(2, 4, RGB(255, 255, 255)), 10);
    // Both this reference and the fixture's pool entry are given up, so the series does not stay
    // in the pool after the test.
    series.reset();
    GetDataCenter()->GetPool().Release(OwnerTag(), CDayDataPool::MakeKey(CDayData::kDayType, CIndSecuCode(1, "600002"), 1));
}

// While attached the list's timer refreshes the page: a reply that arrives later shows.
TEST_F(ReportFixture, TheTimerRefreshesTheFiguresOfTheVisiblePage) {
    report.AttachData();
    EXPECT_EQ(Text(0, 3), " — ");
    GetDataCenter()->FindSecurity(CIndSecuCode(1, "600000"))->SetReplyQuote(20240103, 10000, 9900, 5);
    // A quote set after the page was filled is not on screen yet.
    EXPECT_EQ(Text(0, 3), " — ") << "figures are read when the page is filled";
    report.SendMessage(WM_TIMER, CReportWnd::kRefreshTimer, 0);
    // The refresh tick rereads it: 9900 against 10000 is −1.00%.
    EXPECT_EQ(Text(0, 3), "9.90");
    EXPECT_EQ(Text(0, 4), "-1.00%");
    report.DetachData();
}

// Attached, the list asks the server for the rows in sight at once; scrolled, it asks for
// nothing (and answers bring nothing more) until it has stopped on a page, then for that page.
TEST_F(ReportFixture, TheRowsInSightAreAskedForOnceTheListStopsOnThem) {
    // Captures every request the list sends and lets the test reply to them by serial.
    FakeChannel channel;
    // Decodes each request sent from index from on, checks it is an update request and returns the
    // codes asked for in order.
    auto asked = [&](size_t from) {
        std::vector<std::string> codes;
        for (size_t i = from; i < channel.m_sent.size(); ++i) {
            CBuffer body;
            body.Write(channel.m_sent[i].body.data(), uint32_t(channel.m_sent[i].body.size()));
            wire::UpdateRequest request;
            request.Decode(body);
            EXPECT_EQ(channel.m_sent[i].head.m_wCommand, wire::kUpdate);
            codes.push_back(request.security.code);
        }
        return codes;
    };
    auto codes = [](int from, int count) {
        std::vector<std::string> out;
        for (int i = from; i < from + count; ++i) out.push_back(std::to_string(600000 + i));
        return out;
    };
    // Replies to request i for its security with previous close 10000 and the given last price.
    auto answer = [&](size_t i, uint32_t last) {
        CBuffer body;
        body.Write(channel.m_sent[i].body.data(), uint32_t(channel.m_sent[i].body.size()));
        wire::UpdateRequest request;
        request.Decode(body);
        wire::UpdateReply reply;
        reply.security = request.security;
        reply.quote = {20240105, 10000, last, 1};
        CBuffer out;
        reply.Encode(out);
        channel.Reply(channel.m_sent[i].head.m_nSerial, out);
    };
    // The first burst is capped at the feed's in-flight limit.
    constexpr int n = int(CQuoteFeed::kMaxInFlight);
    report.AttachData();
    ASSERT_EQ(asked(0), codes(0, n));
    answer(0, 10100);
    // Answering one request frees a slot, and the next row in sight is asked for.
    EXPECT_EQ(asked(size_t(n)), codes(n, 1)) << "an answer brings the next row in sight";
    // The answer only posts a notice; the page shows the price once pending events run: 10100 is
    // "10.10", +1.00%.
    platform::ProcessPendingEvents();  // the notice the answer posted
    EXPECT_EQ(Text(0, 3), "10.10");
    EXPECT_EQ(Text(0, 4), "+1.00%");

    const size_t before = channel.m_sent.size();
    // Twelve notches down move the top row to 12.
    for (int step = 0; step < 12; ++step) report.OnElementMouseWheel(0, -120, 0, 0);
    ASSERT_EQ(report.m_grid.m_nTopRow, 12);
    report.SendMessage(WM_TIMER, CReportWnd::kRefreshTimer, 0);  // a refresh tick meanwhile
    for (size_t i = 1; i < before; ++i) answer(i, 9000);
    // Neither the refresh tick nor the answers to the earlier requests send anything while the
    // list is moving.
    EXPECT_EQ(channel.m_sent.size(), before) << "nothing asked while the list moves";
    report.SendMessage(WM_TIMER, CReportWnd::kAskTimer, 0);  // it has stopped
    // The ask timer then asks for the rows from the new top, again up to the in-flight limit.
    EXPECT_EQ(asked(before), codes(12, n));
    report.DetachData();
    EXPECT_TRUE(channel.m_pending.empty()) << "a hidden list's requests are dropped";
}

TEST_F(EmptyReportFixture, AnEmptyListSaysSoAndFillsWhenTheTableArrives) {
    // An empty list has no selection (−1) and no page.
    EXPECT_EQ(report.m_grid.m_nRowCount, 0);
    EXPECT_EQ(report.m_grid.m_nSelectedRow, -1);
    EXPECT_TRUE(report.m_grid.m_rows.empty());
    for (UINT key : {VK_NEXT, VK_PRIOR, VK_HOME, VK_END}) {
        // The page keys are still taken (return 1) but leave the selection at −1.
        EXPECT_EQ(report.OnElementKeyDown(key, 1, 0), 1);
        EXPECT_EQ(report.m_grid.m_nSelectedRow, -1) << key;
    }
    auto textPixels = [&] {
        grid_test::Canvas canvas(400, 35 * 11);
        report.DrawClient(&canvas.dc);
        int n = 0;
        // Counts text-coloured pixels below the title band (y from 36).
        for (int y = 36; y < 35 * 11; ++y)
            for (int x = 0; x < 400; ++x) n += Near(canvas.Pixel(x, y), CReportField::kTextColour);
        return n;
    };
    EXPECT_GT(textPixels(), 20) << "the empty list tells why";
    // The security list is parsed: the workspace attaches its data again.
    FillTable(40);
    // Filling the table and attaching again brings 40 rows, selects the first and shows the bar.
    report.AttachData();
    EXPECT_EQ(report.m_grid.m_nRowCount, 40);
    EXPECT_EQ(report.m_grid.m_nSelectedRow, 0);
    ASSERT_EQ(report.m_grid.m_rows.size(), 10u);
    EXPECT_EQ(Text(0, 1), "600000");
    EXPECT_TRUE(report.m_grid.m_bVScrollShown);
}

TEST_F(ReportFixture, ANewTableKeepsTheSelectedSecurity) {
    // RowPoint(5) is (100, 35 + 175 + 17) = (100, 227), the middle of visible row 5.
    platform::InjectMouse(&report, WM_LBUTTONDOWN, RowPoint(5).x, RowPoint(5).y);
    platform::InjectMouse(&report, WM_LBUTTONUP, RowPoint(5).x, RowPoint(5).y);
    ASSERT_EQ(report.m_grid.m_nSelectedRow, 5);
    AddSecurity(1, "000001", "上证指数");  // sorts first
    report.AttachData();
    // The new first row pushes every row down by one; the selection follows 600005 to row 6.
    EXPECT_EQ(report.m_grid.m_nSelectedRow, 6);
    EXPECT_EQ(report.GetSelectedSecurity()->GetCode().m_strCode, "600005");
}

TEST_F(ReportFixture, TheWorkspacesSecurityIsSelectedAtTheTopOfThePage) {
    report.SetSecurity(CIndSecuCode(1, "600017"), nullptr);
    // The workspace's security is selected and its row becomes the top of the page.
    EXPECT_EQ(report.m_grid.m_nSelectedRow, 17);
    EXPECT_EQ(report.m_grid.m_nTopRow, 17);
    EXPECT_EQ(Text(0, 1), "600017");
    report.SetSecurity(CIndSecuCode(1, "600030"), nullptr);  // on the last page
    EXPECT_EQ(report.m_grid.m_nSelectedRow, 30);
    // 600030 cannot be the top: the top clamps to 32 − 10 = 22, with the selection at 30.
    EXPECT_EQ(report.m_grid.m_nTopRow, 22);
    report.SetSecurity(CIndSecuCode(2, "399001"), nullptr);  // not in the table: nothing moves
    // A code not in the table leaves the selection where it was.
    EXPECT_EQ(report.m_grid.m_nSelectedRow, 30);
}

TEST_F(ReportFixture, EnterAndDoubleClickOpenTheSecurityOfTheRow) {
    // The double-click of the user: down, up, double-click, up.
    for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        platform::InjectMouse(&report, msg, RowPoint(3).x, RowPoint(3).y);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], CIndSecuCode(1, "600003"));
    EXPECT_EQ(report.m_grid.m_nSelectedRow, 3);
    // Down twice, then Enter.
    EXPECT_EQ(report.OnElementKeyDown(VK_DOWN, 2, 0), 1);
    EXPECT_EQ(report.OnElementKeyDown(VK_RETURN, 1, 0), 1);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], CIndSecuCode(1, "600005"));
    // Down past the page scrolls it; up stops at the first row.
    report.OnElementKeyDown(VK_DOWN, 7, 0);
    // Seven more rows take the selection to 12; the page scrolls just enough to show it: top 3
    // shows rows 3..12.
    EXPECT_EQ(report.m_grid.m_nSelectedRow, 12);
    EXPECT_EQ(report.m_grid.m_nTopRow, 3);
    report.OnElementKeyDown(VK_UP, 50, 0);
    // Fifty rows up stop at row 0 and bring the page back to the top.
    EXPECT_EQ(report.m_grid.m_nSelectedRow, 0);
    EXPECT_EQ(report.m_grid.m_nTopRow, 0);
    // A double-click on the titles opens nothing.
    platform::InjectMouse(&report, WM_LBUTTONDBLCLK, 100, 10);
    platform::InjectMouse(&report, WM_LBUTTONUP, 100, 10);
    EXPECT_EQ(opened.size(), 2u);
}

// Page Down and Page Up move the selection and the rows in sight by a page (10 rows) together
// until an end stops the rows and then the selection; Home and End go to the ends.
TEST_F(ReportFixture, PageKeysMoveTheSelectionAndTheRowsInSightByAPage) {
    struct Step {
        // count is the key's repeat count. With 32 rows and a 10-row page the top stops at 22:
        // Page Down from 20 gives selection 30 and top 22, then selection 31 (the last row) and
        // nowhere further. Page Up twice from 21 gives 1, top 0.
        UINT key, count;
        int selected, top;
    } steps[] = {
        {VK_NEXT, 1, 10, 10}, {VK_NEXT, 1, 20, 20},  {VK_NEXT, 1, 30, 22}, {VK_NEXT, 1, 31, 22},
        {VK_NEXT, 1, 31, 22}, {VK_PRIOR, 1, 21, 12}, {VK_PRIOR, 2, 1, 0},  {VK_PRIOR, 1, 0, 0},
        {VK_NEXT, 3, 30, 22}, {VK_HOME, 1, 0, 0},    {VK_END, 1, 31, 22},  {VK_NEXT, 9999, 31, 22},
        {VK_PRIOR, 9999, 0, 0},
    };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << n++);
        EXPECT_EQ(report.OnElementKeyDown(s.key, s.count, 0), 1);
        EXPECT_EQ(report.m_grid.m_nSelectedRow, s.selected);
        EXPECT_EQ(report.m_grid.m_nTopRow, s.top);
        EXPECT_EQ(report.m_grid.m_vScroll.GetInfo().nPos, s.top);
        ASSERT_FALSE(report.m_grid.m_rows.empty());
        // Rows are numbered from one, so the first row on the page shows top + 1.
        EXPECT_EQ(Text(0, 0), std::to_string(s.top + 1)) << "the page shows the rows from the top row";
    }
    // A selection the wheel left out of sight is brought back into it.
    report.OnElementMouseWheel(0, -120 * 15, 10, 10);
    ASSERT_EQ(report.m_grid.m_nTopRow, 15);
    report.OnElementKeyDown(VK_NEXT, 1, 0);
    EXPECT_EQ(report.m_grid.m_nSelectedRow, 10);
    // Page Down moves the selection 0 → 10 and the top comes back to it, at 10 rather than 25.
    EXPECT_EQ(report.m_grid.m_nTopRow, 10);
    // The selected row is drawn highlighted where it stands on the page.
    grid_test::Canvas canvas(400, 35 * 11);
    report.DrawClient(&canvas.dc);
    // The selected row (data row 10) is page row 0 and drawn highlighted; page row 1 has the plain
    // background.
    EXPECT_EQ(canvas.Pixel(5, RowPoint(0).y), report.m_grid.m_gridhighbk);
    EXPECT_EQ(canvas.Pixel(5, RowPoint(1).y), report.m_grid.m_gridbk);
}

// The scroll bar is a window of its own, which the list's repaint does not reach: whatever
// moves the rows repaints the bar, so its thumb shows where the page stands.
TEST_F(ReportFixture, EveryMoveOfTheRowsRepaintsTheScrollBar) {
    CXScrollBar& bar = report.m_grid.m_vScroll;
    // The vertical bar has its own window handle here.
    ASSERT_TRUE(bar.m_hWnd);
    platform::ProcessPendingEvents();
    // The drag starts at the thumb's centre as it is first shown.
    const CPoint thumb = bar.GetThumbRect().CenterPoint();
    struct Move {
        const char* name;
        std::function<void()> act;
        // After each move the expected top row follows: three notches (−360) move 3 rows; Down 12
        // from the top gives top 3; the shorter 20-row table clamps the top to 10.
        int top;
    } moves[] = {
        {"thumb dragged",
         [&] {
             bar.PressAt(thumb);
             bar.MoveTo(thumb + CPoint(0, 55));
             bar.ReleaseAt(thumb);
         },
         5},
        {"wheel", [&] { report.OnElementMouseWheel(0, -360, 10, 10); }, 8},
        {"Page Down", [&] { report.OnElementKeyDown(VK_NEXT, 1, 0); }, 10},
        {"Home", [&] { report.OnElementKeyDown(VK_HOME, 1, 0); }, 0},
        {"Down past the page", [&] { report.OnElementKeyDown(VK_DOWN, 12, 0); }, 3},
        {"the workspace's security", [&] { report.SetSecurity(CIndSecuCode(1, "600030"), nullptr); }, 22},
        {"a shorter table",
         [&] {
             ResetDataCenter();
             FillTable(20);
             report.AttachData();
         },
         10},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        // Each move runs in turn, so each one starts from where the last one left the list.
        m.act();
        EXPECT_EQ(report.m_grid.m_nTopRow, m.top);
        EXPECT_EQ(bar.GetInfo().nPos, m.top);
        // What the screen shows of the bar: the thumb where the page stands, nothing elsewhere.
        platform::ProcessPendingEvents();
        CBitmap shown;
        // Reads back what the bar's window shows on screen, after pending paints have run.
        ASSERT_TRUE(platform::CaptureShownWindow(&bar, shown));
        const CRect now = bar.GetThumbRect();
        ASSERT_FALSE(now.IsRectEmpty());
        int wrong = 0;
        for (int y = 0; y < bar.m_rcClient.Height(); ++y)
            wrong += ((shown.GetPixel(3, y) & 0xFFFFFF) == RGB(138, 147, 161)) != (y >= now.top && y < now.bottom);
        EXPECT_EQ(wrong, 0) << "thumb " << now.top << ".." << now.bottom;
    }
}

TEST_F(ReportFixture, WheelMovesOneRowPerNotch) {
    struct Step {
        int delta, top, result;
    } steps[] = {{-240, 2, 1}, {60, 2, 1}, {240, 0, 1}, {120, 0, 1}, {-120 * 50, 22, 1}};
    for (const Step& s : steps) {
        EXPECT_EQ(report.OnElementMouseWheel(0, s.delta, 10, 10), s.result) << s.delta;
        EXPECT_EQ(report.m_grid.m_nTopRow, s.top) << s.delta;
    }
    // The last page: rows 23..32, then the table shrinks and the extra rows go.
    EXPECT_EQ(Text(9, 0), "32");
    // The table shrinks to 25 rows: the top clamps to 25 − 10 = 15 and the page still holds 10
    // rows.
    ResetDataCenter();
    FillTable(25);
    report.AttachData();
    EXPECT_EQ(report.m_grid.m_nRowCount, 25);
    EXPECT_EQ(report.m_grid.m_nTopRow, 15);
    EXPECT_EQ(report.m_grid.m_rows.size(), 10u);
    report.m_grid.OnScroll(SB_TOP, 0, FALSE);
    // Forcing top 20 over 25 rows leaves only rows 20..24 for FillPage, numbered up to 25.
    report.m_grid.m_nTopRow = 20;  // a page start past the data: only what remains is shown
    report.FillPage();
    EXPECT_EQ(report.m_grid.m_rows.size(), 5u);
    EXPECT_EQ(Text(4, 0), "25");
}

// Thousands of securities: a page costs the same wherever it is.
TEST_F(ReportFixture, ALongTableBuildsOnlyTheVisiblePage) {
    // 5000 more securities in market 2 after the 32: 5032 rows.
    for (int i = 0; i < 5000; ++i) AddSecurity(2, std::to_string(100000 + i), "基金" + std::to_string(i));
    report.AttachData();
    ASSERT_EQ(report.m_grid.m_nRowCount, 5032);
    EXPECT_EQ(report.OnElementMouseWheel(0, -120 * 4000, 10, 10), 1);
    // 4000 notches take the top row to 4000 while the page stays 10 rows, numbered from 4001.
    EXPECT_EQ(report.m_grid.m_nTopRow, 4000);
    EXPECT_EQ(report.m_grid.m_rows.size(), 10u);
    EXPECT_EQ(Text(0, 0), "4001");
    report.m_grid.OnScroll(SB_BOTTOM, 0, FALSE);
    // SB_BOTTOM makes the last row, 5032, the page's last.
    EXPECT_EQ(Text(9, 0), "5032");
}

TEST_F(ReportFixture, HeaderClickCyclesSortWithoutReordering) {
    // "最新价" spans 165..230 of the title band.
    report.OnElementLButtonUp(0, 200, 10);
    // 45 + 45 + 75 = 165 to 165 + 65 = 230: x 200 lies in column 3, and the second click leaves it
    // sorted −1.
    report.OnElementLButtonUp(0, 200, 10);
    EXPECT_EQ(report.m_grid.m_titles[3]->m_nSort, -1);
    EXPECT_EQ(Text(0, 0), "1");
    // The sort mark changes, but the rows keep the table's order.
    EXPECT_EQ(Text(1, 0), "2");
    // Without a vertical bar the wheel does nothing.
    report.m_grid.m_bVScrollShown = 0;
    // With the bar flag cleared the wheel is not taken.
    EXPECT_EQ(report.OnElementMouseWheel(0, -120, 10, 10), 0);
}

}  // namespace
