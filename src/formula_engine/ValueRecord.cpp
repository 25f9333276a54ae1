/*
 * Implements the stack record's storage rules. m_pData points either at the record's own m_vData
 * or, for a view, into another record's array, and m_pTexts points into m_vTexts. Each change to
 * the record's own arrays ends in Rebind to re-aim these pointers. Copies and moves keep a
 * source's view pointer instead of rebinding it to their own data. The free helpers size per-bar
 * arrays with BarRoom, grow them under a budget of written values, and copy only a record's valid
 * range.
 */
#include "formula_engine/ValueRecord.h"

#include <algorithm>
#include <cstring>

CValueRecord::CValueRecord(int count, double fill) {
    if (count > 0) {
        m_vData.assign(static_cast<size_t>(count), fill);
        m_nKind = kSeries;
        m_nFirst = 0;
        m_nLast = count - 1;
        Rebind();
    } else {
        // count zero or less leaves the default kind kNumber, holding fill.
        m_dValue = fill;
    }
}

CValueRecord::CValueRecord(const char* text) {
    SetText(text);
}

CValueRecord::CValueRecord(const CValueRecord& other)
    : m_nFirst(other.m_nFirst),
      m_nLast(other.m_nLast),
      m_nKind(other.m_nKind),
      m_dValue(other.m_dValue),
      m_vData(other.m_vData),
      m_vTexts(other.m_vTexts) {
    std::memcpy(m_szText, other.m_szText, sizeof m_szText);
    // Rebind aims at the copied arrays. For a view source the pointer is then replaced, so the
    // copy views the same array as the source.
    Rebind();
    if (other.IsView()) {
        m_pData = other.m_pData;
        m_nSize = other.m_nSize;
    }
}

CValueRecord& CValueRecord::operator=(const CValueRecord& other) {
    if (this != &other) {
        m_nFirst = other.m_nFirst;
        m_nLast = other.m_nLast;
        m_nKind = other.m_nKind;
        m_dValue = other.m_dValue;
        std::memcpy(m_szText, other.m_szText, sizeof m_szText);
        m_vData = other.m_vData;
        m_vTexts = other.m_vTexts;
        Rebind();
        if (other.IsView()) {
            m_pData = other.m_pData;
            m_nSize = other.m_nSize;
        }
    }
    return *this;
}

CValueRecord::CValueRecord(CValueRecord&& other) noexcept
    : m_nFirst(other.m_nFirst),
      m_nLast(other.m_nLast),
      m_nKind(other.m_nKind),
      m_dValue(other.m_dValue),
      m_pData(other.m_pData),
      m_nSize(other.m_nSize),
      m_vData(std::move(other.m_vData)),
      m_vTexts(std::move(other.m_vTexts)) {
    // A moved array keeps its address, so m_pData stays right for own data and views alike.
    std::memcpy(m_szText, other.m_szText, sizeof m_szText);
    // m_pData and m_nSize were taken over in the initializer; only the text pointer needs
    // re-aiming.
    m_pTexts = m_vTexts.empty() ? nullptr : reinterpret_cast<Text*>(m_vTexts.data());
    other.m_vData.clear();
    other.m_vTexts.clear();
    // The source is left with no arrays and null pointers, while its kind and range stay as they
    // were.
    other.Rebind();
}

CValueRecord& CValueRecord::operator=(CValueRecord&& other) noexcept {
    if (this != &other) {
        m_nFirst = other.m_nFirst;
        m_nLast = other.m_nLast;
        m_nKind = other.m_nKind;
        m_dValue = other.m_dValue;
        std::memcpy(m_szText, other.m_szText, sizeof m_szText);
        m_vData = std::move(other.m_vData);
        m_vTexts = std::move(other.m_vTexts);
        // This record's old arrays were released by the two move assignments above.
        m_pData = other.m_pData;
        m_nSize = other.m_nSize;
        m_pTexts = m_vTexts.empty() ? nullptr : reinterpret_cast<Text*>(m_vTexts.data());
        other.m_vData.clear();
        other.m_vTexts.clear();
        other.Rebind();
    }
    return *this;
}

void CValueRecord::Rebind() {
    m_pData = m_vData.empty() ? nullptr : m_vData.data();
    // m_nSize follows the record's own array; View and the copy paths overwrite it for a view.
    m_nSize = static_cast<int32_t>(m_vData.size());
    m_pTexts = m_vTexts.empty() ? nullptr : reinterpret_cast<Text*>(m_vTexts.data());
}

void CValueRecord::Reserve(int count) {
    // Never shrinks, and grows to exactly count, unlike ReserveBars, which adds BarRoom's margin.
    if (count > 0 && static_cast<int>(m_vData.size()) < count)
        m_vData.resize(static_cast<size_t>(count));
    Rebind();
}

void CValueRecord::ReserveBars(int count) {
    if (count > 0) GrowForBars(m_vData, static_cast<size_t>(count));
    Rebind();
}

void CValueRecord::View(const CValueRecord& source) {
    m_nKind = source.m_nKind;
    m_nFirst = source.m_nFirst;
    m_nLast = source.m_nLast;
    m_dValue = source.m_dValue;
    // Only the number, range, pointer and size are shared; the texts are not.
    m_pData = source.m_pData;
    m_nSize = source.m_nSize;
}

void CValueRecord::Settle(int count) {
    if (!IsView()) {
        Reserve(count);
        return;
    }
    // Saved before Reserve re-aims m_pData at the record's own array.
    const double* seen = m_pData;
    const int seenSize = m_nSize;
    // At least the viewed size, so the record's own array reaches as far as the view did.
    Reserve(std::max(count, seenSize));
    // Copies only the valid range: first 3 and last 9 copy 7 doubles, and the other bars keep
    // whatever the own array held.
    if (m_nKind == kSeries && m_nFirst >= 0 && m_nFirst <= m_nLast && m_nLast < seenSize)
        std::memcpy(m_pData + m_nFirst, seen + m_nFirst,
                    sizeof(double) * static_cast<size_t>(m_nLast - m_nFirst + 1));
}

int64_t CValueRecord::GrowToward(int count, int64_t& budget) {
    // An array already long enough returns 0 without a Rebind, so a view stays a view.
    if (count <= 0 || m_vData.size() >= static_cast<size_t>(count)) return 0;
    const int64_t missing = GrowArray(m_vData, static_cast<size_t>(count), budget);
    Rebind();
    return missing;
}

int64_t GrowArray(std::vector<double>& v, size_t want, int64_t& budget) {
    if (v.size() >= want) return 0;
    // A want of 1000 becomes 1000 + 31 + 256 = 1287.
    want = BarRoom(want);
    if (budget > 0) {
        // Moving what the array holds writes new pages too.
        if (v.capacity() < want) {
            // Reserving charges the current size, because those values are copied into new pages.
            budget -= static_cast<int64_t>(v.size());
            v.reserve(want);
        }
        // The charge can push the budget below zero, which makes the step zero and grows nothing
        // more.
        const size_t step = static_cast<size_t>(std::max<int64_t>(budget, 0));
        const size_t to = std::min(want, v.size() + step);
        budget -= static_cast<int64_t>(to - v.size());
        v.resize(to);
    }
    // From empty, with want 1287 and budget 500: resized to 500, budget 0, returns 787. With no
    // budget nothing changes and the whole shortfall is returned.
    return static_cast<int64_t>(want - v.size());
}

bool CValueRecord::AllocTexts(int count) {
    if (count <= 0) return false;
    // Earlier texts are discarded and every slot is zero-filled.
    m_vTexts.assign(static_cast<size_t>(count), {});
    Rebind();
    return true;
}

void CValueRecord::TakeSeries(std::vector<double>&& data, int first, int last) {
    // The range is stored as given, without checking it against the array's size.
    m_vData = std::move(data);
    Rebind();
    m_nKind = kSeries;
    m_nFirst = first;
    m_nLast = last;
}

void CValueRecord::SwapData(std::vector<double>& data) {
    // Rebind makes m_pData follow the array swapped in.
    m_vData.swap(data);
    Rebind();
}

std::vector<double> CValueRecord::ReleaseData() {
    std::vector<double> data = std::move(m_vData);
    // clear leaves the moved-from vector known to be empty, so Rebind nulls the pointers.
    m_vData.clear();
    Rebind();
    return data;
}

void CValueRecord::SetNumber(double value) {
    m_nKind = kNumber;
    m_dValue = value;
}

void CValueRecord::SetText(const char* text) {
    m_nKind = kText;
    std::memset(m_szText, 0, sizeof m_szText);
    // At most 127 characters are copied and the last byte stays zero, so the text is always
    // terminated; a null text gives an empty one.
    if (text) std::strncpy(m_szText, text, kTextSize - 1);
}

void CopyValidValues(CValueRecord& dst, const CValueRecord& src, int n) {
    // The header is copied first. An invalid or out-of-reach range is then recorded as empty by
    // setting last to first - 1.
    dst.m_nKind = src.m_nKind;
    dst.m_nFirst = src.m_nFirst;
    dst.m_nLast = src.m_nLast;
    dst.m_dValue = src.m_dValue;
    switch (src.m_nKind) {
        case CValueRecord::kSeries:
            dst.ReserveBars(n);
            // Copies only when the range lies within n and within what the source's pointer
            // reaches.
            if (src.m_pData && src.m_nFirst <= src.m_nLast && src.m_nFirst >= 0 &&
                src.m_nLast < n && src.m_nLast < src.Capacity())
                std::memcpy(dst.m_pData + src.m_nFirst, src.m_pData + src.m_nFirst,
                            sizeof(double) * static_cast<size_t>(src.m_nLast - src.m_nFirst + 1));
            else
                dst.m_nLast = dst.m_nFirst - 1;
            break;
        case CValueRecord::kText:
            std::memcpy(dst.m_szText, src.m_szText, sizeof dst.m_szText);
            break;
        case CValueRecord::kTextSeries:
            if (src.m_pTexts && src.m_nFirst >= 0 && src.m_nFirst <= src.m_nLast &&
                src.m_nLast < n) {
                // A short text array is reallocated and zeroed, so the destination's earlier texts
                // are lost.
                if (!dst.m_pTexts || dst.TextCapacity() < n) dst.AllocTexts(n);
                for (int k = src.m_nFirst; k <= src.m_nLast; ++k)
                    std::memcpy(dst.m_pTexts[k], src.m_pTexts[k], CValueRecord::kTextSize);
            } else {
                dst.m_nLast = dst.m_nFirst - 1;
            }
            break;
        default:
            break;
    }
}
