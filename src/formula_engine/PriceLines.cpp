/*
 * Runs the compiled program once over a stack of units in place of values, so that each output
 * line and draw argument learns whether its result is a price. Loads of the security's own open,
 * high, low, close or quarter cost start as prices. Literal numbers and parameters start as
 * numbers, and everything else starts as Other. Arithmetic, Call and Either then combine units the
 * way the evaluator combines values. Variables carry a unit from a store to later loads, in code
 * order. A missing operand pops as Other, so a short or malformed program marks nothing instead of
 * failing.
 */
#include "formula_engine/PriceLines.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "formula_engine/EngineTables.h"
#include "formula_engine/FormulaProgram.h"

namespace {

// What a value on the stack is, as far as its units go.
struct Unit {
    // Other absorbs everything: once any operand is Other, each rule below gives Other, so no
    // unknown step can turn into a price.
    enum Kind { Number, Price, Other } kind = Other;
    bool known = false;  // a number whose value the program states
    // Meaningful only when known is set: PushNum sets it and negation keeps it, which is what lets
    // PriceKind read ZIG's K argument.
    double value = 0;
};

Unit Num() { return {Unit::Number}; }
Unit Price() { return {Unit::Price}; }
Unit Other() { return {Unit::Other}; }

// A value that is one of two: a price or a number is a price (IF(C>O,C,0), MAX(C,0)).
Unit Either(const Unit& a, const Unit& b) {
    if (a.kind == Unit::Other || b.kind == Unit::Other) return Other();
    // Example: IF(C>O,C,0) pairs a price with a number and gives a price, while two numbers give a
    // number.
    return a.kind == Unit::Price || b.kind == Unit::Price ? Price() : Num();
}

Unit Arithmetic(BinOp op, const Unit& a, const Unit& b) {
    const bool pa = a.kind == Unit::Price, pb = b.kind == Unit::Price;
    const bool na = a.kind == Unit::Number, nb = b.kind == Unit::Number;
    switch (op) {
        case BinOp::Add:
        case BinOp::Sub:
            // C-O is price minus price, which gives a price. C+1 gives a price and 1+2 a number.
            return (pa || na) && (pb || nb) ? (pa || pb ? Price() : Num()) : Other();
        case BinOp::Mul:
            // Only a price times a number stays a price, so C*C gives Other. For division, a price
            // over a price (C/O, a ratio) or a number over a price gives Other.
            return (pa && nb) || (na && pb) ? Price() : na && nb ? Num() : Other();
        case BinOp::Div:
            return pa && nb ? Price() : na && nb ? Num() : Other();
        default:
            return Other();  // comparisons and logic give conditions
    }
}

// A ZIG, PEAK or TROUGH of the open, high, low or close (K 0 to 3) is a price.
bool PriceKind(const Unit& k) {
    // K must be a literal integer from 0 to 3. A parameter pushes a number that is not known, so
    // ZIG with K from a parameter gives Other.
    return k.kind == Unit::Number && k.known && k.value >= 0 && k.value <= 3 && k.value == std::floor(k.value);
}

// The value of a call, from its arguments in the order written (the window functions' two
// are swapped on the stack: the series last).
Unit Call(const std::string& name, const std::vector<Unit>& args) {
    // The result carries the unit of the first written argument but drops known. MA(C,5) gives a
    // price, and MA of anything loaded as Other gives Other.
    static const char* const firstArgument[] = {"MA",  "EMA",    "EXPMA",   "SMA",   "WMA",
                                                "DMA", "REF",    "STD",     "STDP",  "AVEDEV",
                                                "FORCAST", "CONST", "ABS"};
    auto is = [&](const char* n) { return name == n; };
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : Other(); };
    for (const char* n : firstArgument)
        if (is(n)) return arg(0).kind == Unit::Other ? Other() : Unit{arg(0).kind};
    if (is("HHV") || is("LLV") || is("VALUEWHEN")) return arg(1).kind == Unit::Other ? Other() : Unit{arg(1).kind};
    if (is("IF") || is("IFF")) return Either(arg(1), arg(2));
    if (is("MAX") || is("MIN")) return Either(arg(0), arg(1));
    if (is("SAR") || is("COST")) return Price();
    if (is("ZIG") || is("PEAK") || is("TROUGH")) return PriceKind(arg(0)) ? Price() : Other();
    return Other();
}

bool IsOwnPrice(const ElementSpec& e) {
    // A non-empty code means the element reads another security, whose prices never count as this
    // security's.
    if (!e.secu.m_strCode.empty()) return false;  // another security's
    return e.slot == load_slot::kOpen || e.slot == load_slot::kHigh || e.slot == load_slot::kLow ||
           e.slot == load_slot::kClose || e.slot == load_slot::kQuarterCost;
}

}  // namespace

void MarkPriceLines(FormulaProgram& p) {
    std::vector<Unit> stack;
    // One unit per variable name, each starting as Other (the default kind), so a load before any
    // store yields Other.
    std::vector<Unit> vars(p.varNames.size());
    auto pop = [&] {
        if (stack.empty()) return Other();
        Unit u = stack.back();
        stack.pop_back();
        return u;
    };
    // An index outside the variable table yields null, so LoadVar pushes Other and StoreVar just
    // pops.
    auto var = [&](int32_t i) -> Unit* { return i >= 0 && size_t(i) < vars.size() ? &vars[size_t(i)] : nullptr; };
    // Cleared first so that a line no StoreLine reaches stays false.
    for (LineStyle& line : p.lines) line.prices = false;
    for (LineStyle& arg : p.drawArgs) arg.prices = false;
    for (const Instr& in : p.code) {
        switch (in.op) {
            case Op::PushNum: stack.push_back({Unit::Number, true, in.num}); break;
            case Op::PushParam: stack.push_back(Num()); break;
            case Op::PushText: stack.push_back(Other()); break;
            case Op::Load:
                stack.push_back(in.a < p.elements.size() && IsOwnPrice(p.elements[in.a]) ? Price() : Other());
                break;
            case Op::LoadVar: {
                const Unit* v = var(in.a);
                stack.push_back(v ? *v : Other());
                break;
            }
            case Op::StoreVar:
                // Pops even for a bad index, so the stack stays in step with the evaluator.
                if (Unit* v = var(in.a)) *v = pop(); else pop();
                break;
            case Op::CopyVar:
                // CopyVar reads the top without popping it; the verifier gives it one taken and
                // one left.
                if (Unit* v = var(in.a)) *v = stack.empty() ? Other() : stack.back();
                break;
            case Op::StoreLine: {
                const Unit u = pop();
                // in.b is the variable the line also stores into, or -1 for none, which var turns
                // into null.
                if (in.a < p.lines.size()) p.lines[in.a].prices = u.kind == Unit::Price;
                if (Unit* v = var(in.b)) *v = u;
                break;
            }
            case Op::StoreDrawArg: {
                const Unit u = pop();
                if (in.a < p.drawArgs.size()) p.drawArgs[in.a].prices = u.kind == Unit::Price;
                break;
            }
            case Op::Unary: {
                const Unit u = pop();
                // Only negation keeps a unit: -C stays a price and -5 stays a known number -5. Any
                // other unary operator gives Other.
                const bool neg = static_cast<UnOp>(in.sub) == UnOp::Neg && u.kind != Unit::Other;
                stack.push_back(neg ? Unit{u.kind, u.known, -u.value} : Other());
                break;
            }
            case Op::Binary: {
                // b is popped first because it was pushed last, so for C-O a is C and b is O.
                const Unit b = pop(), a = pop();
                stack.push_back(Arithmetic(static_cast<BinOp>(in.sub), a, b));
                break;
            }
            case Op::CallCore:
            case Op::CallBase: {
                // in.b is the argument count, and a negative count is treated as zero. Popping
                // from the last index down leaves args[0] as the first one pushed.
                std::vector<Unit> args(size_t(std::max(0, in.b)));
                for (size_t i = args.size(); i-- > 0;) args[i] = pop();
                // A name index outside the text table gives an empty name, which Call maps to
                // Other.
                const std::string name = in.name < p.texts.size() ? p.texts[in.name] : std::string();
                stack.push_back(Call(name, args));
                break;
            }
            case Op::Swap:
                // A Swap with fewer than two entries changes nothing.
                if (stack.size() >= 2) std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
                break;
            case Op::Nop: break;
        }
    }
}
