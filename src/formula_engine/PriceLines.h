#pragma once
// Which output lines of a compiled formula are prices of the security it runs on: a title
// writes those to the decimals the security's prices show (a fund's BOLL to the tenth of a
// fen), and a pane whose lines are all prices reads its values as prices.
//
// A line is a price when its value follows from the security's own open, high, low or close
// (or its quarter cost) through operations that keep a price a price: a sum or difference of
// prices, a price with a number added, a price times or over a number, a moving average,
// reference, extreme or deviation of a price series, MAX, MIN and IF over prices, SAR, COST
// and ZIG, PEAK and TROUGH of a price. A ratio of prices (KDJ's RSV, BIAS), a product, a
// count, a volume or anything the engine cannot tell is not.

struct FormulaProgram;

// Sets LineStyle::prices of every output line and draw-function argument of the program.
void MarkPriceLines(FormulaProgram& program);
