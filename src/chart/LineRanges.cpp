#include "chart/LineRanges.h"

#include <algorithm>

namespace chart {

int LineRangeMemo::GetMaxMin(const CIndicatorExp& line, int first, int end, double& dMax, double& dMin,
                             int& bFirst) {
    m_nBlocksRead = 0;
    if (!line.m_bComputed || line.m_nKind != CValueRecord::kSeries)
        return line.GetMaxMin(first, end, dMax, dMin, bFirst);
    const int32_t size = static_cast<int32_t>(line.m_aValues.size());
    const int32_t lo = std::max(first, line.m_nFirst);
    const int32_t hi = std::min({end, line.m_nLast + 1, size});
    // the blocks of values the line vouches for
    const int32_t unchanged = std::min(line.UnchangedValuesSince(m_nRevision, m_nStamp), size);
    m_blocks.resize(std::min(m_blocks.size(), static_cast<size_t>(unchanged / kBlock)));
    m_nRevision = line.GetValuesRevision();
    m_nStamp = line.GetValuesStamp();
    if (lo >= hi) return 0;
    const int32_t firstBlock = (lo + kBlock - 1) / kBlock, endBlock = hi / kBlock;
    if (endBlock - firstBlock < 2) return line.GetMaxMin(first, end, dMax, dMin, bFirst);
    const double* v = line.m_aValues.data();
    // Blocks wholly inside [lo, hi) lie inside the valid values, now and, being vouched
    // for, when they were measured.
    if (static_cast<int32_t>(m_blocks.size()) < endBlock) m_blocks.resize(static_cast<size_t>(endBlock), Block{0, 0, 0});
    double mx = 0, mn = 0;
    bool any = false;
    auto take = [&](double x, double n) {
        if (!any) {
            mx = x, mn = n, any = true;
        } else {
            mx = std::max(mx, x), mn = std::min(mn, n);
        }
    };
    double x, n;
    if (FiniteRange(v + lo, firstBlock * kBlock - lo, x, n)) take(x, n);
    for (int32_t b = firstBlock; b < endBlock; ++b) {
        Block& k = m_blocks[static_cast<size_t>(b)];
        if (k.state == 0) {
            k.state = FiniteRange(v + int64_t(b) * kBlock, kBlock, k.max, k.min) ? 2 : 1;
            ++m_nBlocksRead;
        }
        if (k.state == 2) take(k.max, k.min);
    }
    if (FiniteRange(v + int64_t(endBlock) * kBlock, hi - endBlock * kBlock, x, n)) take(x, n);
    if (!any) return 0;
    // Of a zero and a negative zero the order of reads decides which is kept.
    if (mx == 0 || mn == 0) return line.GetMaxMin(first, end, dMax, dMin, bFirst);
    WidenRange(mx, dMax, dMin, bFirst);
    WidenRange(mn, dMax, dMin, bFirst);
    return 1;
}

}  // namespace chart
