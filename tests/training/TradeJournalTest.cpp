// The session's trade journal tab: texts of the page fill, hidden dates until the end, the
// first page again after a new trade, the wheel, and the colours of the actions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "chart/ChartTestSupport.h"
#include "common/TestPlatform.h"
#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/Services.h"
#include "training/TrainingRecord.h"
#include "training_ui/TradeDetailWnd.h"
#include "ui/CommonVar.h"

namespace {



// Sets only the date, directions, price and volume; the other fields keep their defaults.
TradeDetailItem Trade(int32_t date, int opdir, int bsdir, double price, int32_t vol) {
    TradeDetailItem t;
    t.TradeDate = date;
    t.opdir = opdir;
    t.bsdir = bsdir;
    t.TradePrice = price;
    t.vol = vol;
    return t;
}

// The journal lives in a 260x400 host and is moved to 240x300. Processing pending events lets
// layout and paint settle before a test reads the grid.
struct JournalFixture : ::testing::Test {
    HostWnd host{260, 400};
    CTradeDetailWnd journal;
    CTrainingRecord record;
    void SetUp() override {
        // The program's fonts, whichever case ran before, then the shipped skin's colours.
        chart_test::EnsureChartEnvironment();
        // Loads the colours the cells are drawn with, which the pixel test checks.
        GetCommonVar()->LoadColours();
        ASSERT_TRUE(journal.Create(&host));
        host.ShowWindow(SW_SHOW);
        journal.MoveWindow(0, 0, 240, 300);
        platform::ProcessPendingEvents();
    }
    // Reads a visible row, not a trade index, because m_rows holds only the shown page. at() fails
    // the test when out of range, and the cell is cast to the field type to read its text.
    std::string Cell(int row, int column) {
        auto& cells = journal.m_grid.m_rows.at(size_t(row))->m_cells;
        return static_cast<CTradeDetailField&>(*cells.at(size_t(column))).m_strText;
    }
    // Trade i has volume 100 × (i + 1), so a row's volume shows which trade it holds: 400 is trade
    // 3 and 4000 is trade 39.
    void AddTrades(int n) {
        for (int i = 0; i < n; ++i)
            record.trades.push_back(Trade(20240102 + i, i % 2 ? 1 : -1, 1, 10.0 + i * 0.005, 100 * (i + 1)));
    }
};

TEST_F(JournalFixture, ShowsEveryTradeOldestFirstInItsFourColumns) {
    ASSERT_EQ(journal.m_grid.m_titles.size(), 4u);
    EXPECT_EQ(journal.m_grid.m_titles[0]->m_strText, "成交日期");
    EXPECT_EQ(journal.m_grid.m_titles[3]->m_nWidth, 70);
    journal.SetRecord(&record);  // no trades: the titles only
    journal.RecalcLayout();
    EXPECT_TRUE(journal.m_grid.m_rows.empty());

    record.trades = {Trade(20240102, 1, 1, 10.126, 500), Trade(20240103, 1, -1, 10.5, 300),
                     Trade(20240104, -1, 1, 9.994, 200), Trade(20240105, -1, -1, 9.5, 200)};
    journal.SetRecord(&record);
    journal.RecalcLayout();
    ASSERT_EQ(journal.m_grid.m_rows.size(), 4u);
    const char* expected[4][4] = {{"20240102", "多开", "10.13", "500"},
                                  {"20240103", "多平", "10.50", "300"},
                                  {"20240104", "空开", "9.99", "200"},
                                  {"20240105", "空平", "9.50", "200"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(Cell(r, c), expected[r][c]) << r << "," << c;
    // A null record is ignored, so the previous record stays bound.
    journal.SetRecord(nullptr);  // ignored
    EXPECT_EQ(journal.m_pRecord, &record);
}

// The first date reads "--" while running and shows once the status is ended and the record is set
// again.
TEST_F(JournalFixture, HiddenDatesShowDashesUntilTheSessionEnds) {
    record.hideDate = 1;
    record.TrainStatus = kTrainStatusRunning;
    AddTrades(2);
    journal.SetRecord(&record);
    journal.RecalcLayout();
    EXPECT_EQ(Cell(0, 0), "--");
    record.TrainStatus = kTrainStatusEnded;
    journal.SetRecord(&record);
    journal.RecalcLayout();
    EXPECT_EQ(Cell(0, 0), "20240102");
}

// Only one page of rows is built. A wheel delta of -360, three notches of 120, moves three rows
// down and returns 1; a large delta stops at the last page, and a positive one returns to the top.
TEST_F(JournalFixture, WheelScrollsAndANewTradeShowsTheFirstPageAgain) {
    AddTrades(40);
    journal.SetRecord(&record);
    journal.RecalcLayout();
    const int page = journal.m_grid.m_nPageRows;
    ASSERT_GT(page, 1);
    ASSERT_LT(page, 40);
    EXPECT_EQ(int(journal.m_grid.m_rows.size()), page);
    ASSERT_TRUE(journal.m_grid.m_bVScrollShown);
    EXPECT_EQ(journal.OnElementMouseWheel(0, -3 * 120, 0, 0), 1);
    EXPECT_EQ(journal.m_grid.m_nTopRow, 3);
    EXPECT_EQ(Cell(0, 3), "400");
    journal.OnElementMouseWheel(0, -100 * 120, 0, 0);  // clamped at the last page
    EXPECT_EQ(journal.m_grid.m_nTopRow, 40 - page);
    EXPECT_EQ(Cell(page - 1, 3), "4000");
    journal.OnElementMouseWheel(0, 100 * 120, 0, 0);
    EXPECT_EQ(journal.m_grid.m_nTopRow, 0);

    // Scrolls five rows down first, so the reset to top row 0 after the new trade can be seen.
    journal.OnElementMouseWheel(0, -5 * 120, 0, 0);
    record.trades.push_back(Trade(20240301, 1, 1, 11, 100));
    journal.SetRecord(&record);
    journal.RecalcLayout();
    EXPECT_EQ(journal.m_grid.m_nTopRow, 0);
    EXPECT_EQ(journal.m_grid.m_nRowCount, 41);
    EXPECT_EQ(Cell(0, 0), "20240102");
}

// Both trades are short (opdir -1). The opening's action cell must hold red pixels and no green,
// and the closing's the reverse, checked on a capture of the painted window.
TEST_F(JournalFixture, OpeningsAreRedAndClosingsGreen) {
    record.trades = {Trade(20240102, -1, 1, 10, 100), Trade(20240103, -1, -1, 9, 100)};
    journal.SetRecord(&record);
    journal.RecalcLayout();
    journal.Invalidate();
    journal.UpdateWindow();
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&journal, shot));
    // When TARROW_TEST_SHOTS is set, the capture is also saved there as a PNG.
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) shot.SavePng(std::string(dir) + "/trade_journal.png");
    // Counts the pixels in a rectangle for which the predicate holds.
    auto count = [&](const CRect& rc, auto pred) {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) n += pred(shot.GetPixel(x, y));
        return n;
    };
    auto reddish = [](COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) < 110; };
    auto greenish = [](COLORREF c) { return GetGValue(c) > 150 && GetRValue(c) < 110; };
    const CRect shortOpen = journal.m_grid.m_rows.at(0)->m_cells.at(1)->m_rect;
    const CRect shortClose = journal.m_grid.m_rows.at(1)->m_cells.at(1)->m_rect;
    EXPECT_GT(count(shortOpen, reddish), 10);
    EXPECT_EQ(count(shortOpen, greenish), 0);
    EXPECT_GT(count(shortClose, greenish), 10);
    EXPECT_EQ(count(shortClose, reddish), 0);
    // The title band with its text (grey, thin at the program's size): more than a few
    // pixels stand out of the black band.
    const CRect band(1, 0, 239, 22);
    // The title band is 22 pixels high. Title text is found by counting pixels with enough red and
    // blue to stand out of the band.
    EXPECT_GT(count(band, [](COLORREF c) { return GetRValue(c) > 60 && GetBValue(c) > 70; }), 30);
}

}  // namespace
