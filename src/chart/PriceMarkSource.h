#pragma once
// The seam for marks that another module draws over the price pane (a training session's
// trades). The chart knows nothing of what they stand for: it asks the source of its data
// layer to draw them after its own marks, for the tip line of the mark under the mouse,
// and for the rows of the table such a tip line opens in the main window's tip.
//
// A module above the chart installs the one factory with SetPriceMarkSourceFactory; the
// chart overlay asks it for a source whenever it is given a data layer (null: no marks).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/PriceMarks.h"
#include "chart/PriceRenderers.h"

class PicDataLayer;

namespace chart {

// One row of a mark's tip table: time (hhmm), price, an operation in its colour, quantity.
// The table's header shows the date of its first row.
struct MarkTipRow {
    int32_t date = 0;  // yyyymmdd
    int32_t time = 0;  // hhmm
    bool timed = true;  // false: a day's trade, which has no time of day (its date shows)
    double price = 0;
    std::string operation;
    COLORREF operationColor = 0;
    int32_t quantity = 0;
};

class PriceMarkSource {
public:
    virtual ~PriceMarkSource() = default;
    // Step 8 of the price pane's paint, after the chart's own marks.
    virtual void Draw(CDC& dc, const IBarSource& bars, const PaneMapping& map,
                      const TimeToX& timeToX) = 0;
    // The tip line of the mark drawn under pt; empty when there is none.
    virtual std::string TipLineAt(const IBarSource& bars, const PaneMapping& map,
                                  const TimeToX& timeToX, CPoint pt) const = 0;
    // True when the tip line is one of this source's: the tip then shows rows (the
    // matching ones, possibly none) as a table instead of the line.
    virtual bool TipRows(const std::string& line, std::vector<MarkTipRow>& rows) const = 0;
};

using PriceMarkSourceFactory = std::function<std::shared_ptr<PriceMarkSource>(PicDataLayer*)>;
// Installs the factory every chart overlay asks for the marks of its data layer (null:
// no chart draws marks of other modules).
void SetPriceMarkSourceFactory(PriceMarkSourceFactory factory);
// The installed factory's source for that layer; null without a factory or a layer.
std::shared_ptr<PriceMarkSource> MakePriceMarkSource(PicDataLayer* layer);

}  // namespace chart
