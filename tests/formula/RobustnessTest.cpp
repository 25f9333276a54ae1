// Formulas made of random pieces of the language compile to an error or evaluate to a
// status; neither crashes nor reads outside the series.

#include <gtest/gtest.h>

#include <new>
#include <random>

#include "FormulaTestSupport.h"
#include "formula_engine/EngineStatus.h"
#include "formula_engine/EngineTables.h"
#include "formula_engine/FormulaCompiler.h"

using namespace formula_test;

namespace {

TEST(Robustness, RandomFormulasCompileOrFailCleanly) {
    static const char* kPieces[] = {"C",
                                    "O",
                                    "H",
                                    "L",
                                    "VOL",
                                    "N",
                                    "X",
                                    "Y",
                                    "1",
                                    "0",
                                    "-1",
                                    "2.5",
                                    "1E9",
                                    "'t'",
                                    "\"MA.MA1\"",
                                    "+",
                                    "-",
                                    "*",
                                    "/",
                                    ">",
                                    "<",
                                    "=",
                                    "AND",
                                    "OR",
                                    "NOT",
                                    "(",
                                    ")",
                                    ",",
                                    ";",
                                    ":",
                                    ":=",
                                    "MA(",
                                    "EMA(",
                                    "SMA(",
                                    "REF(",
                                    "HHV(",
                                    "LLV(",
                                    "SUM(",
                                    "COUNT(",
                                    "IF(",
                                    "CROSS(",
                                    "BARSLAST(",
                                    "ZIG(",
                                    "PEAK(",
                                    "SAR(",
                                    "COST(",
                                    "WINNER(",
                                    "STD(",
                                    "AVEDEV(",
                                    "SLOPE(",
                                    "FILTER(",
                                    "BACKSET(",
                                    "VALUEWHEN(",
                                    "STRTONUM(",
                                    "INDREF(",
                                    "DRAWTEXT(",
                                    "STICKLINE(",
                                    "COLORRED",
                                    "LINETHICK2",
                                    "CODE",
                                    "DATE",
                                    "TIME",
                                    "WMA(",
                                    "DMA(",
                                    "LONGCROSS(",
                                    "{c}",
                                    "SH600000$CLOSE",
                                    "CLOSE#WEEK",
                                    "HHVBARS(",
                                    "CONST(",
                                    "BARSCOUNT(",
                                    "LAST(",
                                    "甲"};
    std::mt19937 rng(20240102);
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> length(1, 24);
    // Twelve closing values form the series that every compiled random formula in this test is
    // evaluated against.
    auto bars = DayBars({10, 11, 10.5, 12, 11.8, 12.4, 13, 12.2, 12.9, 13.5, 13.1, 14});
    int compiled = 0;
    // The generator has a fixed seed, so the 3000 texts are the same on every run and a failing
    // text can be reproduced from the printed message.
    for (int round = 0; round < 3000; ++round) {
        // Every third round starts with "X:", so some texts begin as an output statement rather
        // than as loose pieces.
        std::string text = round % 3 == 0 ? "X:" : "";
        int n = length(rng);
        // Pieces are concatenated with no separators, so adjacent pieces can merge into new
        // tokens, e.g. "N" followed by "1" gives "N1".
        for (int i = 0; i < n; ++i) text += kPieces[piece(rng)];
        // N is bound to 3, so the piece "N" can resolve to a value instead of always being an
        // unknown name.
        CKlineLight ind = MakeIndicator(text, {{"N", 3}});
        std::string msg;
        int f = -1, l = -1;
        // A nonzero result is treated as a compile failure; the same text is checked again rather
        // than trusting MakeIndicator alone.
        int code = ind.GetRepInfo(text, msg, f, l);
        if (code != 0) {
            // A failure must report a code between kBadChar and kTooComplex inclusive, never an
            // arbitrary value.
            EXPECT_GE(code, FormulaError::kBadChar) << text;
            EXPECT_LE(code, FormulaError::kTooComplex) << text;
            // The two out values must satisfy 0 <= f <= l for every failing text.
            EXPECT_LE(0, f) << text;
            EXPECT_LE(f, l) << text;
            continue;
        }
        // Only texts that compiled are evaluated; failures skip this via continue.
        ++compiled;
        Evaluate(ind, bars);
        // Only records that both hold values and are series are checked: their first index may not
        // be negative and their last must be below the bar count.
        for (const auto& e : ind.m_aExps)
            if (e.HasValues() && e.m_nKind == CValueRecord::kSeries) {
                EXPECT_GE(e.m_nFirst, 0) << text;
                EXPECT_LT(e.m_nLast, static_cast<int>(bars.size())) << text;
            }
    }
    // Requires more than ten of the 3000 texts to compile, so the evaluation branch is really
    // exercised and not skipped every round.
    EXPECT_GT(compiled, 10);
}

// Well-formed formulas with random structure: every evaluation ends with values inside the
// series or a status.
std::string RandomExpr(std::mt19937& rng, int depth) {
    static const char* kLeaves[] = {"C", "O", "H",  "L",   "VOL",    "N",
                                    "3", "0", "-2", "100", "BARPOS", "DATE"};
    static const char* kOps[] = {"+", "-", "*", "/", ">", "<", "=", " AND ", " OR "};
    static const std::pair<const char*, int> kFuncs[] = {
        {"MA", 2},        {"EMA", 2},     {"REF", 2},   {"HHV", 2},    {"LLV", 2},
        {"SUM", 2},       {"COUNT", 2},   {"IF", 3},    {"CROSS", 2},  {"BARSLAST", 1},
        {"STD", 2},       {"AVEDEV", 2},  {"SLOPE", 2}, {"FILTER", 2}, {"BACKSET", 2},
        {"VALUEWHEN", 2}, {"WMA", 2},     {"DMA", 2},   {"SMA", 3},    {"LONGCROSS", 3},
        {"HHVBARS", 2},   {"LLVBARS", 2}, {"ABS", 1},   {"MAX", 2},    {"MIN", 2},
        {"ZIG", 2},       {"SAR", 3},     {"COST", 1},  {"LAST", 1},   {"BARSCOUNT", 1},
        {"CONST", 1},     {"EVERY", 2},   {"EXIST", 2}, {"MOD", 2},    {"SQRT", 1},
        {"LN", 1},        {"PEAK", 3}};
    // At depth 0 to 3 a leaf, a binary operation or a call is chosen; past depth 3 only leaves
    // are, which bounds the recursion, e.g. a call made at depth 3 gets leaf arguments at depth 4.
    std::uniform_int_distribution<int> kind(0, depth > 3 ? 0 : 2);
    switch (kind(rng)) {
        case 0:
            return kLeaves[std::uniform_int_distribution<size_t>(0, std::size(kLeaves) - 1)(rng)];
        case 1:
            // Each binary operation is wrapped in parentheses, so the result parses the same
            // whatever the operator precedence.
            return "(" + RandomExpr(rng, depth + 1) +
                   kOps[std::uniform_int_distribution<size_t>(0, std::size(kOps) - 1)(rng)] +
                   RandomExpr(rng, depth + 1) + ")";
        default: {
            auto [name, args] =
                kFuncs[std::uniform_int_distribution<size_t>(0, std::size(kFuncs) - 1)(rng)];
            std::string out = std::string(name) + "(";
            // A comma is prefixed only from the second argument on, so a three-argument IF becomes
            // "IF(a,b,c)" with no leading comma.
            for (int i = 0; i < args; ++i) out += (i ? "," : "") + RandomExpr(rng, depth + 1);
            return out + ")";
        }
    }
}

TEST(Robustness, RandomWellFormedFormulasEvaluateWithinTheSeries) {
    std::mt19937 rng(7);
    // Three series of fifteen bars, one bar and no bars; the empty one means any series record
    // that still holds values would fail the last-index check against a size of zero.
    std::vector<CFloatDayItem> series[] = {
        DayBars({10, 11, 10.5, 12, 11.8, 12.4, 13, 12.2, 12.9, 13.5, 13.1, 14, 13.7, 13.2, 12.8}),
        DayBars({5}),
        {}};
    for (int round = 0; round < 1500; ++round) {
        // A is assigned before Y reads it, and both X and Y are output statements, so every text
        // has a fixed three-statement shape.
        std::string text = "A:=" + RandomExpr(rng, 0) + ";X:" + RandomExpr(rng, 0) + ";Y:A*2;";
        CKlineLight ind = MakeIndicator(text, {{"N", 3}});
        std::string msg;
        int f, l;
        // The generator only builds well-formed text, so any compile error stops the test,
        // printing the text and the message.
        ASSERT_EQ(ind.EvalLight(msg, f, l), 0) << text << ": " << msg;
        // round % 3 cycles through the fifteen-bar, one-bar and empty series in turn.
        auto& bars = series[round % 3];
        Evaluate(ind, bars);
        for (const auto& e : ind.m_aExps)
            if (e.HasValues() && e.m_nKind == CValueRecord::kSeries) {
                EXPECT_GE(e.m_nFirst, 0) << text;
                EXPECT_LT(e.m_nLast, static_cast<int>(bars.size())) << text;
            }
    }
}

// A data series that cannot be built for want of memory ends the calculation with a status;
// nothing escapes to the chart that asked.
TEST(Robustness, ALoaderOutOfMemoryGivesAStatusNotAnException) {
    EnsureSetUp();
    // The original close loader is saved so it can be put back before the second evaluation, which
    // needs real data.
    const LoadFunction saved = aLoadFunctions[load_slot::kClose];
    // The replacement loader throws bad_alloc instead of returning, simulating a series that
    // cannot be built for lack of memory.
    aLoadFunctions[load_slot::kClose] = [](CElement*, CKlineLight*, CSouceEditor*) -> int {
        throw std::bad_alloc();
    };
    auto bars = DayBars({1, 2, 3});
    // The formula has two statements; the second, X:CLOSE, is the one that depends on the close
    // loader.
    CKlineLight ind = MakeIndicator("A:1;X:CLOSE;");
    // The exception must be caught inside the evaluation and turned into a status.
    EXPECT_NO_THROW(Evaluate(ind, bars));
    // Restoring here, before the status checks, lets the later evaluation use the real loader even
    // if an expectation above failed.
    aLoadFunctions[load_slot::kClose] = saved;
    EXPECT_EQ(ind.m_nLastStatus, EngineStatus::kNoMemory);
    // Record 1 is X:CLOSE, which must hold no values after the failed load.
    EXPECT_FALSE(ind.m_aExps[1].HasValues());
    // The next calculation with the data back is whole again.
    Evaluate(ind, bars);
    // The status from the failed run does not persist: a successful run resets it to zero.
    EXPECT_EQ(ind.m_nLastStatus, 0);
    EXPECT_TRUE(ind.m_aExps[1].HasValues());
}

}  // namespace
