// The evaluator's record stack is sized from the compiled program's depth. That depth must be
// what the program really uses, and the program must be what the text says, whatever the
// compiler did to compute repeated calls once; a program that needs more stack than it was
// given stops with a status instead of writing past the stack.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "FormulaTestSupport.h"
#include "formula/Func.h"
#include "formula_engine/EngineStatus.h"
#include "formula_engine/FormulaCompiler.h"
#include "formula_engine/ProgramVerifier.h"

using namespace formula_test;

namespace {

std::vector<CFloatDayItem> Zigzag(int count) {
    std::vector<double> closes;
    for (int i = 0; i < count; ++i) closes.push_back(20 + 5 * std::sin(i * 0.37) + (i % 7) * 0.3);
    return DayBars(closes);
}

// Output lines and draw arguments of two evaluated indicators hold the same values.
void ExpectSameResults(const CKlineLight& a, const CKlineLight& b, const std::string& text) {
    auto same = [&](const std::vector<CIndicatorExp>& x, const std::vector<CIndicatorExp>& y,
                    const char* what) {
        ASSERT_EQ(x.size(), y.size()) << what << ": " << text;
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(x[i].HasValues(), y[i].HasValues()) << what << ' ' << i << ": " << text;
            if (!x[i].HasValues()) continue;
            ASSERT_EQ(x[i].m_nKind, y[i].m_nKind) << what << ' ' << i << ": " << text;
            ASSERT_EQ(x[i].m_nFirst, y[i].m_nFirst) << what << ' ' << i << ": " << text;
            ASSERT_EQ(x[i].m_nLast, y[i].m_nLast) << what << ' ' << i << ": " << text;
            for (int k = x[i].m_nFirst; k <= x[i].m_nLast; ++k) {
                double u = 0, v = 0;
                x[i].GetValue(k, u);
                y[i].GetValue(k, v);
                if (std::isnan(u) && std::isnan(v)) continue;
                ASSERT_EQ(u, v) << what << ' ' << i << " bar " << k << ": " << text;
            }
        }
    };
    same(a.m_aExps, b.m_aExps, "line");
    same(a.m_aDrawExps, b.m_aDrawExps, "draw argument");
}

// The compiled program adds up and its depth is the one the evaluator will need.
void ExpectSoundProgram(const std::string& text, const std::vector<std::string>& params = {}) {
    CompileError err;
    auto prog = CompileFormula(text, params, err);
    ASSERT_TRUE(prog) << text << ": " << err.message;
    const ProgramVerdict v = VerifyProgram(*prog);
    EXPECT_TRUE(v.ok) << text << ": instruction " << v.at << ": " << v.problem;
    EXPECT_EQ(v.maxDepth, prog->maxDepth) << text;
}

// The shape that overran the stack: marks over crossings of the close with averages of
// several lengths, each crossing written again after the others, then a stop-and-reverse
// line. The second of each pair shares the first's result.
const char* const kRepeatedCrossings =
    "DRAWTEXT(CROSS(C,MA(C,5)),L,'B');DRAWTEXT(CROSS(C,MA(C,10)),L,'B');"
    "DRAWTEXT(CROSS(C,MA(C,20)),L,'B');DRAWTEXT(CROSS(C,MA(C,5)),H,'S');"
    "DRAWTEXT(CROSS(C,MA(C,10)),H,'S');DRAWTEXT(CROSS(C,MA(C,20)),H,'S');S:SAR(10,2,20);";
// The same with every call written differently, so that nothing is shared.
const char* const kRepeatedCrossingsUnshared =
    "DRAWTEXT(CROSS(C,MA(C,5)),L,'B');DRAWTEXT(CROSS(C,MA(C,10)),L,'B');"
    "DRAWTEXT(CROSS(C,MA(C,20)),L,'B');DRAWTEXT(CROSS((C),MA((C),5)),H,'S');"
    "DRAWTEXT(CROSS((C),MA((C),10)),H,'S');DRAWTEXT(CROSS((C),MA((C),20)),H,'S');"
    "S:SAR(10,2,20);";

TEST(StackDepth, RepeatedCallsInsideRepeatedCallsKeepEveryStatement) {
    EnsureSetUp();
    ExpectSoundProgram(kRepeatedCrossings);
    auto bars = Zigzag(80);
    CKlineLight shared = MakeIndicator(kRepeatedCrossings);
    CKlineLight unshared = MakeIndicator(kRepeatedCrossingsUnshared);
    Evaluate(shared, bars);
    Evaluate(unshared, bars);
    ASSERT_EQ(shared.m_nLastStatus, 0) << shared.m_strLastError;
    ASSERT_EQ(unshared.m_nLastStatus, 0) << unshared.m_strLastError;
    // Every mark has its text: none of the six statements lost an argument.
    ASSERT_EQ(shared.m_aDrawExps.size(), 18u);
    for (size_t i = 2; i < 18; i += 3)
        EXPECT_EQ(shared.m_aDrawExps[i].m_nKind, CValueRecord::kText) << i;
    ExpectSameResults(shared, unshared, kRepeatedCrossings);
    // The crossings were there to be marked.
    int crossings = 0;
    for (int k = shared.m_aDrawExps[0].m_nFirst; k <= shared.m_aDrawExps[0].m_nLast; ++k) {
        double v = 0;
        shared.m_aDrawExps[0].GetValue(k, v);
        crossings += v != 0;
    }
    EXPECT_GT(crossings, 2);
}

// Every "(C," of the text with the close in a different number of parentheses, so that no
// call is written twice and nothing is shared.
std::string Unshared(std::string text) {
    std::string wrapped = "C";
    for (size_t at = text.find("(C,"); at != std::string::npos; at = text.find("(C,", at + 1)) {
        wrapped = "(" + wrapped + ")";
        text.replace(at + 1, 1, wrapped);
        at += wrapped.size();
    }
    return text;
}

// The shape that was found overrunning the stack, and its neighbours: marks over crossings
// of the close with averages of several lengths, some crossings written again with other
// lengths in between, then a stop-and-reverse line. Each evaluates to what the same text
// with no call shared gives.
TEST(StackDepth, MarkedCrossingsThenStopAndReverseEvaluateAsUnshared) {
    EnsureSetUp();
    const std::string shapes[] = {
        // 153 bytes, as found.
        "DRAWTEXT(CROSS(C,MA(C,5)),L,'B');DRAWTEXT(CROSS(C,MA(C,10)),L,'B');"
        "DRAWTEXT(CROSS(C,MA(C,20)),L,'B');DRAWTEXT(CROSS(C,MA(C,5)),H,'SELL');SR:SAR(10,2,20);",
        "DRAWTEXT(CROSS(C,MA(C,5)),L,'B');DRAWTEXT(CROSS(C,MA(C,10)),L,'B');"
        "DRAWTEXT(CROSS(C,MA(C,5)),H,'S');DRAWTEXT(CROSS(C,MA(C,10)),H,'S');SAR(10,2,20);",
        "A:=CROSS(C,MA(C,5));DRAWTEXT(CROSS(C,MA(C,5)),L,'B');DRAWTEXT(CROSS(MA(C,10),C),H,'S');"
        "DRAWTEXT(CROSS(C,MA(C,10)),L,'B');S:SAR(4,2,20);",
        "DRAWTEXT(CROSS(C,MA(C,20)) AND CROSS(C,MA(C,5)),L,'B');"
        "DRAWTEXT(CROSS(C,MA(C,5)),L,'B');DRAWTEXT(CROSS(C,MA(C,20)),H,'S');S:SAR(10,2,20)+MA(C,5);",
    };
    EXPECT_EQ(shapes[0].size(), 153u);
    auto bars = Zigzag(120);
    for (const std::string& text : shapes) {
        ExpectSoundProgram(text);
        const std::string twin = Unshared(text);
        ASSERT_NE(twin, text);
        CKlineLight shared = MakeIndicator(text);
        CKlineLight unshared = MakeIndicator(twin);
        Evaluate(shared, bars);
        Evaluate(unshared, bars);
        ASSERT_EQ(shared.m_nLastStatus, 0) << text << ": " << shared.m_strLastError;
        ASSERT_EQ(unshared.m_nLastStatus, 0) << twin << ": " << unshared.m_strLastError;
        EXPECT_FALSE(shared.m_aDrawExps.empty()) << text;
        ExpectSameResults(shared, unshared, text);
    }
}

// Every formula shipped in the indicator catalogue, and a call of every function of the
// function catalogue written twice in one formula, compile to programs that add up.
TEST(StackDepth, CatalogueFormulasUseTheDepthTheirProgramsSay) {
    EnsureSetUp();
    CYBIndClass cat;
    cat.Read(SourceDir() + "/resources/Sys.xml");
    ASSERT_GT(cat.GetSize(), 10);
    for (int i = 0; i < cat.GetSize(); ++i) {
        const CKlineLight& ind = cat.GetAt(i);
        std::vector<std::string> params;
        for (const auto& p : ind.m_aParams) params.push_back(p.m_strName);
        ExpectSoundProgram(ind.m_strFormula, params);
    }

    CFunc::LoadFunctions(SourceDir() + "/resources/");
    const auto& funcs = GetFuncCatalogue();
    ASSERT_GT(funcs.GetSize(), 100);
    // Placeholders of the shown calls: texts, conditions, series and counts.
    auto argumentFor = [](const std::string& w) -> std::string {
        if (w == "TEXT" || w == "FILE" || w == "S") return "'1'";
        if (w.rfind("COND", 0) == 0) return "C>O";
        if (w == "X" || w == "A" || w == "B" || w == "K" || w.rfind("PRICE", 0) == 0 ||
            w == "Y1" || w == "Y2" || w == "Y")
            return "C";
        return "3";
    };
    int compiled = 0;
    for (int i = 0; i < funcs.GetSize(); ++i) {
        std::string show = funcs[i].m_strShow;
        // Optional and repeated arguments are left out.
        if (size_t b = show.find('['); b != std::string::npos) show = show.substr(0, b) + ")";
        if (size_t d = show.find(",..."); d != std::string::npos) show = show.substr(0, d) + ")";
        std::string call;
        std::string word;
        for (char ch : show + ' ') {
            if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') {
                word += ch;
                continue;
            }
            if (!word.empty()) call += call.empty() || ch == '(' ? word : argumentFor(word);
            word.clear();
            if (ch != ' ') call += ch;
        }
        std::string text;
        if (call.find('(') != std::string::npos && funcs[i].m_strName.rfind("DRAW", 0) == 0)
            text = call + ";" + call + ";";
        else
            text = "X:" + call + ";Y:" + call + "+(" + call + ");";
        CompileError err;
        if (!CompileFormula(text, {}, err)) continue;
        ++compiled;
        ExpectSoundProgram(text);
    }
    EXPECT_GT(compiled, 120);
}

// Formulas made of a few pieces used over and over, so that most calls repeat one written
// before, inside others that repeat too. Each is evaluated beside its twin in which every
// call is written differently (extra parentheses around its first argument), so that nothing
// is shared: both give the same values, and each program adds up.
class Generator {
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}

    std::pair<std::string, std::string> Formula() {
        m_pool.clear();
        m_vars.clear();
        m_written.clear();
        std::string shared, unshared;
        const int statements = Pick(2, 6);
        for (int s = 0; s < statements; ++s) {
            const Node expr = Expr(0);
            const int kind = Pick(0, 3);
            if (kind == 0 && s + 1 < statements) {
                const std::string v = "V" + std::to_string(s);
                shared += v + ":=" + Emit(expr, false) + ";";
                unshared += v + ":=" + Emit(expr, true) + ";";
                m_vars.push_back(v);
            } else if (kind == 1) {
                const Node price = Expr(1);
                shared += "DRAWTEXT(" + Emit(expr, false) + "," + Emit(price, false) + ",'t');";
                unshared += "DRAWTEXT(" + Emit(expr, true) + "," + Emit(price, true) + ",'t');";
            } else {
                const std::string x = "X" + std::to_string(s);
                shared += x + ":" + Emit(expr, false) + ";";
                unshared += x + ":" + Emit(expr, true) + ";";
            }
        }
        return {shared, unshared};
    }

private:
    struct Node {
        std::string leaf;  // a name or number when there are no arguments
        std::string op;    // a binary operator between args[0] and args[1]
        std::string call;  // a function called with args
        std::vector<Node> args;
    };

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    Node Leaf() {
        static const char* kLeaves[] = {"C", "H", "L", "O", "N", "3", "5"};
        if (!m_vars.empty() && Pick(0, 3) == 0)
            return Node{m_vars[static_cast<size_t>(Pick(0, int(m_vars.size()) - 1))], {}, {}, {}};
        return Node{kLeaves[Pick(0, 6)], {}, {}, {}};
    }

    Node Expr(int depth) {
        if (!m_pool.empty() && Pick(0, 9) < 4) return m_pool[size_t(Pick(0, int(m_pool.size()) - 1))];
        if (depth >= 3 || Pick(0, 4) == 0) return Leaf();
        Node n;
        switch (Pick(0, 9)) {
            case 0:
                n.op = Pick(0, 1) ? "+" : ">";
                n.args = {Expr(depth + 1), Expr(depth + 1)};
                break;
            case 1:
                n.call = "SAR";
                n.args = {Node{"10", {}, {}, {}}, Node{"2", {}, {}, {}}, Node{"20", {}, {}, {}}};
                break;
            case 2:
                n.call = "IF";
                n.args = {Expr(depth + 1), Expr(depth + 1), Expr(depth + 1)};
                break;
            case 3:
                n.call = "CROSS";
                n.args = {Expr(depth + 1), Expr(depth + 1)};
                break;
            case 4:
                n.call = "MAX";
                n.args = {Expr(depth + 1), Expr(depth + 1)};
                break;
            default: {
                static const char* kWindowed[] = {"MA", "EMA", "REF", "HHV", "SUM", "STD"};
                n.call = kWindowed[Pick(0, 5)];
                n.args = {Expr(depth + 1), Node{Pick(0, 1) ? "N" : "5", {}, {}, {}}};
                break;
            }
        }
        m_pool.push_back(n);
        return n;
    }

    // The node as text; unshared, every call gets as many extra parentheses around its first
    // argument as the same call had been written before.
    std::string Emit(const Node& n, bool unshared) {
        if (!n.op.empty())
            return "(" + Emit(n.args[0], unshared) + n.op + Emit(n.args[1], unshared) + ")";
        if (n.call.empty()) return n.leaf;
        std::vector<std::string> args;
        for (const Node& a : n.args) args.push_back(Emit(a, unshared));
        std::string plain = n.call + "(";
        for (size_t i = 0; i < args.size(); ++i) plain += (i ? "," : "") + args[i];
        plain += ")";
        if (!unshared) return plain;
        const int times = m_written[plain]++;
        args[0] = std::string(size_t(times), '(') + args[0] + std::string(size_t(times), ')');
        std::string out = n.call + "(";
        for (size_t i = 0; i < args.size(); ++i) out += (i ? "," : "") + args[i];
        return out + ")";
    }

    std::mt19937 m_rng;
    std::vector<Node> m_pool;
    std::vector<std::string> m_vars;
    std::map<std::string, int> m_written;
};

TEST(StackDepth, SharedCallsGiveTheValuesOfUnsharedOnes) {
    EnsureSetUp();
    auto bars = Zigzag(60);
    Generator gen(20240611);
    int shared = 0;
    for (int round = 0; round < 800; ++round) {
        const auto [text, twin] = gen.Formula();
        ExpectSoundProgram(text, {"N"});
        CKlineLight a = MakeIndicator(text, {{"N", 4}});
        CKlineLight b = MakeIndicator(twin, {{"N", 4}});
        Evaluate(a, bars);
        Evaluate(b, bars);
        ASSERT_EQ(a.m_nLastStatus, b.m_nLastStatus) << text << "\n" << a.m_strLastError;
        ExpectSameResults(a, b, text);
        shared += text != twin;
        if (HasFailure()) break;
    }
    EXPECT_GT(shared, 400);
}

// A program that needs more stack than it says stops with a status; one that takes more
// records than there are stops too. Neither writes or reads outside the stack.
TEST(StackDepth, AProgramThatMisstatesItsDepthStopsWithAStatus) {
    EnsureSetUp();
    CompileError err;
    auto compiled = CompileFormula("X:C+1;", {}, err);
    ASSERT_TRUE(compiled);
    auto bars = Zigzag(10);

    auto deeper = std::make_shared<FormulaProgram>(*compiled);
    Instr push{Op::PushNum};
    push.num = 1;
    Instr add{Op::Binary};
    add.sub = static_cast<uint8_t>(BinOp::Add);
    // Twenty pushes, then adds back down to one record, all under a stated depth of 2.
    deeper->code.clear();
    for (int i = 0; i < 20; ++i) deeper->code.push_back(push);
    for (int i = 0; i < 19; ++i) deeper->code.push_back(add);
    deeper->code.push_back(compiled->code.back());  // the line takes the sum
    deeper->maxDepth = 2;
    EXPECT_TRUE(VerifyProgram(*deeper).ok);
    EXPECT_EQ(VerifyProgram(*deeper).maxDepth, 20);

    auto shallower = std::make_shared<FormulaProgram>(*compiled);
    shallower->code.insert(shallower->code.begin(), add);
    EXPECT_FALSE(VerifyProgram(*shallower).ok);

    for (const auto& prog : {deeper, shallower}) {
        CKlineLight ind = MakeIndicator("X:C+1;");
        ind.UseProgram(prog);
        Evaluate(ind, bars);
        EXPECT_EQ(ind.m_nLastStatus, EngineStatus::kCalcFailed);
        EXPECT_NE(ind.m_strLastError.find("栈"), std::string::npos) << ind.m_strLastError;
        EXPECT_FALSE(ind.m_aExps[0].HasValues());
    }
}

}  // namespace
