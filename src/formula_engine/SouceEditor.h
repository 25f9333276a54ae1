#pragma once
// Evaluation context handed to built-in evaluators: the formula, the record stack with its
// top index, scratch space and the partial-range request. Also holds the look-ups the
// system installs for compiling and evaluating (indicator by name, security check).

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula_engine/IndSecuCode.h"
#include "formula_engine/ValueRecord.h"

class CKlineLight;
class CElement;

class CSouceEditor {
public:
    using FindIndFn = std::unique_ptr<CKlineLight> (*)(const std::string& name);
    using CheckSecuFn = int (*)(const CIndSecuCode& code);
    static FindIndFn m_pfFindInd;
    static CheckSecuFn m_pfCheckSecu;

    CKlineLight* m_pFormula = nullptr;
    std::vector<CValueRecord> m_aStack;
    int32_t m_nTop = -1;
    // At least two doubles per bar of the formula's series.
    double* m_pScratch = nullptr;
    int32_t m_bPartial = 0;
    CElement* m_pElement = nullptr;
    // Changes with every evaluation: loaders may keep what they read for the rest of one
    // evaluation, never longer.
    uint64_t m_nEvalSerial = 0;

    // Going on from the previous evaluation (a bar appended to the series, or its last bar
    // changed). When m_nResume is not negative, every argument of the function called (and
    // each of the formula's bars) is the same as in the previous evaluation before bar
    // m_nResume, and m_pPrevious is what this same call gave then. A function that can go on
    // from there computes its bars from m_nResumeOut (at most m_nResume) on, taking what it
    // needs of the bars before from m_pPrevious or from what it put in m_pKept, and sets
    // m_nResumeOut; its results before that bar must be the previous ones. A function that
    // cannot leaves m_nResumeOut alone and computes every bar. Arguments are then views of
    // the previous results: a function that goes on never writes into an argument's array.
    static constexpr int32_t kNoResume = INT32_MIN;
    int32_t m_nResume = -1;
    int32_t m_nResumeOut = kNoResume;
    const CValueRecord* m_pPrevious = nullptr;
    std::vector<double>* m_pKept = nullptr;
    // Whether the call may go on from m_nResume: an evaluation that resumes and a previous
    // result to go on from.
    bool Resuming() const { return m_nResume >= 0 && m_pPrevious; }

    // A running calculation keeps its figures (count doubles) after the last two bars of an
    // evaluation, so that the next can go on after either: after a bar appended, or when
    // the last bar changed. beforeLast may be null (not known).
    static void KeepFigures(std::vector<double>* kept, int lastBar, const double* beforeLast,
                            const double* atLast, int count);
    // The figures kept after bar `bar`; false when they were not kept.
    static bool KeptFigures(const std::vector<double>* kept, int bar, double* figures,
                            int count);

    // A number no evaluation had before (any thread).
    static uint64_t NextEvalSerial();

    // Sizes the stack to depth records of count bars and the scratch buffer to 2 x count.
    void Prepare(int depth, int count);
    // Grows what Prepare and `series` fetched series of count bars take (GrowArray), by at
    // most budget values; returns the values still missing.
    int64_t GrowStorage(int depth, int count, int series, int64_t& budget);

    // Series arrays are handed from one evaluation to the next instead of being freed and
    // allocated again: a fresh array costs a page fault per 4 KB, more than the arithmetic.
    // TakeSpare gives an array of at least count doubles (its values are not cleared);
    // GiveSpare keeps one for later.
    std::vector<double> TakeSpare(int count);
    void GiveSpare(std::vector<double>&& data);

private:
    static constexpr int kMaxSpares = 16;
    std::vector<double> m_vScratch;
    std::vector<std::vector<double>> m_vSpares;
};
