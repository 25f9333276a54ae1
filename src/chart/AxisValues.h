#pragma once
// What the values of a value axis are: a security's prices, or figures that are not prices
// (volumes, money, per cent, an oscillator). It decides how the axis's labels, its tick
// steps and every value read off it are written. An axis is made with it (CAxeY has no
// other constructor), so no window can leave an axis of prices without their decimals.

#include "foundation/IndSecuCode.h"
#include "marketdata/PriceText.h"

class CSecurity;

namespace chart {

class AxisValues {
public:
    // Prices of a security (DigitsOf its code and record): the record, when there is one,
    // is kept and its digits read at each use; it outlives the axis, as every record of the
    // data centre does. Labels and the finest tick are the prices' own.
    static AxisValues PricesOf(const CIndSecuCode& code, const CSecurity* record);
    // Prices whose digits are known without a record (those a finished session kept).
    static AxisValues Prices(const PriceDigits& digits);
    // Figures worked out from a security's prices in its units (an indicator of them: BOLL,
    // MACD's differences): labelled as finely as their step needs, which may be finer than
    // a price's step, and read to at least the decimals the prices show.
    static AxisValues FiguresOfPricesOf(const CIndSecuCode& code, const CSecurity* record);
    // Figures that are not prices, written with that many decimals (0 for volumes, 2 for
    // money); negative: as many as the label step needs.
    static AxisValues Figures(int decimals);

    bool ArePrices() const { return m_kind == Kind::Prices; }
    // Prices, or figures in the units of prices.
    bool InPrices() const { return m_kind != Kind::Figures; }
    // The prices' digits (of figures: three stored, their decimals shown).
    PriceDigits Digits() const;
    // Digits after the point of labels, and the finest tick step (10^-decimals): the prices'
    // shown decimals, the figures' own; negative: automatic.
    int Decimals() const;

private:
    enum class Kind { Prices, FiguresOfPrices, Figures };
    AxisValues() = default;
    Kind m_kind = Kind::Figures;
    const CSecurity* m_pRecord = nullptr;
    PriceDigits m_digits;  // without a record
    int m_nDecimals = 0;   // of figures
};

}  // namespace chart
