// Prices with the decimals their security is quoted in: a fund to the tenth of a fen shows
// three decimals, a stock and an index two, alike in the quote list, the value panel, the
// training quote box and the journal. The securities come from a code table, as the
// program makes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/ChartTestSupport.h"
#include "chart/DlgValueBar.h"
#include "common/TestPlatform.h"
#include "foundation/Buffer.h"
#include "foundation/LzhufEncoder.h"
#include "foundation/TextCodec.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "protocol/Bodies.h"
#include "training/TrainingRecord.h"
#include "training_ui/TradeDetailGrid.h"
#include "training_ui/TrainingAssistWnd.h"
#include "ui/CommonVar.h"
#include "ui/grid/ReportWnd.h"

namespace {

// One security's day: the four prices and the close before, in thousandths, and how each
// price reads.
struct Case {
    int market;
    const char* code;
    const char* name;
    int32_t open, high, low, close, preclose;
    const char* openText;
    const char* highText;
    const char* lowText;
    const char* closeText;
    const char* changeText;  // close - preclose, as the quote box writes it
};

const Case kCases[] = {
    {1, "000001", "上证指数", 3012346, 3030001, 3005554, 3025678, 3000000,  // an index: two
     "3012.35", "3030.00", "3005.55", "3025.68", "+25.68"},
    {1, "510050", "上证50ETF", 2523, 2573, 2516, 2559, 2540,  // a fund: three
     "2.523", "2.573", "2.516", "2.559", "+0.019"},
    {1, "600000", "浦发银行", 8520, 8610, 8470, 8580, 8540,  // a stock: two
     "8.52", "8.61", "8.47", "8.58", "+0.04"},
};

std::vector<uint8_t> CodeTable() {
    wire::CodeTableContent table;
    for (const Case& c : kCases) table.entries.push_back({uint32_t(c.market), c.code, Utf8ToAnsi(c.name)});
    CBuffer plain;
    table.Encode(plain);
    return LzhufEncode(plain.GetData(), plain.GetLength());
}

struct PriceDecimals : ::testing::Test {
    HostWnd host{320, 1100};
    void SetUp() override {
        chart_test::EnsureChartEnvironment();
        GetCommonVar()->LoadColours();
        ResetDataCenter();
        ASSERT_TRUE(ParseCodeTable(CodeTable(), false, nullptr, {}));
    }
    void TearDown() override { ResetDataCenter(); }
    static CSecurity& Security(const Case& c) {
        CSecurity* security = GetDataCenter()->FindSecurity(CIndSecuCode(c.market, c.code));
        EXPECT_NE(security, nullptr) << c.code;
        return *security;
    }
    static double Yuan(int32_t thousandths) { return thousandths / 1000.0; }
};

TEST_F(PriceDecimals, AFundShowsThreeAStockAndAnIndexTwoInEveryPlaceItsPricesShow) {
    // The quote list: the newest close of each row.
    CReportWnd list;
    ASSERT_TRUE(list.Create(&host));
    ASSERT_EQ(list.m_securities.size(), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        Security(c).SetReplyQuote(20240102, uint32_t(c.preclose), uint32_t(c.close), 250);
        ASSERT_EQ(list.m_securities[i], &Security(c));
        EXPECT_EQ(list.MakeRow(int(i)).texts[3], c.closeText) << c.code;
    }
    list.DestroyWindow();

    // The value panel over a day bar.
    for (const Case& c : kCases) {
        chart::CDlgValueBar panel;
        CFloatDayItem bar{};
        bar.m_nTime = 20240102;
        bar.m_fOpen = Yuan(c.open);
        bar.m_fHigh = Yuan(c.high);
        bar.m_fLow = Yuan(c.low);
        bar.m_fClose = Yuan(c.close);
        panel.SetBarValues(bar, Yuan(c.preclose), 4, &Security(c));
        const std::vector<chart::CDlgValueBar::Line> lines = panel.Lines();
        auto valueOf = [&](const char* label) {
            for (size_t k = 0; k + 1 < lines.size(); ++k)
                if (!lines[k].right && lines[k].text == label) return lines[k + 1].text;
            return std::string("(no " + std::string(label) + ")");
        };
        EXPECT_EQ(valueOf("开盘"), c.openText) << c.code;
        EXPECT_EQ(valueOf("最高"), c.highText) << c.code;
        EXPECT_EQ(valueOf("最低"), c.lowText) << c.code;
        EXPECT_EQ(valueOf("收盘"), c.closeText) << c.code;
    }

    // The training quote box, and a trade in the journal.
    for (const Case& c : kCases) {
        CTrainingRecord record(&Security(c), CIndSecuCode(c.market, c.code), 0, 1, 0, 0, 1, 100000, c.name, 0);
        record.price = Yuan(c.close);
        record.open = Yuan(c.open);
        record.high = Yuan(c.high);
        record.low = Yuan(c.low);
        record.preclose = Yuan(c.preclose);
        record.quoteTime = 20240102;
        record.dataType = 4;
        CTrainingAssistWnd box;
        box.SetContextObject(&record);
        ASSERT_TRUE(box.Create(&host));
        box.UpdateQuoteBox();
        EXPECT_EQ(box.Item(1).text, c.closeText) << c.code;
        EXPECT_EQ(box.Item(15).text, c.openText) << c.code;
        EXPECT_EQ(box.Item(16).text, c.highText) << c.code;
        EXPECT_EQ(box.Item(20).text, c.lowText) << c.code;
        EXPECT_EQ(box.Item(4).text, c.changeText) << c.code;
        box.DestroyWindow();

        TradeDetailItem trade;
        trade.TradeDate = 20240102;
        trade.opdir = trade.bsdir = 1;
        trade.TradePrice = record.price;
        trade.cost = record.price;
        trade.vol = 100;
        EXPECT_EQ(MakeTradeDetailCell(record, trade, 2).text, c.closeText) << c.code;
        EXPECT_EQ(MakeTradeDetailCell(record, trade, 3).text, c.closeText) << c.code;
        record.security = nullptr;  // a record read back from its file, before it finds its security
        EXPECT_EQ(MakeTradeDetailCell(record, trade, 2).text, c.closeText) << c.code;
    }
}

}  // namespace
