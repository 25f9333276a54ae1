// Highest/lowest labels and ex-rights marks, checked in pixels.
#include <gtest/gtest.h>

#include "chart/MarkPaneFixture.h"
#include "chart/PriceMarks.h"
#include "platform/App.h"

namespace {

// The marks' colours and price style over the shared pane.
struct Fixture : chart_test::MarkPaneFixture {
    CommonColorTable colors{};
    chart::PriceStyle st;
    Fixture() {
        SetDefaultCommonColours(colors);
        colors[CommonColor::uniValue_Explain] = RGB(255, 255, 255);
        colors[CommonColor::uniDate_Time] = RGB(255, 0, 255);
        st = {&colors, 1};
    }
};

TEST(MaxMin, LeaderGoesRightWhenTheTextFitsElseLeft) {
    Fixture f;
    const COLORREF ink = RGB(255, 255, 255);
    std::vector<std::string> texts;
    auto price = [&](double v) {
        texts.push_back(std::to_string(static_cast<int>(v)) + ".00");
        return texts.back();
    };
    chart::DrawMaxMin(f.dc, f.bars, f.map, f.st, 9, 0, price, nullptr);
    EXPECT_EQ(texts, (std::vector<std::string>{"69.00", "40.00"}));
    // Highest bar at x 190, y 31: no room on the right, leader to the left.
    EXPECT_EQ(f.Count(CRect(171, 31, 190, 32), ink), 19);
    EXPECT_GT(f.Count(CRect(120, 24, 170, 40), ink), 0);  // its text
    // Lowest bar at x 10, y 60: leader to the right and the text after it.
    EXPECT_EQ(f.Count(CRect(10, 60, 30, 61), ink), 20);
    EXPECT_GT(f.Count(CRect(31, 52, 80, 68), ink), 0);
    EXPECT_EQ(f.Count(CRect(0, 52, 9, 68), ink), 0);

    Fixture intraday;
    intraday.bars.type = chart::kTypeIntraday;
    chart::DrawMaxMin(intraday.dc, intraday.bars, intraday.map, intraday.st, 9, 0, price, nullptr);
    EXPECT_EQ(intraday.Count(CRect(0, 0, 200, 100), ink), 0);
}

TEST(ExRights, OnlyDatesInsideTheVisibleRangeAreMarked) {
    Fixture f;
    f.map.start = 2;  // visible 2024-01-04 .. 2024-01-11
    const COLORREF ink = RGB(255, 0, 255);
    chart::DrawExRightsMarks(f.dc, f.bars, f.map, f.st, {20240103, 20240105, 20240120}, 1,
                             f.TimeLookup());
    EXPECT_EQ(f.Count(CRect(0, 80, 60, 100), ink), 0);  // 01-03 is scrolled out
    EXPECT_GT(f.Count(CRect(60, 80, 80, 100), ink), 0);  // 01-05 at x 70
    EXPECT_EQ(f.Count(CRect(80, 0, 200, 100), ink), 0);  // 01-20 after the last bar
    EXPECT_EQ(f.Count(CRect(0, 0, 200, 80), ink), 0);    // marks sit at the pane's foot
}

TEST(TradeMarks, MinuteKeysJoinDateAndTime) {
    EXPECT_EQ(chart::DateKey(chart::kTypeMinute, 20240105, 1030), 202401051030LL);
    EXPECT_EQ(chart::DateKey(chart::kTypeDay, 20240105, 1030), 20240105);
}

}  // namespace
