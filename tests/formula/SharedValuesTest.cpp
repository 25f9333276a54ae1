// Values read more than once (a variable, an output line read by a later line, a series named
// twice, a call written twice) are shared rather than copied while a formula computes: every
// reader must still see them unchanged, and a second calculation with the buffers of the
// first must give the same lines as a fresh indicator.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FormulaTestSupport.h"
#include "formula_engine/FormulaCompiler.h"
#include "formula_engine/FormulaProgram.h"

using namespace formula_test;

namespace {

std::vector<double> Wavy(int count) {
    std::vector<double> closes;
    for (int i = 0; i < count; ++i)
        closes.push_back(20 + 3 * std::sin(i * 0.21) + ((i * 13) % 7) * 0.17 + i * 0.01);
    return closes;
}

bool SameBits(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The lines of two indicators, equal to the bit when exact, else within rounding.
void ExpectSameLines(const CKlineLight& got, const CKlineLight& want, const std::string& what,
                     bool exact = false) {
    ASSERT_EQ(got.m_nLastStatus, 0) << what << ": " << got.m_strLastError;
    ASSERT_EQ(want.m_nLastStatus, 0) << what << ": " << want.m_strLastError;
    ASSERT_EQ(got.m_aExps.size(), want.m_aExps.size()) << what;
    for (size_t l = 0; l < got.m_aExps.size(); ++l) {
        int gf = -1, wf = -1;
        const auto g = LineValues(got, l, gf), w = LineValues(want, l, wf);
        ASSERT_EQ(gf, wf) << what << " line " << l;
        ASSERT_EQ(g.size(), w.size()) << what << " line " << l;
        for (size_t i = 0; i < g.size(); ++i) {
            if (exact)
                ASSERT_TRUE(SameBits(g[i], w[i])) << what << " line " << l << " bar "
                                                  << gf + static_cast<int>(i) << ": " << g[i]
                                                  << " against " << w[i];
            else
                ASSERT_NEAR(g[i], w[i], 1e-9 * std::max(1.0, std::fabs(w[i])))
                    << what << " line " << l << " bar " << gf + static_cast<int>(i);
        }
    }
}

// A formula and its reference over the same bars; then the formula again with the buffers
// of its first calculation.
void ExpectFormulasAgree(const char* formula, const char* reference,
                         const std::vector<CFloatDayItem>& bars, bool exact) {
    CKlineLight got = MakeIndicator(formula);
    CKlineLight want = MakeIndicator(reference);
    auto b1 = bars, b2 = bars;
    Evaluate(got, b1);
    Evaluate(want, b2);
    ExpectSameLines(got, want, formula, exact);
    got.Calc(0, static_cast<int>(b1.size()));
    ExpectSameLines(got, want, std::string("again: ") + formula, exact);
}

struct Pair {
    const char* shared;    // reads one value several times
    const char* unshared;  // the same lines, each value written out where it is read
};

class SharedReads : public ::testing::TestWithParam<Pair> {};

TEST_P(SharedReads, GiveTheLinesOfTheFormulaWrittenOut) {
    ExpectFormulasAgree(GetParam().shared, GetParam().unshared, DayBars(Wavy(300)), false);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SharedReads,
    ::testing::Values(
        Pair{"A:=C*2;Y:A+MA(A,3)+REF(A,1);", "Y:C*2+MA(C*2,3)+REF(C*2,1);"},
        Pair{"Y:C+MA(C,5)-C;", "Y:CLOSE+MA(CLOSE*1,5)-CLOSE*1;"},
        Pair{"X:EMA(C,4);Y:X-EMA(X,3);Z:X*2-Y;",
             "X:EMA(C,4);Y:EMA(C,4)-EMA(EMA(C*1,4),3);Z:EMA(C*1,4)*2-(EMA(C+0,4)-EMA(EMA(C+0,4),3))"
             ";"},
        Pair{"Y:MA(C,3)+SMA(MA(C,3),4,1)+MA(C,3)*2;", "Y:MA(C,3)+SMA(MA(C*1,3),4,1)+MA(C+0,3)*2;"},
        Pair{"Y:HHV(H,5)-LLV(L,5)+HHV(H,5)/LLV(L,5);",
             "Y:HHV(H,5)-LLV(L,5)+HHV(H*1,5)/LLV(L*1,5);"},
        Pair{"M:=MA(C,5);S:=STD(C,5);U:M+2*S;D:M-2*S;W:(U-D)/M;",
             "U:MA(C,5)+2*STD(C,5);D:MA(C*1,5)-2*STD(C*1,5);"
             "W:(MA(C+0,5)+2*STD(C+0,5)-(MA(C-0,5)-2*STD(C-0,5)))/MA(C/1,5);"},
        Pair{"A:=C;B:=A;Y:IF(B>20,A,B*2)+REF(B,2)+A;", "Y:IF(C>20,C,C*2)+REF(C,2)+C;"},
        Pair{"X:C;Y:X+X;Z:MAX(X,Y)-ABS(X-Y);", "X:C;Y:C+C;Z:MAX(C,C+C)-ABS(C-(C+C));"},
        // Operations written twice compute once; a name that means another thing by the
        // second time is not the same operation.
        Pair{"U:MA(C,5)+2*STD(C,5);D:MA(C,5)-2*STD(C,5);W:(C-O)*2+(C-O)*2-(U-D);",
             "U:MA(C,5)+2*STD(C,5);D:MA(C,5)-STD(C,5)*2;W:(C-O)*4-4*STD(C,5);"},
        Pair{"X:VOLUME*2;VOLUME:=C;Y:VOLUME*2;Z:X-Y;", "X:VOL*2;Y:CLOSE*2;Z:2*VOL-2*CLOSE;"},
        Pair{"X:SUM(C,10);Y:X/10-MA(C,10);Z:CROSS(X,REF(X,1)+C);",
             "X:SUM(C,10);Y:SUM(C*1,10)/10-MA(C,10);Z:CROSS(SUM(C+0,10),REF(SUM(C-0,10),1)+C);"}),
    [](const ::testing::TestParamInfo<Pair>& info) { return "Case" + std::to_string(info.index); });

// The bands of BOLL read P*STD(CLOSE,M) twice: the program multiplies once.
TEST(SharedReads, AnOperationWrittenTwiceIsComputedOnce) {
    CompileError err;
    auto prog = CompileFormula("BOLL:MA(CLOSE,M);UB:BOLL+P*STD(CLOSE,M);LB:BOLL-P*STD(CLOSE,M);", {"M", "P"}, err);
    ASSERT_TRUE(prog) << err.message;
    int multiplies = 0, calls = 0;
    for (const Instr& in : prog->code) {
        multiplies += in.op == Op::Binary && in.sub == static_cast<uint8_t>(BinOp::Mul);
        calls += in.op == Op::CallCore;
    }
    EXPECT_EQ(multiplies, 1);
    EXPECT_EQ(calls, 2);
}

// An operation by bar writes its result over an array one of its operands owns (the right
// one when the left is a number or a view), and the last read of a variable feeding such an
// operation hands over the variable's array. Each case against the same lines with no value
// shared (C*1 is C to the bit, 10-X is -(X-10)): the results must be the same to the bit,
// over plain closes and over closes that hold a NaN and infinities, computed twice.
struct Written {
    const char* formula;
    const char* reference;
};

class WrittenOver : public ::testing::TestWithParam<Written> {};

TEST_P(WrittenOver, GivesTheValuesOfTheFormulaWrittenOut) {
    // Long enough for windows to slide over several blocks.
    auto odd = Wavy(2000);
    odd[40] = std::nan("");
    odd[120] = std::numeric_limits<double>::infinity();
    odd[121] = -std::numeric_limits<double>::infinity();
    odd[1300] = std::nan("");
    for (const auto& closes : {Wavy(2000), odd})
        ExpectFormulasAgree(GetParam().formula, GetParam().reference, DayBars(closes), true);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WrittenOver,
    ::testing::Values(
        // A number on the left of a series the right owns; the series starts late.
        Written{"Y:2*STD(C,5);Z:10-REF(C,3);W:3/MA(C,4);", "Y:STD(C,5)*2;Z:-(REF(C,3)-10);W:3/MA(C*1,4);"},
        // A view on the left (C is read twice) of a series the right owns.
        Written{"Y:C-STD(C,5);Z:C*EMA(C,3);", "Y:C*1-STD(C,5);Z:(C+0)*EMA(C,3);"},
        // A window longer than the series: an empty right operand.
        Written{"Y:2*MA(C,5000);Z:C+STD(C,4000);", "Y:MA(C,5000)*2;Z:STD(C,4000)+C;"},
        // Windows written over the series they read (C*2 is the window's own), with short
        // and long windows, against windows that read a variable's values where they are.
        Written{"Y:MA(C*2,5);Z:STD(C*3,100);V:VAR(C-1,7);W:MA(C+1,1500);",
                "A:=C*2;B:=C*3;D:=C-1;E:=C+1;Y:MA(A,5);Z:STD(B,100);V:VAR(D,7);W:MA(E,1500);"},
        // The last of several reads of a series takes it, unless a record still sees it.
        Written{"Y:MA(C,5)+STD(C,5);", "X:=C;Y:MA(X,5)+STD(X,5);"},
        Written{"A:=C;Y:A+STD(C,5);Z:A*2;", "X:=C;Y:X+STD(X,5);Z:X*2;"},
        Written{"Y:C+STD(C,5);", "X:=C;Y:X+STD(X,5);"},
        // The last read of a variable feeding an operation, as the right operand and alone.
        Written{"A:=C*2;Y:A+1;Z:3-A;", "Y:C*2+1;Z:-(C*2-3);"},
        Written{"A:=C*2;Y:A+1;Z:-A;", "Y:C*2+1;Z:-(C*2);"},
        Written{"A:=REF(C,7);Y:MA(C,3)-A;Z:2*A;", "Y:MA(C,3)-REF(C,7);Z:REF(C,7)*2;"},
        // Another variable still sees the array of the one read the last time.
        Written{"A:=C*2;B:=A;Y:B+1;Z:1-A;W:B*2;", "Y:C*2+1;Z:-(C*2-1);W:C*2*2;"},
        // A record lower on the stack still sees it.
        Written{"A:=C*2;Y:A+(1-A);", "Y:C*2+(-(C*2-1));"},
        Written{"A:=C*2;Y:A*A;Z:A-A;", "Y:C*2*(C*2);Z:C*2-C*2;"},
        // A line's variable (the line keeps the array).
        Written{"X:C*2;Y:X-1;Z:5-X;", "X:C*2;Y:C*2-1;Z:-(C*2-5);"},
        // The bands with their shared product read last.
        Written{"BOLL:MA(CLOSE,20);UB:BOLL+2*STD(CLOSE,20);LB:BOLL-2*STD(CLOSE,20);",
                "BOLL:MA(CLOSE,20);UB:MA(C*1,20)+STD(C,20)*2;LB:MA(C+0,20)-STD(C*1,20)*2;"}),
    [](const ::testing::TestParamInfo<Written>& info) { return "Case" + std::to_string(info.index); });

// A call shared at first and then found again inside a longer shared expression is read
// through the longer one only: no copy is left that nothing reads.
TEST(SharedReads, NoCopyIsKeptThatNothingReads) {
    for (const char* text : {"BOLL:MA(CLOSE,M);UB:BOLL+P*STD(CLOSE,M);LB:BOLL-P*STD(CLOSE,M);",
                             "X:STD(C,M);Y:P*STD(C,M)+STD(C,M);Z:P*STD(C,M);"}) {
        CompileError err;
        auto prog = CompileFormula(text, {"M", "P"}, err);
        ASSERT_TRUE(prog) << err.message;
        std::vector<bool> read(prog->varNames.size(), false);
        for (const Instr& in : prog->code)
            if (in.op == Op::LoadVar) read[in.a] = true;
        int copies = 0;
        for (const Instr& in : prog->code)
            if (in.op == Op::CopyVar) {
                ++copies;
                EXPECT_TRUE(read[in.a]) << text;
            }
        EXPECT_GE(copies, 1) << text;
    }
}

// Every shipped indicator, computed twice on one indicator and once on a fresh copy.
TEST(SharedReads, CatalogueIndicatorsRepeatTheirLines) {
    GetYBIndClass()->Clear();
    GetYBIndClass()->Read(SourceDir() + "/resources/Sys.xml");
    ASSERT_GT(GetYBIndClass()->GetSize(), 10);
    const auto bars = DayBars(Wavy(400));
    for (int i = 0; i < GetYBIndClass()->GetSize(); ++i) {
        const CKlineLight& entry = GetYBIndClass()->GetAt(i);
        CKlineLight twice = entry, once = entry;
        auto b1 = bars, b2 = bars;
        Evaluate(twice, b1);
        if (twice.m_nLastStatus != 0) continue;  // needs data this series has not
        twice.Calc(0, static_cast<int>(b1.size()));
        Evaluate(once, b2);
        ExpectSameLines(twice, once, entry.m_strName);
    }
}

}  // namespace
