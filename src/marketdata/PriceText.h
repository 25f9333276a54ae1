#pragma once
// The program's house style for numbers as text: integer prices with stored and shown
// decimals, percentages in hundredths, big quantities in 万 and 亿, and the dash written
// where no value is known. The chart draws with these; lists of securities write them.

#include <cstdint>
#include <string>

class CIndSecuCode;
class CSecurity;

// The text written in place of a value that is not known.
inline constexpr const char* kNoValueText = " — ";

// Stored decimals of an integer price and the decimals to show.
struct PriceDigits {
    int stored = 3;
    int shown = 2;
};
// The security's digits: stored from its price divisor; shown three when its price-decimals
// flag is set, else two (fewer when fewer are stored). Without a record: 3 stored, 2 shown.
PriceDigits DigitsOf(const CSecurity* security);
// The same, and for a security the data centre does not hold, those of its code's kind
// (three for funds, ETFs and bonds: HasThreeDecimals), stored to the thousandth.
PriceDigits DigitsOf(const CIndSecuCode& code, const CSecurity* security);
// The divisor of the digits (10^stored).
int64_t DivisorOf(const PriceDigits& digits);

// Integer and fraction text of an integer price, rounded to the shown decimals.
// 12345 with (3, 2) gives "12" and "35"; with (3, 0) "12" and no fraction.
void SplitPrice(int64_t value, const PriceDigits& digits, std::string& integer,
                std::string& fraction);
// "12.35": the absolute value's integer text and, when there is one, "." and the fraction.
std::string FormatPriceText(int64_t value, const PriceDigits& digits);
// A price as the chart writes it (a figure of the value panel): to the stored decimals,
// then half up to the shown ones; with (3, 2) 6.6543 is 6.65 and 6.6547 (6.655) is 6.66.
// Reckoning with it gives what a reader of the chart reckons. Not finite: as it is.
double ShownPrice(double price, const PriceDigits& digits);

// A quantity as number text and unit ("", "万" or "亿"), each quotient rounded half up,
// the sign kept in the number: 100000 -> "10.00" "万"; 123456789 -> "1.235" "亿".
void FormatBigNumber(int64_t value, std::string& number, std::string& unit);

// The number of a percentage given in hundredths of a percent: "0.00" for 0, two decimals
// with a sign while the magnitude is at most 99.99 %, else one ("+123.5" for 12345).
std::string FormatPercentNumber(int64_t hundredths);
