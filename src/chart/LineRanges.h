#pragma once
// The range of an indicator line's values over the shown bars, kept from one measure to the
// next: a chart measures every line over every shown bar at each change, and zoomed all the
// way out that is every bar of the series, while a new quote changes only the newest values.

#include <cstdint>
#include <vector>

#include "formula_engine/IndicatorExp.h"

namespace chart {

// CIndicatorExp::GetMaxMin over one line, with the least and greatest finite value of each
// block of kBlock values kept under the line's values revision and stamp: a measure after
// the line changed takes the blocks before its first changed value as they were and reads
// only the rest, and the blocks inside [first, end) stand for their values. The result is
// GetMaxMin's, bit for bit (a range whose end is a zero, whose sign the order of the reads
// may decide, is measured afresh).
class LineRangeMemo {
public:
    static constexpr int32_t kBlock = 1024;
    int GetMaxMin(const CIndicatorExp& line, int first, int end, double& dMax, double& dMin, int& bFirst);
    // Blocks measured by the last call (what a test looks at to see the memo serve).
    int32_t BlocksRead() const { return m_nBlocksRead; }

private:
    struct Block {
        double max, min;
        uint8_t state;  // 0 not measured, 1 no finite value, 2 max and min hold
    };
    uint64_t m_nRevision = 0, m_nStamp = 0;
    std::vector<Block> m_blocks;  // blocks of the values at (revision, stamp)
    int32_t m_nBlocksRead = 0;
};

}  // namespace chart
