/*
 * Simulates only the stack depth across the program, instruction by instruction. InstrStackEffect
 * gives each instruction's pops and pushes, and BadIndex checks its table indexes. The walk stops
 * at the first fault and records where it is, and the deepest point reached becomes maxDepth.
 */
#include "formula_engine/ProgramVerifier.h"

#include <algorithm>

#include "formula_engine/FormulaProgram.h"

StackEffect InstrStackEffect(const Instr& in) {
    switch (in.op) {
        case Op::PushNum:
        case Op::PushText:
        case Op::PushParam:
        case Op::Load:
        case Op::LoadVar:
            return {0, 1};
        case Op::StoreVar:
        case Op::StoreLine:
        case Op::StoreDrawArg:
            return {1, 0};
        case Op::Unary:
        case Op::CopyVar:
            return {1, 1};
        case Op::Binary:
            return {2, 1};
        case Op::Swap:
            return {2, 2};
        case Op::CallCore:
        case Op::CallBase:
            // A call takes its argument count in.b. A negative count becomes a negative takes,
            // which VerifyProgram rejects as unknown.
            return {in.b, 1};
        case Op::Nop:
            return {0, 0};
    }
    // Reached only for an op value outside the enum; takes of -1 marks it unknown.
    return {-1, 0};
}

namespace {

// Empty when the instruction's indexes name entries of the program's tables.
std::string BadIndex(const FormulaProgram& p, const Instr& in) {
    const size_t vars = p.varNames.size();
    switch (in.op) {
        case Op::PushText:
            if (in.a >= p.texts.size()) return "text index out of range";
            break;
        case Op::Load:
            if (in.a >= p.elements.size()) return "element index out of range";
            if (in.name >= p.texts.size()) return "name index out of range";
            break;
        case Op::LoadVar:
        case Op::StoreVar:
        case Op::CopyVar:
            if (in.a >= vars) return "variable index out of range";
            break;
        case Op::StoreLine:
            if (in.a >= p.lines.size()) return "line index out of range";
            // -1 means the line stores into no variable, and any other negative is rejected.
            if (in.b < -1 || (in.b >= 0 && static_cast<size_t>(in.b) >= vars))
                return "variable index out of range";
            break;
        case Op::StoreDrawArg:
            if (in.a >= p.drawArgs.size()) return "draw argument index out of range";
            break;
        case Op::CallCore:
        case Op::CallBase:
            if (in.name >= p.texts.size()) return "name index out of range";
            break;
        default:
            break;
    }
    return {};
}

}  // namespace

ProgramVerdict VerifyProgram(const FormulaProgram& p) {
    ProgramVerdict v;
    int depth = 0;
    for (size_t i = 0; i < p.code.size(); ++i) {
        const Instr& in = p.code[i];
        v.at = i;
        const StackEffect e = InstrStackEffect(in);
        // Checked in order: a known op, enough operands, then valid indexes. Depth changes only
        // after all three pass, so at names the first bad instruction.
        if (e.takes < 0) {
            v.problem = "unknown instruction or negative argument count";
            return v;
        }
        // A Binary at depth 1 needs two records and fails here. A Swap needs two but leaves the
        // depth unchanged.
        if (depth < e.takes) {
            v.problem = "takes more records than the stack holds";
            return v;
        }
        if (std::string bad = BadIndex(p, in); !bad.empty()) {
            v.problem = bad;
            return v;
        }
        // PushNum, PushNum, Binary, StoreLine go through depths 1, 2, 1, 0, giving a maxDepth of 2
        // and an ok verdict.
        depth += e.leaves - e.takes;
        v.maxDepth = std::max(v.maxDepth, depth);
    }
    // at equals the code size when the fault is found only at the end.
    v.at = p.code.size();
    if (depth != 0) {
        v.problem = "records left on the stack at the end";
        return v;
    }
    v.ok = true;
    return v;
}
