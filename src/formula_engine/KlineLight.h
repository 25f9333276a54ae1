#pragma once
// One indicator: its definition (name, formula text, parameter rows, fixed axis values), the
// security and period it is bound to, and after evaluation its output lines and draw
// functions. Copies share the compiled program; each copy evaluates on its own buffers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula_engine/IndSecuCode.h"
#include "formula_engine/IndicatorDrawFunc.h"
#include "formula_engine/IndicatorExp.h"
#include "formula_engine/IndicatorParam.h"
#include "formula_engine/ValueRecord.h"

namespace tinyxml2 {
class XMLElement;
}
struct FormulaProgram;
class CSouceEditor;

class CKlineLight {
public:
    // Value of parameter index of an indicator, given its attached per-security set.
    using GetParValueFn = double (*)(CKlineLight* ind, int index, void* paramSet);
    static GetParValueFn m_pfGetParValue;

    CKlineLight();
    CKlineLight(const CKlineLight& other);
    CKlineLight& operator=(const CKlineLight& other);
    virtual ~CKlineLight();

    friend bool operator==(const CKlineLight& a, const CKlineLight& b) {
        return a.m_strName == b.m_strName;
    }
    friend bool operator<(const CKlineLight& a, const CKlineLight& b) {
        return a.m_strName < b.m_strName;
    }
    friend bool operator>(const CKlineLight& a, const CKlineLight& b) {
        return a.m_strName > b.m_strName;
    }

    // One indicator per "IndItem" element. Read returns 0 when the element held a name.
    int Read(const tinyxml2::XMLElement* element);
    void Write(tinyxml2::XMLElement* element) const;

    // Compile checks: 0 when text compiles, else the error code with its message and the
    // character range [first, last). GetRepInfo also makes text the indicator's formula.
    int GetAxeInfo(const std::string& text, std::string& message, int& first, int& last);
    int GetRepInfo(const std::string& text, std::string& message, int& first, int& last);
    // Compiles the indicator's own formula and lays out its output lines and draw functions.
    int EvalLight(std::string& message, int& first, int& last);

    // Takes a program built elsewhere instead of compiling the formula text (tests and fuzzers
    // make programs by hand); the evaluator trusts no more of it than it checks while running.
    void UseProgram(std::shared_ptr<const FormulaProgram> program);

    // Binds the indicator to a series; compiles when needed. 0 when ready.
    int InitialCalc(const CIndSecuCode& code, int16_t dataType, int16_t period);
    // Makes room in every result for count bars (the bar count of the series) and forgets
    // the values; the storage is kept and only grows.
    void MakeRoom(int count);
    // Evaluates over the calculation range (set by the caller, else [first, end)). Non-zero
    // when the values over [first, end) span another range than after the previous call.
    int Calc(int first, int end);
    // The caller's word that bars [0, count) of the series are as they were at the previous
    // Calc (a bar was appended, or only the last one changed). From then on Calc goes on
    // from its previous evaluation: it computes only the bars that the others change (what
    // a formula must take again, such as a line drawn back from a new turning point, it
    // takes again) and gives the same values, bit for bit, as computing every bar. Each
    // Calc takes the word once; without it, the next one computes every bar again.
    void KeepBars(int count) { m_nKeptBars = count; }
    // Whether the next Calc skips measuring the values' range (and returns 1): the caller
    // measures the lines itself. Each Calc takes the word once.
    void SkipRange() { m_bSkipRange = true; }

    // Takes over the storage of another indicator's evaluation (its stack, variables and
    // result arrays) without any of its values: a pane that binds its indicator again (each
    // period or security switch does) then computes into arrays it already had instead of
    // allocating and zeroing every one afresh. `from` is left without values.
    void TakeStorage(CKlineLight& from);

    // Grows the storage an evaluation over count bars takes (the evaluation stack, fetched
    // series, stored variables, output lines), by at most budget values: a long series'
    // room can be made in steps, each touching no more new memory than that, and a Calc
    // over count bars then allocates nothing more. Takes what it writes from
    // budget and returns the values still missing (0: all there); with budget 0 it only
    // counts them. Nothing without a compiled formula.
    int64_t GrowStorage(int count, int64_t& budget);

    // Values the arrays of the intermediate results kept to go on from an evaluation hold
    // room for (0: none kept). A whole calculation keeps them for the next evaluation that
    // goes on, unless they are far longer than its series.
    int64_t ResumeRoom() const;

    double GetParamValue(int index);
    void Varialized();  // forgets computed values
    void GC();          // frees computed values and evaluation buffers

    bool IsCompiled() const { return static_cast<bool>(m_pProgram); }
    // Bit s set when the compiled formula reads loader slot s (0..63) of its own series.
    uint64_t OwnSeriesSlots() const;

    // Definition.
    std::string m_strName;
    std::string m_strDesc;  // the indicator's Chinese title
    std::string m_strFormula;
    std::string m_strHelp;
    int32_t m_nMainChart = 0;  // 1: drawn over the price pane
    std::vector<double> m_aAxeValues;
    std::vector<CIndicatorParam> m_aParams;

    // Results.
    std::vector<CIndicatorExp> m_aExps;      // output lines
    std::vector<CIndicatorExp> m_aDrawExps;  // draw-function arguments
    std::vector<CIndicatorDrawFunc> m_aDrawFuncs;

    // Binding.
    CIndSecuCode m_SecuCode;
    int16_t m_nDataType = 4;
    int16_t m_nPeriod = 1;
    void* m_pParamSet = nullptr;  // the security's stored parameters (owned by the security)
    void* m_pBars = nullptr;      // bar records of the data type (not owned)
    int32_t m_nBarCount = 0;
    int32_t m_nCalcFirst = 0;  // calculation range: first (inclusive), end (exclusive)
    int32_t m_nCalcEnd = 0;
    int32_t m_nShowFirst = 0;  // shown bars: first, end (exclusive)
    int32_t m_nShowEnd = 0;
    int32_t m_bShowDepend = 0;  // set when a formula reads the shown range
    std::vector<std::unique_ptr<CKlineLight>> m_aSubFormulas;

    // Last evaluation failure: status code (0 none), message and source characters.
    int32_t m_nLastStatus = 0;
    std::string m_strLastError;

private:
    // What an evaluation that goes on from the previous one keeps of it: each instruction's
    // result over the whole series and what its function keeps to go on.
    struct ResumeSlot {
        CValueRecord rec;
        std::vector<double> kept;
        int32_t changed = 0;  // first bar whose result changed in this evaluation
        bool valid = false;
    };
    struct ResumeState {
        std::shared_ptr<const FormulaProgram> program;
        bool primed = false;  // the last evaluation went this way and succeeded
        const void* bars = nullptr;
        int32_t barCount = 0;
        int32_t rangeFirst = 0;
        int32_t rangeLast = -1;
        int16_t dataType = 0;
        int16_t period = 0;
        CIndSecuCode secu;
        int32_t showFirst = 0;
        int32_t showEnd = 0;
        std::vector<ResumeSlot> results;  // one per instruction
        std::vector<int> alias;         // element -> the first element fetching the same series
        std::vector<int> loaded;        // element -> its instruction in this evaluation
        std::vector<int> stack;         // instructions whose results are on the stack
        std::vector<int> args;          // the arguments of the call being made
        std::vector<int> vars;          // variable -> instruction of its value
        std::vector<uint8_t> stored;    // output lines and draw arguments written this time
    };

    // Forgets computed values and the last status, keeping the last value range.
    void ClearResults();
    // Nothing of the previous evaluation goes on (the state's storage is kept).
    void UnprimeResume();
    void LayOut();
    int Run(int rangeFirst, int rangeLast);
    // Run going on from the previous evaluation (see KeepBars); keptBars 0 when nothing is
    // known: every bar is then computed again, and the next call can go on.
    int RunResumed(int rangeFirst, int rangeLast, int keptBars);
    // Whether this evaluation goes that way: the caller vouched for the bars before, or an
    // evaluation went so since the formula was bound (its storage is kept); and the results
    // it keeps fit in memory.
    bool ResumeWanted(int keptBars) const;
    int SetFailure(uint8_t status, const std::string& what);
    bool TakesLastRead(const FormulaProgram& p, size_t pc, const CValueRecord& var,
                       const CSouceEditor& ctx, int n) const;
    bool IsSeen(const CValueRecord& rec, const CSouceEditor& ctx) const;
    void CopyFrom(const CKlineLight& other);

    std::shared_ptr<const FormulaProgram> m_pProgram;
    std::unique_ptr<CSouceEditor> m_pCtx;
    std::vector<CValueRecord> m_aVars;
    std::unique_ptr<ResumeState> m_pResume;
    int32_t m_nKeptBars = 0;
    double m_dLastMax = 0;
    double m_dLastMin = 0;
    int32_t m_bLastRange = 0;
    bool m_bSkipRange = false;
};
