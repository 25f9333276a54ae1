/*
 * Builds the four kinds of axis values and answers their digits. A kept record is asked for its
 * digits at every call; without one, the digits fixed when the value was made are used. Prices
 * label to their shown decimals, figures to their own.
 */
#include "chart/AxisValues.h"

namespace chart {

AxisValues AxisValues::PricesOf(const CIndSecuCode& code, const CSecurity* record) {
    AxisValues v;
    v.m_kind = Kind::Prices;
    v.m_pRecord = record;
    v.m_digits = DigitsOf(code, nullptr);
    return v;
}

AxisValues AxisValues::Prices(const PriceDigits& digits) {
    AxisValues v;
    v.m_kind = Kind::Prices;
    v.m_digits = digits;
    return v;
}

AxisValues AxisValues::FiguresOfPricesOf(const CIndSecuCode& code, const CSecurity* record) {
    AxisValues v = PricesOf(code, record);
    v.m_kind = Kind::FiguresOfPrices;
    v.m_nDecimals = -1;
    return v;
}

AxisValues AxisValues::Figures(int decimals) {
    AxisValues v;
    v.m_nDecimals = decimals;
    // Automatic figures (negative decimals) are read with two decimals.
    v.m_digits = PriceDigits{3, decimals < 0 ? 2 : decimals};
    return v;
}

PriceDigits AxisValues::Digits() const {
    return m_pRecord ? DigitsOf(m_pRecord) : m_digits;
}

int AxisValues::Decimals() const {
    return m_kind == Kind::Prices ? Digits().shown : m_nDecimals;
}

}  // namespace chart
