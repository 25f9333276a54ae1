#pragma once
// The vertical value axis of a chart pane: maps values to rows and back for five scale
// types, chooses tick and label steps that fit the pane's height, and draws the axis
// column (ticks, labels, caption, the 万/亿 multiplier box). It knows nothing of series:
// the owner writes a range, a type, a base and rectangles, then calls CalcScale. What its
// values are (a security's prices, or other figures) it is told when it is made.
//
// A label stands where its value is: only ticks inside the column are drawn and labelled,
// each label on its tick's row (moved at most half its height to stay in the column), and
// a label is drawn whole or not at all: an owner gives the column GetLabelWidth.
//
// Every mapping is defined for degenerate input: a zero-height rectangle or a range
// narrower than 0.0001 maps to the middle row, logarithmic types raise values to 0.0001.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/AxisValues.h"
#include "chart/ChartFormats.h"
#include "chart/ValueFormat.h"
#include "foundation/CommonColors.h"
#include "foundation/IndSecuCode.h"
#include "platform/Gdi.h"

class CSecurity;

namespace chart {

// Scale types.
inline constexpr int16_t kAxisNormal = 0;
inline constexpr int16_t kAxisPercent = 1;        // percent of the first visible value
inline constexpr int16_t kAxisLog = 2;
inline constexpr int16_t kAxisChange = 3;         // percent change from the base price
inline constexpr int16_t kAxisEqualRatio = 4;     // equal-ratio logarithmic
// Whether an axis of this type maps values by their logarithm.
inline bool IsLogType(int16_t t) { return t == kAxisLog || t == kAxisEqualRatio; }

class CAxeY {
public:
    explicit CAxeY(const AxisValues& values) : m_values(values) {}
    virtual ~CAxeY() = default;

    virtual void Draw(CDC* dc);
    virtual int ValueToPixel(double value, bool clamp) const;
    virtual double PixelToValue(int row) const;
    // The printf format of labels ("%.2f", "%.1f%%", ...): the figures' decimals, or as the
    // label step needs, and values in prices to at least the prices' decimals.
    virtual std::string FormatLabel() const;
    virtual int GetHeight() const { return m_rcValue.bottom - m_rcValue.top; }
    // Twice the chart text height.
    virtual int GetLabelHeight() const;

    void CalcScale();
    // No scale at all (a pane without bars): no labels, grid rows or base line.
    void ClearScale();
    void GetTickBounds(double* top, double* bottom) const;
    int GetLabelWidth(CDC* dc) const;
    // The tick and label pass without background, axis line and caption.
    void DrawScaledLabels(CDC* dc);

    // What the values are from now on (another security, an indicator of prices or not);
    // the owner calls CalcScale after it, as after every change.
    void SetValues(const AxisValues& values) { m_values = values; }
    const AxisValues& Values() const { return m_values; }
    // Digits after the point of labels (negative: as the label step needs).
    int Decimals() const { return m_values.Decimals(); }

    // One tick of the tick pass: its row, whether it is a labelled (major) tick, the
    // label's value (percent for types 1 and 3) and the plotted value.
    struct Tick {
        int row = 0;
        bool major = false;
        double label = 0;
        double value = 0;
    };
    // The ticks inside the column, from the bottom of the range up (down on a flipped
    // axis); at most 1,001.
    std::vector<Tick> BuildTicks() const;

    // A label as the last Draw wrote it: its text, the box it was written in (on its tick's
    // row, pushed into the column by at most half its height), the tick's row and the value
    // the label writes (per cent on types 1 and 3, before the multiplier divides it).
    struct Label {
        std::string text;
        CRect box;
        int row = 0;
        double value = 0;
    };

    // The multiplier labels of a label step are divided by: 1 below 10,000, else the
    // smallest power of ten that brings the step below 10,000.
    static uint32_t MultiplierFor(double labelStep);
    // The text of a label writing that value: a price axis's price text, else FormatLabel's.
    std::string LabelText(double label) const;
    // Text of a multiplier box ("x10", "x100万", "x1亿"); empty below 2.
    static std::string MultiplierText(uint32_t multiplier);
    // How a value of this axis reads, beside it or on a label of the pane: on an axis of
    // prices to the decimals its security's prices show; on an axis that scales its labels (a
    // multiplier box) in 万 or 亿 as quantities read, to the multiplier's precision
    // ("1325万" beside "x1万"); else with two decimals, or as many as the labels show when
    // they show more (an oscillator of a fund's prices labelled in thousandths).
    ValueFormat GetValueFormat() const;
    std::string FormatValue(double value) const { return GetValueFormat().Text(value); }

    // --- fields (the owner writes most of them directly) ---
    COLORREF m_clrBack = 0;  // 0: uniPic_AxeBackGround
    COLORREF m_clrLine = 0;  // 0: uniPic_Axe
    CRect m_rcValue;         // rows values map onto
    CRect m_rcLabels;        // the axis column; empty: m_rcValue
    std::string m_strCaption;
    double m_fMax = 1.5;
    double m_fMin = 0.5;
    double m_fBasePrice = 1.0;    // type 3: the previous close
    double m_fBaseValue = 1.0;    // type 1: the first visible price
    double m_fPercentMax = 100.0; // types 1 and 3, written by CalcScale
    double m_fPercentMin = 0;
    int m_bPriceMode = 0;
    int m_bAllowTopLabels = 1;
    int m_bIntradayBaseLabel = 0;
    int16_t m_nType = kAxisNormal;
    int m_bFlipped = 0;
    uint8_t m_bLeftAligned = 0;
    std::vector<int> m_aGridRows; // rows of the major ticks, for grid lines
    std::vector<Label> m_aLabels; // the labels the last Draw wrote
    int m_nBaseRow = -1;
    uint8_t m_bPlainPrices = 0;
    double m_fStep = 1.0;
    double m_fLabelStep = 1.0;
    int m_nLabelEvery = 1;
    uint32_t m_nMultiplier = 1;
    int m_bScaleValid = 0;

    // The colours drawn with; null: the common variables'.
    const CommonColorTable* m_pColors = nullptr;

private:
    AxisValues m_values;

private:
    const CommonColorTable& Colors() const;
    PriceDigits Digits() const { return m_values.Digits(); }
    void DrawTicks(CDC* dc, const CRect& column, CRect labels);
};

}  // namespace chart
