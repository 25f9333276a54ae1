/*
 * Remembers the last kWrites writes in a ring indexed by revision modulo kWrites; a reader's
 * unchanged prefix is the smallest `first` among later writes, and the stamped overload first
 * checks that the reader saw this array.
 */
#include "foundation/WriteHistory.h"

#include <atomic>

void CWriteHistory::Written(int32_t first) {
    // Shared by every instance, so no two writes to any arrays get the same stamp.
    static std::atomic<uint64_t> last{0};
    ++m_nRevision;
    m_nStamp = ++last;
    m_writes[m_nRevision % kWrites] = {m_nRevision, m_nStamp, std::max(first, 0)};
}

int32_t CWriteHistory::UnchangedSince(uint64_t revision) const {
    if (revision == 0 || revision > m_nRevision) return 0;
    // Revision 2 at current revision 10 still works, because writes 3 to 10 fill exactly the 8
    // slots.
    if (m_nRevision - revision > kWrites) return 0;
    int32_t unchanged = INT32_MAX;
    for (uint64_t r = revision + 1; r <= m_nRevision; ++r) {
        const Write& w = m_writes[r % kWrites];
        if (w.revision != r) return 0;
        unchanged = std::min(unchanged, w.first);
    }
    return unchanged;
}

int32_t CWriteHistory::UnchangedSince(uint64_t revision, uint64_t stamp) const {
    if (stamp == 0 || revision == 0 || revision > m_nRevision) return 0;
    if (revision == m_nRevision) return m_nStamp == stamp ? INT32_MAX : 0;
    const Write& at = m_writes[revision % kWrites];
    if (at.revision != revision || at.stamp != stamp) return 0;
    return UnchangedSince(revision);
}
