/*
 * Locates a hidden window of day bars by its dates and prices the rise across it, both from the
 * same sorted bar array.
 */
#include "training_ui/SelStockCellData.h"

#include <algorithm>

std::optional<HiddenWindowPlace> PlaceHiddenWindow(const CSortArray<CFloatDayItem>& bars, uint32_t windowStart,
                                                   uint32_t windowEnd, int32_t firstIndex) {
    const int s = LowerBoundKey(bars, windowStart);
    const int e = FindKey(bars, int64_t(windowEnd));
    if (e < 0) return std::nullopt;
    HiddenWindowPlace place;
    // With the first bar at item 100, the window starting at bar 60 and ending at bar 64, this
    // gives start 110, end 160 and revealLimit 165.
    place.end = s + firstIndex;
    place.start = std::max(place.end - kSelStockHistoryBars, 0);
    place.revealLimit = e + firstIndex + 1;
    return place;
}

double RiseOverWindow(const CSortArray<CFloatDayItem>& bars, uint32_t windowStart, uint32_t windowEnd,
                      const PriceDigits& shownAs) {
    const int n = bars.GetSize();
    if (n == 0) return 0;
    int i = FindKey(bars, int64_t(windowStart));
    if (i < 0) i = 0;
    int j = FindKey(bars, int64_t(windowEnd));
    if (j < 0) j = n - 1;
    const double base = ShownPrice(i == 0 ? bars[0].m_fOpen : bars[i - 1].m_fClose, shownAs);
    if (!(base > 0)) return 0;
    // A base of 10.00 and a last close of 11.00 give 100 tenths, that is 10%.
    return (ShownPrice(bars[j].m_fClose, shownAs) - base) * 1000 / base;
}
