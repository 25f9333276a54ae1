// A stock-selection cell's arithmetic: where its hidden window lies among the chart's items
// and how much the security rose over the window.
#include <gtest/gtest.h>

#include <vector>

#include "training_ui/SelStockCellData.h"

namespace {

CFloatDayItem Bar(uint32_t date, double open, double close) {
    CFloatDayItem b;
    b.m_nTime = date;
    b.m_fOpen = open;
    b.m_fClose = close;
    b.m_fHigh = open > close ? open : close;
    b.m_fLow = open < close ? open : close;
    return b;
}

// Trading days 20240101 + i for i < n (dates need only be ordered here).
CSortArray<CFloatDayItem> Days(int n) {
    CSortArray<CFloatDayItem> bars;
    for (int i = 0; i < n; ++i) bars.Insert(Bar(20240101 + uint32_t(i), 10 + i, 10.5 + i));
    return bars;
}

TEST(SelStockCellTest, TheHiddenWindowStartsWhereItsFirstDateWouldBe) {
    const CSortArray<CFloatDayItem> bars = Days(90);
    struct Case {
        const char* what;
        uint32_t start, end;
        int32_t first;
        std::optional<HiddenWindowPlace> place;
    } cases[] = {
        {"fifty bars of history", 20240101 + 70, 20240101 + 79, 0, HiddenWindowPlace{20, 70, 80}},
        {"items begin later", 20240101 + 70, 20240101 + 79, 200, HiddenWindowPlace{220, 270, 280}},
        {"fewer than fifty before it", 20240101 + 30, 20240101 + 39, 0, HiddenWindowPlace{0, 30, 40}},
        {"at the first bar", 20240101, 20240101 + 5, 0, HiddenWindowPlace{0, 0, 6}},
        {"a one-day window", 20240101 + 70, 20240101 + 70, 0, HiddenWindowPlace{20, 70, 71}},
        {"end date not held", 20240101 + 70, 20240101 + 95, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlaceHiddenWindow(bars, c.start, c.end, c.first), c.place);
    }
    CSortArray<CFloatDayItem> gap;
    gap.Insert(Bar(20240102, 1, 1));
    gap.Insert(Bar(20240105, 1, 1));
    // The window opens on a holiday: its first bar is the next held one.
    EXPECT_EQ(PlaceHiddenWindow(gap, 20240103, 20240105, 0), (HiddenWindowPlace{0, 1, 2}));
}

TEST(SelStockCellTest, RiseFromTheCloseBeforeTheWindowToItsLastClose) {
    CSortArray<CFloatDayItem> bars;
    bars.Insert(Bar(20240102, 8, 10));
    bars.Insert(Bar(20240103, 10, 11));
    bars.Insert(Bar(20240104, 11, 12.5));
    bars.Insert(Bar(20240105, 12.5, 9));
    struct Case {
        const char* what;
        uint32_t start, end;
        double tenths;
    } cases[] = {
        {"base is the close before", 20240103, 20240104, 250},
        {"at the first bar: its open", 20240102, 20240103, 375},
        {"start not held: from the first bar's open", 20240101, 20240104, 562.5},
        {"end not held: to the last bar", 20240103, 20240110, -100},
        {"a fall", 20240104, 20240105, -181.8181818181818},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(RiseOverWindow(bars, c.start, c.end, {3, 2}), c.tenths, 1e-9);
    }
    EXPECT_EQ(RiseOverWindow(CSortArray<CFloatDayItem>(), 20240102, 20240103, {3, 2}), 0);
    CSortArray<CFloatDayItem> unpriced;
    unpriced.Insert(Bar(20240102, 0, 5));
    EXPECT_EQ(RiseOverWindow(unpriced, 20240102, 20240102, {3, 2}), 0);
    // Adjusted prices fall between the fen: the rise is reckoned from the closes as the
    // chart writes them (8.82 and 6.65), not from 6.6543 (which would be -24.55 %).
    CSortArray<CFloatDayItem> adjusted;
    adjusted.Insert(Bar(20240102, 8.8, 8.82));
    adjusted.Insert(Bar(20240103, 7, 6.6543));
    EXPECT_NEAR(RiseOverWindow(adjusted, 20240103, 20240103, {3, 2}), (6.65 - 8.82) * 1000 / 8.82, 1e-9);
    EXPECT_NEAR(RiseOverWindow(adjusted, 20240103, 20240103, {3, 3}), (6.654 - 8.82) * 1000 / 8.82, 1e-9);
}

}  // namespace
