#pragma once
// Walks a compiled program the way the evaluator will run it and works out what it really
// needs: the deepest the record stack gets, and whether every instruction finds its operands
// and every index names an entry of the program's tables. The evaluator sizes its stack from
// this, never from a count kept on the side while compiling.

#include <cstddef>
#include <string>

struct FormulaProgram;
struct Instr;

struct ProgramVerdict {
    bool ok = false;
    int maxDepth = 0;     // records on the stack at the deepest point
    size_t at = 0;        // the instruction found wrong, when not ok
    std::string problem;  // what is wrong with it
};

ProgramVerdict VerifyProgram(const FormulaProgram& program);

// What one instruction takes from the stack and what it leaves there (takes is negative for
// an instruction no evaluator knows).
struct StackEffect {
    int takes;
    int leaves;
};
StackEffect InstrStackEffect(const Instr& in);
