// Which output lines of a formula are prices of its security: a title writes those to the
// decimals the security's prices show. The shipped indicators, the operations that keep a
// price a price, and those that make something else of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormulaTestSupport.h"
#include "formula/YBIndClass.h"
#include "formula_engine/FormulaCompiler.h"

namespace {

std::vector<bool> PriceLines(const std::string& formula, const std::vector<std::string>& params = {}) {
    CompileError error;
    const auto program = CompileFormula(formula, params, error);
    EXPECT_TRUE(program) << formula << ": " << error.message;
    std::vector<bool> out;
    if (program)
        for (const LineStyle& line : program->lines) out.push_back(line.prices);
    return out;
}

TEST(PriceLines, FormulasTable) {
    using B = std::vector<bool>;
    const struct {
        const char* formula;
        std::vector<std::string> params;
        B prices;
    } cases[] = {
        {"CLOSE;", {}, B{true}},
        {"O;H;L;C;VOL;AMOUNT;", {}, B{true, true, true, true, false, false}},
        {"MA(C,5);EMA(H,N);SMA(L,N,1);REF(C,1);HHV(H,N);LLV(L,N);", {"N"}, B(6, true)},
        {"BOLL:MA(CLOSE,M);UB:BOLL+P*STD(CLOSE,M);LB:BOLL-P*STD(CLOSE,M);", {"M", "P"}, B(3, true)},
        {"DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;", {}, B(3, true)},
        {"X:=C; Y:X*1.1; Z:-X+2;", {}, B{true, true}},
        {"IF(C>O,C,O);IF(C>O,C,0);MAX(C,REF(C,1));MIN(H,1);", {}, B(4, true)},
        {"SAR(10,2,20);COST(50);ZIG(3,5);PEAK(2,5,1);", {}, B(4, true)},
        {"(C+H+L)/3;C-REF(C,1);", {}, B{true, true}},
        // Not prices: ratios, products, counts, conditions, constants, volumes, another
        // security's close, a ZIG of what the engine cannot tell.
        {"RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;K:SMA(RSV,3,1);", {}, B{false}},
        {"C/REF(C,1);C*C;C*V;SUM(C,5);COUNT(C>O,5);C>O;80;N;", {"N"}, B(8, false)},
        {"BIAS1:(CLOSE-MA(CLOSE,6))/MA(CLOSE,6)*100;", {}, B{false}},
        {"MA(VOL,5);SH000001$CLOSE;ZIG(K,5);BARSLAST(C>O);", {"K"}, B(4, false)},
        {"IF(C>O,C,VOL);", {}, B{false}},
    };
    for (const auto& c : cases) EXPECT_EQ(PriceLines(c.formula, c.params), c.prices) << c.formula;
}

// The shipped catalogue: the indicators drawn over prices are prices, the oscillators are not.
TEST(PriceLines, ShippedIndicators) {
    formula_test::EnsureSetUp();
    CYBIndClass catalogue;
    ASSERT_EQ(catalogue.Read(formula_test::SourceDir() + "/resources/Sys.xml", nullptr, false), XmlLoadResult::Ok);
    const struct {
        const char* name;
        std::vector<bool> prices;
    } cases[] = {
        {"MA", {true, true, true, true}},  {"BOLL", {true, true, true}}, {"BBI", {true}},
        {"CDP", {true, true, true, true, true}}, {"SAR", {true}},  {"MACD", {true, true, true}},
        {"KDJ", {false, false, false}},    {"BIAS", {false, false, false}}, {"VOL", {false, false, false}},
        {"RC", {false}},                   {"PHJ", {true}},
    };
    for (const auto& c : cases) {
        const int index = catalogue.Find(c.name);
        ASSERT_GE(index, 0) << c.name;
        CKlineLight ind = catalogue.GetAt(index);
        std::string message;
        int first = 0, last = 0;
        ind.EvalLight(message, first, last);
        std::vector<bool> prices;
        for (const CIndicatorExp& line : ind.m_aExps) prices.push_back(line.m_bPrices != 0);
        EXPECT_EQ(prices, c.prices) << c.name << " " << message;
    }
}

}  // namespace
