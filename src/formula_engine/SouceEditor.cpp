/*
 * Manages the evaluation context's reusable memory. The record stack and scratch buffer are sized
 * for each evaluation, and a pool of at most kMaxSpares series arrays is handed from one
 * evaluation to the next. A running calculation's figures are packed into a flat array so that a
 * later evaluation can resume after either of the last two bars.
 */
#include "formula_engine/SouceEditor.h"

#include <algorithm>
#include <atomic>

CSouceEditor::FindIndFn CSouceEditor::m_pfFindInd = nullptr;
CSouceEditor::CheckSecuFn CSouceEditor::m_pfCheckSecu = nullptr;

void CSouceEditor::Prepare(int depth, int count) {
    // The stack only grows, so records beyond depth left from a deeper program are kept.
    if (static_cast<int>(m_aStack.size()) < depth) m_aStack.resize(static_cast<size_t>(depth));
    for (auto& r : m_aStack) r.ReserveBars(count > 0 ? count : 1);
    // Two doubles per bar plus two; 1000 bars need 2002, grown to BarRoom of that when short.
    size_t need = static_cast<size_t>(count > 0 ? count : 1) * 2 + 2;
    GrowForBars(m_vScratch, need);
    m_pScratch = m_vScratch.data();
    // -1 marks the stack as empty.
    m_nTop = -1;
}

int64_t CSouceEditor::GrowStorage(int depth, int count, int series, int64_t& budget) {
    if (count <= 0) return 0;
    if (static_cast<int>(m_aStack.size()) < depth) m_aStack.resize(static_cast<size_t>(depth));
    int64_t missing = 0;
    for (auto& r : m_aStack) missing += r.GrowToward(count, budget);
    // The same 2 × count + 2 scratch size as Prepare, here grown under the budget.
    missing += GrowArray(m_vScratch, static_cast<size_t>(count) * 2 + 2, budget);
    // One array per fetched series, as many as GiveSpare keeps.
    series = std::min(series, kMaxSpares);
    if (static_cast<int>(m_vSpares.size()) < series) m_vSpares.resize(static_cast<size_t>(series));
    for (int i = 0; i < series; ++i)
        missing += GrowArray(m_vSpares[static_cast<size_t>(i)], static_cast<size_t>(count), budget);
    return missing;
}

std::vector<double> CSouceEditor::TakeSpare(int count) {
    // A count of zero or less still asks for one double.
    const size_t n = static_cast<size_t>(count > 0 ? count : 1);
    std::vector<double> data;
    if (!m_vSpares.empty()) {
        // The last spare is reused when there is one; otherwise a fresh empty vector is grown
        // below.
        data = std::move(m_vSpares.back());
        m_vSpares.pop_back();
    }
    GrowForBars(data, n);
    return data;
}

void CSouceEditor::GiveSpare(std::vector<double>&& data) {
    // A few arrays are enough: one per series a formula fetches.
    if (!data.empty() && static_cast<int>(m_vSpares.size()) < kMaxSpares)
        m_vSpares.push_back(std::move(data));
}

void CSouceEditor::KeepFigures(std::vector<double>* kept, int lastBar, const double* beforeLast,
                               const double* atLast, int count) {
    if (!kept) return;
    // Layout: last bar, count, a flag for beforeLast, count figures for the bar before the last,
    // then count for the last. A count of 2 takes 7 doubles, and the before slots stay 0 when
    // beforeLast is null.
    kept->assign(static_cast<size_t>(3 + 2 * count), 0.0);
    double* k = kept->data();
    k[0] = lastBar;
    k[1] = count;
    k[2] = beforeLast ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        if (beforeLast) k[3 + i] = beforeLast[i];
        k[3 + count + i] = atLast[i];
    }
}

bool CSouceEditor::KeptFigures(const std::vector<double>* kept, int bar, double* figures,
                               int count) {
    // Both the array size and the stored count must match the layout for this count.
    if (!kept || kept->size() != static_cast<size_t>(3 + 2 * count)) return false;
    const double* k = kept->data();
    if (k[1] != static_cast<double>(count)) return false;
    int at;
    // bar equal to the kept last bar reads the second block. One bar earlier reads the first
    // block, but only when its flag was set.
    if (static_cast<double>(bar) == k[0])
        at = 3 + count;
    else if (static_cast<double>(bar) == k[0] - 1 && k[2] != 0)
        at = 3;
    else
        return false;
    for (int i = 0; i < count; ++i) figures[i] = k[at + i];
    return true;
}

uint64_t CSouceEditor::NextEvalSerial() {
    // Atomic, so different threads never get the same serial; the first one given is 1.
    static std::atomic<uint64_t> serial{0};
    return ++serial;
}
