// MINPRICE is the step of a security's prices: the tenth of a fen for funds, ETFs and bonds
// (by their code, or as the code table declares), the fen for stocks and indices. Evaluated
// on the data centre's securities, as a chart's formulas are.
#include <gtest/gtest.h>

#include <memory>

#include "FormulaTestSupport.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"

using namespace formula_test;

namespace {

struct Listed {
    int market;
    const char* code;
    int declared;  // decimals the code table declares: 0 as the code says
};

const Listed kListed[] = {
    {1, "600010", 0}, {1, "510050", 0}, {1, "000001", 0}, {2, "399001", 0},
    {2, "159915", 0}, {1, "600999", 3}, {1, "511990", 2},
};

struct PriceStep : ::testing::Test {
    void SetUp() override {
        EnsureSetUp();
        ResetDataCenter();
        for (const Listed& l : kListed) {
            auto security = std::make_unique<CSecurity>();
            security->SetCode(CIndSecuCode(l.market, l.code));
            if (l.declared) security->SetThreeDecimals(l.declared == 3);
            ASSERT_GE(GetDataCenter()->AddSecurity(security), 0) << l.code;
        }
        SetFormulaMarket(GetDataCenterMarket());
    }
    void TearDown() override {
        SetFormulaMarket(nullptr);
        ResetDataCenter();
    }
};

TEST_F(PriceStep, MinPriceIsTheStepOfTheSecuritysPrices) {
    const struct {
        int market;
        const char* code;  // the chart's security
        const char* formula;
        double step;
    } cases[] = {
        {1, "600010", "S:MINPRICE;", 0.01},            // a stock
        {1, "510050", "S:MINPRICE;", 0.001},           // an ETF
        {2, "159915", "S:MINPRICE;", 0.001},           // a Shenzhen ETF
        {1, "000001", "S:MINPRICE;", 0.01},            // indices: the fen
        {2, "399001", "S:MINPRICE;", 0.01},
        {1, "600999", "S:MINPRICE;", 0.001},           // three only by the table
        {1, "511990", "S:MINPRICE;", 0.01},            // two only by the table
        {1, "501999", "S:MINPRICE;", 0.001},           // not listed: by its code
        {1, "600010", "S:SH510050$MINPRICE;", 0.001},  // the named security's
        {1, "510050", "S:SH600010$MINPRICE;", 0.01},
        {1, "510050", "S:C-C+MINPRICE*1000;", 1},      // a number in arithmetic
    };
    for (const auto& c : cases) {
        auto bars = DayBars({2.5, 2.512, 2.498});
        CKlineLight ind = MakeIndicator(c.formula);
        Evaluate(ind, bars, 4, 1, CIndSecuCode(c.market, c.code));
        ASSERT_EQ(ind.m_nLastStatus, 0) << c.code << " " << c.formula << ": " << ind.m_strLastError;
        double v = -1;
        ASSERT_TRUE(ind.m_aExps.at(0).GetValue(2, v)) << c.code << " " << c.formula;
        EXPECT_DOUBLE_EQ(v, c.step) << c.code << " " << c.formula;
    }
}

}  // namespace
