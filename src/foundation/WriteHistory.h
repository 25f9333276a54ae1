#pragma once
// What a reader of a long array needs to go on from its last look instead of reading every
// element again: every write counts one revision and gets a stamp no other write of any
// array (at any time) is given, and the last few writes are remembered with the first
// element each may have changed. A reader keeps the revision and stamp it read at and later
// asks how many leading elements are still as they were.
//
// A copy vouches for nothing (it starts without a history); a move carries the history along.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

class CWriteHistory {
public:
    CWriteHistory() = default;
    CWriteHistory(const CWriteHistory&) {}
    CWriteHistory& operator=(const CWriteHistory&) {
        CWriteHistory().Swap(*this);
        return *this;
    }
    CWriteHistory(CWriteHistory&& other) noexcept { Swap(other); }
    CWriteHistory& operator=(CWriteHistory&& other) noexcept {
        CWriteHistory(std::move(other)).Swap(*this);
        return *this;
    }

    uint64_t Revision() const { return m_nRevision; }
    uint64_t Stamp() const { return m_nStamp; }
    // Elements from `first` on may differ from before (0: any of them; INT32_MAX: none).
    void Written(int32_t first);
    // How many leading elements are as they were at `revision` (INT32_MAX: every one; 0 when
    // not known: the revision is too old to tell, or never was).
    int32_t UnchangedSince(uint64_t revision) const;
    // The same for a reader that knows the array only by what it was: 0 unless this array
    // had that stamp at that revision.
    int32_t UnchangedSince(uint64_t revision, uint64_t stamp) const;

private:
    void Swap(CWriteHistory& o) noexcept {
        std::swap(m_nRevision, o.m_nRevision);
        std::swap(m_nStamp, o.m_nStamp);
        std::swap(m_writes, o.m_writes);
    }
    static constexpr size_t kWrites = 8;
    struct Write {
        uint64_t revision = 0, stamp = 0;
        int32_t first = 0;
    };
    uint64_t m_nRevision = 0;
    uint64_t m_nStamp = 0;
    std::array<Write, kWrites> m_writes{};
};
