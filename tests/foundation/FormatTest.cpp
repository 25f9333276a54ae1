/*
 * Tests the shared formatting helpers: command ids to (type, period) and back, period names, and
 * number texts. The padded and fixed-decimal texts are compared byte for byte with snprintf. It
 * also covers market names, regression end points, and the colour tables with skin loading, colour
 * text and contrast-driven adjustment. PeriodSettings carries the user's minute and day counts,
 * which the N-minute command and expanded names read. Each test builds its own inputs, so none
 * depends on another.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <limits>
#include <map>

#include "foundation/CommonColors.h"
#include "foundation/Format.h"

TEST(Format, CommandsAndPeriodsMapBothWays) {
    PeriodSettings s;
    s.minuteCount = 7;
    // Both outputs start at -9 so that a call leaving them untouched would show.
    int16_t type = -9, period = -9;
    CommandIdToPeriod(ID_PERIOD_NMINUTE, type, period, s);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(period, 7);
    // PeriodToCommandId takes no settings, so (3, 7) cannot lead back to the N-minute command and
    // gives 0. Only period -1 does, as checked below.
    EXPECT_EQ(PeriodToCommandId(3, 7), 0);
    // An unknown command id still writes outputs: type 4 with period 0.
    CommandIdToPeriod(12345, type, period, s);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(period, 0);
    // The N-day command is stored as period -1 under type 4, and its count stays in the settings.
    CommandIdToPeriod(ID_PERIOD_NDAY, type, period, s);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(period, -1);
    // Every fixed command survives the round trip.
    for (int cmd = ID_PERIOD_TICK; cmd <= ID_PERIOD_NDAY; ++cmd) {
        // Skipped because it maps to (3, 7), whose reverse is 0 as shown above.
        if (cmd == ID_PERIOD_NMINUTE) continue;
        CommandIdToPeriod(cmd, type, period, s);
        EXPECT_EQ(PeriodToCommandId(type, period), cmd) << cmd;
    }
    EXPECT_EQ(PeriodToCommandId(3, -1), ID_PERIOD_NMINUTE);
    // Types 13 and 2 give the tick and trend commands whatever the period; type 4 with an unlisted
    // period 9 gives 0.
    EXPECT_EQ(PeriodToCommandId(13, 99), ID_PERIOD_TICK);
    EXPECT_EQ(PeriodToCommandId(2, 99), ID_PERIOD_TREND);
    EXPECT_EQ(PeriodToCommandId(4, 9), 0);
}

TEST(Format, PeriodNames) {
    PeriodSettings s;
    s.minuteCount = 7;
    // A negative day count makes the expanded N-day name use a different prefix than the positive
    // count set at the end.
    s.dayCount = -3;
    // expand matters only for period -1, where the name is built from the count in the settings
    // instead of a generic name. Period 0 under type 4 names the same as period 1, and an unknown
    // type 9 gives an empty name.
    struct {
        int period, type;
        bool expand, shortName;
        const char* name;
    } cases[] = {
        {0, 2, false, false, "分时"},    {0, 5, false, false, "历史"},
        {0, 13, false, false, "每笔"},   {5, 3, false, false, "5分钟"},
        {5, 3, false, true, "5分"},      {-1, 3, false, false, "多分钟"},
        {-1, 3, true, false, "7分钟"},   {1, 4, false, false, "日线"},
        {2, 4, false, false, "周线"},    {5, 4, false, false, "半年线"},
        {6, 4, false, false, "年线"},    {0, 4, false, false, "日线"},
        {-1, 4, false, false, "多日线"}, {-1, 4, true, false, "反3日"},
        {1, 9, false, false, ""},
    };
    for (auto c : cases)
        EXPECT_EQ(GetPeriodName(c.period, c.type, c.expand, c.shortName, s), c.name)
            << c.period << "/" << c.type;
    s.dayCount = 10;
    EXPECT_EQ(GetPeriodName(-1, 4, true, false, s), "正10日");
}

TEST(Format, Numbers) {
    // Halves round away from zero on both sides, and the result is a double.
    EXPECT_EQ(RoundToInt(2.5), 3.0);
    EXPECT_EQ(RoundToInt(-2.5), -3.0);
    EXPECT_EQ(RoundToInt(-2.4), -2.0);
    struct {
        double x;
        const char* text;
    } compact[] = {{3.0, "3"},
                   {3.5, "3.5"},
                   {3.25, "3.25"},
                   {-2.5, "-2.5"},
                   {0.0, "0"},
                   {-7.0, "-7"},
                   {1e20, "100000000000000000000"}};
    // Trailing zeros and a bare decimal point are dropped, and 1e20 is written in full with no
    // exponent.
    for (auto c : compact) EXPECT_EQ(FormatCompactNumber(c.x), c.text) << c.x;
    struct {
        int64_t v, d;
        const char* text;
    } scaled[] = {{12340, 1000, "12.34"}, {12345, 1000, "12.345"},
                  {-500, 1000, "-0.5"},   {7000, 1000, "7"},
                  {0, 1000, "0"},         {5, 1000, "0.005"},
                  {-1234, 100, "-12.34"}, {42, 1, "42"},
                  {42, 0, "42"},          {INT64_MIN, 1000, "-9223372036854775.808"}};
    // FormatScaledInt64(v, d) writes v / d as exact decimal text: 12340/1000 gives "12.34" with
    // the zero trimmed, and 5/1000 gives "0.005". A divisor of 1 or 0 gives the plain integer.
    // INT64_MIN checks a value whose magnitude has no positive int64_t.
    for (auto c : scaled) EXPECT_EQ(FormatScaledInt64(c.v, c.d), c.text) << c.v << "/" << c.d;
}

// The hand-written texts against printf writing the same values: padded integers around
// every width and sign, and fixed decimals at ties, carries, huge and non-finite values.
TEST(Format, PaddedAndFixedTextsWriteWhatPrintfWrites) {
    char buf[512];
    // The widths fall below, at and above each digit count. With "%0*lld" the sign precedes the
    // zeros, so -7 in width 4 must give "-007".
    for (long long v : {0LL, 1LL, -1LL, 7LL, -7LL, 42LL, -42LL, 999LL, -999LL, 12345LL, LLONG_MAX, LLONG_MIN})
        for (int width : {0, 1, 2, 3, 4, 6, 25}) {
            std::snprintf(buf, sizeof buf, "%0*lld", width, v);
            // out starts as "x" to prove the text is appended, not written over.
            std::string out = "x";
            AppendZeroPadded(out, v, width);
            EXPECT_EQ(out, std::string("x") + buf) << v << " in " << width;
        }
    // The values include decimal ties whose binary value lies just below or above the half, so
    // printf writes 2.675 with two decimals as "2.67". They also take in the largest and smallest
    // doubles, infinities and NaN. With 120 decimals the largest value needs about 430 characters,
    // which fits in buf.
    const double values[] = {0.0, -0.0, 0.005, 0.015, 0.125, -0.125, 2.675, 1.005, 99.995, -99.995, 0.5, 1.5, 2.5,
                             -2.5, 999.999, 1e15, -1e22, 1.7976931348623157e308, 5e-324, 123456.789,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double v : values)
        for (int decimals : {0, 1, 2, 3, 120})
            for (bool plus : {false, true}) {
                std::snprintf(buf, sizeof buf, plus ? "%+.*f" : "%.*f", decimals, v);
                std::string out;
                AppendFixed(out, v, decimals, plus);
                EXPECT_EQ(out, buf) << v << " with " << decimals << (plus ? " and a sign" : "");
            }
}

TEST(Format, MarketNamesAndNumericText) {
    EXPECT_EQ(GetMarketName(1), "沪");
    EXPECT_EQ(GetMarketName(2), "深");
    EXPECT_EQ(GetMarketName(0), "未知");
    // The empty text counts as numeric, and a minus sign does not.
    EXPECT_TRUE(IsNumericText(""));
    EXPECT_TRUE(IsNumericText("12.5"));
    EXPECT_FALSE(IsNumericText("-1"));
    EXPECT_FALSE(IsNumericText("12a"));
}

TEST(Format, LinearRegressionEndsOfShortAndNoisySeries) {
    double first = -1, last = -1;
    // A null series of length 0 leaves both outputs untouched at -1.
    LinearRegressionEnds(nullptr, 0, first, last);
    EXPECT_EQ(first, -1);
    double two[] = {4, 9};
    LinearRegressionEnds(two, 2, first, last);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(last, 9);
    double line[] = {1, 3, 5, 7};
    LinearRegressionEnds(line, 4, first, last);
    EXPECT_DOUBLE_EQ(first, 1);
    EXPECT_DOUBLE_EQ(last, 7);
    double noisy[] = {0, 2, 1};
    // Least squares over x = 0, 1, 2 gives mean 1 and slope ((-1)(-1) + 0 + (1)(0)) / 2 = 0.5. The
    // fitted ends are therefore 1 - 0.5 = 0.5 and 1 + 0.5 = 1.5.
    LinearRegressionEnds(noisy, 3, first, last);
    EXPECT_DOUBLE_EQ(first, 0.5);
    EXPECT_DOUBLE_EQ(last, 1.5);
}

TEST(Format, DefaultColorTable) {
    COLORREF table[16];
    InitDefaultColorTable(table);
    EXPECT_EQ(table[0], RGB(0, 0, 0));
    EXPECT_EQ(table[6], RGB(192, 128, 64));
    // COLORREF keeps red in the low byte, so 0x60FF00 is RGB(0, 255, 96).
    EXPECT_EQ(table[10], 0x60FF00u);
    EXPECT_EQ(table[15], 0xFFFFFFu);
}

TEST(CommonColors, RiseFallUsesTheTableAndAMissingSkinKeyIsBlack) {
    CommonColorTable colors;
    SetDefaultCommonColours(colors);
    std::map<std::string, COLORREF> skin = {{"uniFall", RGB(0, 255, 0)},
                                            {"uniEqual", RGB(1, 2, 3)},
                                            {"uniDlgTemplateClose", RGB(9, 9, 9)}};
    LoadCommonColours(colors, [&](std::string_view key) -> std::optional<COLORREF> {
        auto it = skin.find(std::string(key));
        if (it == skin.end()) return std::nullopt;
        return it->second;
    });
    // The skin has no uniRise, so loading sets that slot to black, not the default, and a rise
    // reads as 0.
    EXPECT_EQ(GetRiseFallColor(10.0, 9.0, colors), 0u) << "skin without uniRise";
    EXPECT_EQ(GetRiseFallColor(9.0, 10.0, colors), RGB(0, 255, 0));
    // A difference of 0.00005 counts as no change and takes the uniEqual colour.
    EXPECT_EQ(GetRiseFallColor(10.00005, 10.0, colors), RGB(1, 2, 3));
    EXPECT_EQ(colors[CommonColor::uniDlgTemplateClose], RGB(9, 9, 9));
    // These slots are still not black after loading a skin that names none of them, so they keep
    // their defaults instead of being read from the skin.
    EXPECT_EQ(colors[39], 0xFFFFFFu);
    EXPECT_EQ(colors[42], 0x6060FFu);
    EXPECT_EQ(colors[46], 0x808080u);
}

TEST(CommonColors, KeysDefaultsAndColourText) {
    EXPECT_STREQ(CommonColorKey(0), "uniTransParent");
    EXPECT_STREQ(CommonColorKey(12), "uniRise");
    EXPECT_STREQ(CommonColorKey(38), "uniPic_CurPic_Price");
    // Slot 39 has no key, and keys end after slot 64.
    EXPECT_EQ(CommonColorKey(39), nullptr);
    EXPECT_STREQ(CommonColorKey(47), "uniSplitter_Arrow");
    EXPECT_STREQ(CommonColorKey(64), "uniDlgTemplateClose");
    EXPECT_EQ(CommonColorKey(65), nullptr);

    CommonColorTable colors;
    SetDefaultCommonColours(colors);
    EXPECT_NE(colors[CommonColor::uniRise], colors[CommonColor::uniBackGround]);
    EXPECT_NE(colors[CommonColor::uniFall], colors[CommonColor::uniBackGround]);
    EXPECT_EQ(colors[CommonColor::Line2], 0x40FFFFu);

    EXPECT_EQ(ParseColorText("RGB(255,96,96)"), RGB(255, 96, 96));
    EXPECT_EQ(ParseColorText(" RGB( 1, 2 ,3 ) "), RGB(1, 2, 3));
    // Each component must lie in 0 to 255, and the closing parenthesis is required with nothing
    // after it, while spaces around the parts are allowed.
    EXPECT_EQ(ParseColorText("RGB(256,0,0)"), std::nullopt);
    EXPECT_EQ(ParseColorText("RGB(1,2,3"), std::nullopt);
    EXPECT_EQ(ParseColorText("RGB(1,2,3)x"), std::nullopt);
    EXPECT_EQ(ParseColorText(""), std::nullopt);
    EXPECT_EQ(FormatColorText(RGB(0, 128, 255)), "RGB(0,128,255)");
}

TEST(CommonColours, ContrastRatiosAsReadersMeasureThem) {
    // Figures of the accessibility guidelines' formula, worked out by hand.
    EXPECT_NEAR(ContrastRatio(RGB(0, 0, 0), RGB(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(RGB(255, 255, 255), RGB(0, 0, 0)), 21.0, 1e-9) << "either order";
    EXPECT_NEAR(ContrastRatio(RGB(90, 90, 90), RGB(90, 90, 90)), 1.0, 1e-9);
    // A grey of 118 on white sits just above 4.5, the ratio the next test uses as its threshold.
    EXPECT_NEAR(ContrastRatio(RGB(118, 118, 118), RGB(255, 255, 255)), 4.54, 0.01);
    EXPECT_NEAR(ContrastRatio(RGB(196, 63, 63), RGB(49, 106, 197)), 1.03, 0.01) << "red on a blue highlight";
    // ReadableTextOn returns black or white depending on the background: white on the blue and the
    // near-black, black on the bright green.
    EXPECT_EQ(ReadableTextOn(RGB(49, 106, 197)), RGB(255, 255, 255));
    EXPECT_EQ(ReadableTextOn(RGB(72, 241, 72)), RGB(0, 0, 0));
    EXPECT_EQ(ReadableTextOn(RGB(20, 29, 37)), RGB(255, 255, 255));
}

TEST(CommonColours, AColourThatDoesNotReadIsMovedJustFarEnough) {
    const COLORREF dark = RGB(24, 27, 33), light = RGB(236, 238, 242);
    EXPECT_EQ(ReadableColourOn(RGB(140, 0, 0), light), RGB(140, 0, 0)) << "reads already: kept";
    // Dark red on a dark background falls short of 4.5, so it is lightened only until it passes:
    // at least 4.5, under 5, and still mostly red.
    const COLORREF red = ReadableColourOn(RGB(140, 0, 0), dark);
    EXPECT_GE(ContrastRatio(red, dark), 4.5);
    EXPECT_LT(ContrastRatio(red, dark), 5.0) << "no further than needed";
    EXPECT_GT(GetRValue(red), GetGValue(red) + 60) << "still red";
    const COLORREF green = ReadableColourOn(RGB(11, 134, 72), dark);
    EXPECT_GE(ContrastRatio(green, dark), 4.5);
    EXPECT_GT(GetGValue(green), GetRValue(green) + 40) << "still green";
    const COLORREF onLight = ReadableColourOn(RGB(200, 200, 200), light);
    EXPECT_GE(ContrastRatio(onLight, light), 4.5) << "darkened on a light background";
    // The third argument is the wanted ratio. No pair of colours exceeds 21, so 30 cannot be met,
    // and the colour with the highest ratio against mid grey is returned. That colour is black,
    // about 5.3 against white's 3.9.
    EXPECT_EQ(ReadableColourOn(RGB(128, 128, 128), RGB(128, 128, 128), 30), RGB(0, 0, 0))
        << "a ratio no colour reaches gives the best there is";
}
