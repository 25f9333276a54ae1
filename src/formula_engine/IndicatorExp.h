#pragma once
// One output line of an indicator (or one argument of a draw function) with its display
// settings and, once computed, its values over the formula's bars.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formula_engine/ValueRecord.h"
#include "foundation/WriteHistory.h"

using COLORREF = uint32_t;

class CIndicatorExp {
public:
    // First valid index of a line without values. Deliberately not a bar count: minute series
    // run far past 30,000 bars.
    static constexpr int32_t kNoValid = INT32_MAX;
    static constexpr int kPaletteSize = 64;
    // The colour table lines take their colours from (the skin's live table once installed).
    static COLORREF* m_pColor;

    // Line styles the chart draws.
    enum Style : int16_t {
        kNoDraw = 0,
        kLine = 1,
        kVolStick = 2,
        kColorStick = 3,
        kStick = 4,
        kCircleDot = 5,
        kPointDot = 6,
        kCrossDot = 7,
        kLineStick = 8,
        kColorBar = 9,
        kDotLine = 10,
        kDashLine = 11,
    };

    // Non-zero for numbers and number series (the kinds a line can be drawn from).
    int IsValue() const { return IsValueKind(m_nKind); }
    static int IsValueKind(uint8_t kind) {
        return kind == CValueRecord::kNumber || kind == CValueRecord::kSeries;
    }
    // Non-zero when bar i has a value.
    int GetValue(int i, double& value) const;
    // Non-zero when bar i has a text: a text line's own, or a number line's value written
    // as FormatValue does.
    int GetText(int i, std::string& text) const;
    // A line value as titles show it: "%.2f", "%.3f" below 1, "%.0f" from 100,000.
    static std::string FormatValue(double v) { return FormatValue(v, TitleDecimals(v)); }
    // The decimals of that rule: 2, 3 below 1 in size (but for 0), 0 from 100,000.
    static int TitleDecimals(double v);
    // v with that many decimals, halves rounded away from zero; no sign on a value that
    // rounds to 0.
    static std::string FormatValue(double v, int decimals);
    // Widens max/min by the values of bars [first, end); bFirst set means max/min hold nothing
    // yet, and is cleared by the first value found. Returns non-zero when a value was found.
    int GetMaxMin(int first, int end, double& dMax, double& dMin, int& bFirst) const;
    // The same over the bars where cond holds (its value rounded is not 0).
    int GetCondMaxMin(const CIndicatorExp& cond, int first, int end, double& dMax, double& dMin,
                      int& bFirst) const;
    // The line's own colour when it has one, else entry index of the colour table.
    COLORREF GetColor(int index, int flag) const;
    int GetThick(int flag) const { return m_nThick; }
    bool HasValues() const { return m_bComputed && m_nFirst != kNoValid && m_nLast >= m_nFirst; }

    // Takes the result of an evaluation; series values are copied over their valid range.
    void Assign(const CValueRecord& rec, int barCount);
    // The same, taking a series' array from rec instead of copying it (rec gets this line's
    // old array) when CanTake, else copying. Only an array with room for bars to come
    // (BarRoom) is taken: the line's next bar must not move all its values.
    void Take(CValueRecord& rec, int barCount);
    static bool CanTake(const CValueRecord& rec, int barCount) {
        return rec.m_nKind == CValueRecord::kSeries && !rec.IsView() &&
               static_cast<size_t>(rec.Capacity()) >= BarRoom(static_cast<size_t>(barCount)) &&
               rec.m_pData && rec.m_nFirst >= 0 &&
               rec.m_nFirst <= rec.m_nLast && rec.m_nLast < barCount;
    }
    // Drops values (they read as none until the next evaluation writes them), keeps the
    // settings and the storage with what it held: an evaluation that goes on writes only the
    // values that changed over it (see m_history).
    void Clear();
    void Release();  // drops values and frees their storage

    // Which values are as they were at an earlier (revision, stamp), for a reader that keeps
    // what it drew or measured of them: [0, UnchangedValuesSince(...)) hold the same bits and
    // lie inside or outside [m_nFirst, m_nLast] as then (0: not known). The engine notes every
    // write; anyone else writing m_aValues, m_nFirst or m_nLast calls ValuesWritten.
    uint64_t GetValuesRevision() const { return m_history.Revision(); }
    uint64_t GetValuesStamp() const { return m_history.Stamp(); }
    int32_t UnchangedValuesSince(uint64_t revision, uint64_t stamp) const {
        return m_history.UnchangedSince(revision, stamp);
    }
    void ValuesWritten(int32_t first) { m_history.Written(first); }

    std::string m_strName;
    int16_t m_nStyle = kLine;
    int16_t m_nLayer = 0;
    int16_t m_nShift = 0;
    int16_t m_nHAlign = 0;
    int16_t m_nVAlign = 0;
    int32_t m_bMainChart = 0;
    int32_t m_bOwnColor = 0;
    COLORREF m_crColor = 0;
    int16_t m_nThick = 1;
    int32_t m_bArrow = 0;
    int32_t m_bNoTitle = 0;
    // The values are prices of the security the formula runs on (MarkPriceLines): a title
    // writes them to at least the decimals its prices show.
    int32_t m_bPrices = 0;

    int32_t m_bComputed = 0;
    uint8_t m_nKind = CValueRecord::kSeries;
    double m_dValue = 0;
    std::vector<double> m_aValues;
    std::vector<std::array<char, CValueRecord::kTextSize>> m_aTexts;
    std::string m_strText;
    int32_t m_nFirst = kNoValid;
    int32_t m_nLast = -1;

private:
    CWriteHistory m_history;
};

// The greatest and least finite values of v[0, count); false when none is finite (mx and mn
// are then left as they were).
bool FiniteRange(const double* v, int count, double& mx, double& mn);
// Takes v into a running range, as GetMaxMin does; bFirst says the range is still empty
// (and is cleared).
void WidenRange(double v, double& dMax, double& dMin, int& bFirst);
