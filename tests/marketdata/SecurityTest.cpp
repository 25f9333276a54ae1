/*
 * Checks how a security record derives its properties from its market and code: index and type
 * bits, hand size, market prefix, and whether prices show three decimals, where a decimal count
 * declared by the code table overrides the kind. It also pins the fixed layout of the value block,
 * the mapping between clock times and minute bars under trading sessions, and that quote ratios
 * read 0 rather than divide by zero. Records come either from Make, which sets the code before the
 * type and keeps every record alive in a static list, or are built on the stack where only the
 * code matters. Each Make call returns a new record, so no test reads another's.
 */
#include <gtest/gtest.h>

#include "marketdata/PriceText.h"
#include "marketdata/Security.h"

namespace {
CSecurity* Make(int market, const char* code) {
    // The records are never freed, so each returned pointer stays valid after the call and across
    // tests.
    static std::vector<std::unique_ptr<CSecurity>> keep;
    keep.push_back(std::make_unique<CSecurity>());
    keep.back()->SetCode(CIndSecuCode(market, code));
    // SetSecurityType takes no argument, so it works from the code set just above.
    keep.back()->SetSecurityType();
    return keep.back().get();
}
}  // namespace

TEST(Security, IndexesTypesAndHands) {
    // Whether a code is an index depends on the market: 000300 in market 1 and 399001 in market 2
    // are indexes, while 000001 in market 2 is not.
    EXPECT_TRUE(IsIndexSecurity(CIndSecuCode(1, "000300")));
    EXPECT_TRUE(IsIndexSecurity(CIndSecuCode(2, "399001")));
    EXPECT_FALSE(IsIndexSecurity(CIndSecuCode(1, "600000")));
    EXPECT_FALSE(IsIndexSecurity(CIndSecuCode(2, "000001")));
    // Market 1's 600000 divides by 100 and truncates, so 12345 gives 123; market 2's 000001
    // returns the volume unchanged.
    EXPECT_EQ(Make(1, "600000")->VolumeToHands(12345), 123);
    EXPECT_EQ(Make(1, "000001")->VolumeToHands(12345), 12345);

    struct Case {
        int market;
        const char* code;
        uint64_t mask;
    };
    // Each kind has its own bit; 000300 in market 1 carries two bits, and the unknown market 3
    // gets none.
    for (auto c :
         {Case{1, "000300", 0x40000001}, Case{1, "600000", 0x2}, Case{1, "900901", 0x4},
          Case{1, "510050", 0x8}, Case{1, "204001", 0x40}, Case{1, "700000", 0x400},
          Case{2, "002001", 0x2000000}, Case{2, "300001", 0x10000000}, Case{2, "000001", 0x2000},
          Case{2, "399001", 0x1000}, Case{2, "159915", 0x8000}, Case{2, "200002", 0x4000},
          Case{2, "400002", 0x800}, Case{2, "800000", 0x20000000}, Case{3, "600000", 0}})
        EXPECT_EQ(Make(c.market, c.code)->GetTypeMask(), c.mask) << c.market << " " << c.code;
    // The prefix depends on the market alone, so a one-digit code is enough; market 3 has none.
    EXPECT_EQ(Make(1, "1")->GetMarketPrefix(), "sh");
    EXPECT_EQ(Make(2, "1")->GetMarketPrefix(), "sz");
    EXPECT_EQ(Make(3, "1")->GetMarketPrefix(), "");
}

// Funds, ETFs and bonds are quoted to the tenth of a fen, stocks and indices to the fen:
// the kind by market and code range, unless the code table declares the decimals.
TEST(Security, ThreeDecimalsByKindOrAsDeclared) {
    // declared is the decimal count the code table gives, 0 for none; only 2 and 3 override the
    // kind, while 1 and 4 fall back to it, as the last rows show.
    const struct {
        int market;
        const char* code;
        int declared;
        bool three;
    } cases[] = {
        {1, "510050", 0, true},   {1, "500001", 0, true},   {1, "588000", 0, true},    // Shanghai funds
        {1, "599999", 0, true},   {1, "010107", 0, true},   {1, "019666", 0, true},    // treasuries
        {1, "020001", 0, true},   {1, "110059", 0, true},   {1, "113050", 0, true},    // convertibles
        {1, "122000", 0, true},   {1, "199999", 0, true},   {1, "204001", 0, true},    // bonds, repo
        {1, "201000", 0, true},   {1, "200000", 0, false},  {1, "205000", 0, false},
        {1, "000001", 0, false},  {1, "000300", 0, false},  {1, "009999", 0, false},   // indices
        {1, "600000", 0, false},  {1, "688001", 0, false},                              // stocks
        {1, "700000", 0, false},  {1, "030000", 0, false},
        {2, "159915", 0, true},   {2, "150001", 0, true},   {2, "161005", 0, true},    // Shenzhen funds
        {2, "184801", 0, true},   {2, "180101", 0, true},
        {2, "100213", 0, true},   {2, "112001", 0, true},   {2, "123001", 0, true},    // bonds
        {2, "128001", 0, true},   {2, "131810", 0, true},                               // repo
        {2, "000001", 0, false},  {2, "002594", 0, false},  {2, "300750", 0, false},   // stocks
        {2, "399001", 0, false},  {2, "200002", 0, false},  {2, "170001", 0, false},
        {2, "140001", 0, false},  {2, "190001", 0, false},
        {3, "510050", 0, false},  {0, "510050", 0, false},                              // other markets
        {1, "51005", 0, false},   {1, "5100500", 0, false}, {1, "51005X", 0, false},   // not six digits
        {1, " 51005", 0, false},  {1, "", 0, false},
        {1, "600000", 3, true},   {2, "888001", 3, true},   {1, "510050", 2, false},   // declared
        {1, "510050", 1, true},   {1, "600000", 4, false},                              // no declaration
    };
    for (const auto& c : cases) {
        const CIndSecuCode code(c.market, c.code);
        EXPECT_EQ(HasThreeDecimals(code, c.declared), c.three) << c.market << " " << c.code << " " << c.declared;
        // Declared cases stop here, since SetCode receives no declaration and the record would
        // only take its kind's flag.
        if (c.declared) continue;
        // A record takes its kind's flag with its code; its prices show accordingly.
        CSecurity security;
        security.SetCode(code);
        EXPECT_EQ(security.GetThreeDecimals(), c.three) << c.market << " " << c.code;
        // A fresh record reports three stored decimals, so 2516 shows as 2.516 with three shown,
        // or is rounded as (2516 + 5) / 10 = 252 to 2.52.
        const PriceDigits digits = DigitsOf(&security);
        EXPECT_EQ(digits.stored, 3);
        EXPECT_EQ(digits.shown, c.three ? 3 : 2) << c.market << " " << c.code;
        EXPECT_EQ(FormatPriceText(2516, digits), c.three ? "2.516" : "2.52") << c.market << " " << c.code;
    }
    // The flag stays with fewer decimals stored than it asks for.
    CSecurity fund;
    fund.SetCode(CIndSecuCode(1, "510050"));
    // With the price divisor set to 100, the fund shows two decimals although its flag asks for
    // three; a null record also gives two.
    fund.GetValues().SetValue(kQuotePriceDivisor, 100);
    EXPECT_EQ(DigitsOf(&fund).shown, 2);
    EXPECT_EQ(DigitsOf(nullptr).shown, 2);
}

// B shares are quoted in foreign money: Shanghai's in US dollars to the thousandth, Shenzhen's
// in Hong Kong dollars to the cent. Shenzhen's 148xxx and 149xxx are bonds, to the tenth of a
// fen. The ranges end where the neighbouring kinds begin.
TEST(Security, BSharesAndShenzhenBondsByTheirRanges) {
    const struct {
        int market;
        const char* code;
        bool three;
    } cases[] = {
        {1, "900901", true},  {1, "900000", true},  {1, "900957", true},  {1, "900999", true},
        {1, "901000", false}, {1, "899999", false}, {1, "909000", false},
        {2, "200002", false}, {2, "200771", false}, {2, "201872", false}, {2, "209999", false},
        {2, "148000", true},  {2, "148001", true},  {2, "149999", true},
        {2, "147999", false}, {2, "150000", true},                           // a fund after them
        {2, "900901", false}, {1, "148001", true},  {1, "200002", false},  // the other market's
    };
    for (const auto& c : cases) {
        const CIndSecuCode code(c.market, c.code);
        // The one-argument check and a record built from the same code must agree on every range
        // edge.
        EXPECT_EQ(HasThreeDecimals(code), c.three) << c.market << " " << c.code;
        CSecurity security;
        security.SetCode(code);
        EXPECT_EQ(DigitsOf(&security).shown, c.three ? 3 : 2) << c.market << " " << c.code;
        // what the code table declares still holds over the range
        EXPECT_EQ(HasThreeDecimals(code, c.three ? 2 : 3), !c.three) << c.market << " " << c.code;
    }
}

TEST(Security, ValueBlockLayout) {
    IndValueArray v;
    const uint8_t* b = v.GetData();
    // Header words are read with memcpy because b + at need not be aligned for a uint32_t, and a
    // pointer cast would break aliasing rules.
    auto u32 = [&](size_t at) {
        uint32_t x;
        memcpy(&x, b + at, 4);
        return x;
    };
    EXPECT_EQ(u32(0), 17u);
    EXPECT_EQ(u32(4), 23u);
    EXPECT_EQ(u32(8), 306u);
    EXPECT_EQ(u32(12), 792u);
    uint16_t size = 0;
    // Blobs sit at fixed offsets after the 16-byte header; GetBlob returns their start and writes
    // the size when given a pointer.
    EXPECT_EQ(v.GetBlob(6, &size), b + 16 + 170);
    EXPECT_EQ(size, 34);
    EXPECT_EQ(v.GetBlob(13, &size), b + 16 + 304);
    EXPECT_EQ(v.GetBlob(1000, &size), b + 16 + 536);
    EXPECT_EQ(v.GetBlob(1002, &size), b + 16 + 632);
    EXPECT_EQ(size, 160);
    // A plain value id has no blob, a blob id cannot take SetValue, and an unknown id is refused
    // on write and reads as 0.
    EXPECT_EQ(v.GetBlob(7), nullptr);
    EXPECT_TRUE(v.SetValue(7, 1000));
    EXPECT_EQ(v.GetValue(7), 1000);
    EXPECT_FALSE(v.SetValue(6, 1));   // a blob id
    EXPECT_FALSE(v.SetValue(17, 1));  // unknown
    EXPECT_EQ(v.GetValue(5000), 0);
}

TEST(Security, SessionsAndBarMinutes) {
    CSecurity* s = Make(1, "600000");
    // With no sessions set, the day opens at 0 and no time ends a session.
    EXPECT_EQ(s->GetDayOpenTime(), 0);
    EXPECT_FALSE(s->IsSessionEndTime(1500));
    TradingSessions t;
    t.count = 2;
    t.start[0] = 930, t.end[0] = 1130, t.start[1] = 1300, t.end[1] = 1500;
    s->SetSessions(t);
    EXPECT_EQ(s->GetDayOpenTime(), 930);
    EXPECT_TRUE(s->IsSessionEndTime(1130));
    // GetBarMinute takes HHMMSS and gives the HHMM that closes its minute bar: 9:30:00 and earlier
    // fall in the 9:31 bar, the lunch break in 11:30, and anything after the close in 15:00.
    for (auto [in, out] : {std::pair{93000u, 931},
                           {92000u, 931},
                           {120000u, 1130},
                           {145930u, 1500},
                           {160000u, 1500},
                           {103000u, 1031},
                           {112959u, 1130}})
        EXPECT_EQ(s->GetBarMinute(in), out) << in;
    // The two sessions make 240 minute indices, 0 to 239; 9:30 and 9:31 both map to 0, and a lunch
    // time maps to the last morning index, 119.
    for (auto [t2, index] :
         {std::pair{930, 0}, {931, 0}, {1130, 119}, {1200, 119}, {1301, 120}, {1500, 239}})
        EXPECT_EQ(s->TimeToMinuteIndex(int16_t(t2)), index) << t2;
    // Index to time and back returns the same index; an index past the day gives the close, 1500.
    for (uint16_t i : {0, 59, 119, 120, 239})
        EXPECT_EQ(s->TimeToMinuteIndex(int16_t(s->MinuteIndexToTime(i))), i) << i;
    EXPECT_EQ(s->MinuteIndexToTime(0), 931);
    EXPECT_EQ(s->MinuteIndexToTime(500), 1500);
}

TEST(Security, QuoteRatiosNeverDivideByZero) {
    CSecurity* s = Make(1, "600000");
    s->SetReplyQuote(0, 1100, 1000, 0);  // value 0 becomes 0
    // Each of these reads 0 while its divisor is 0.
    EXPECT_EQ(s->GetQuoteValue(-149), 0);
    EXPECT_EQ(s->GetQuoteValue(-144), 0);
    EXPECT_EQ(s->GetQuoteValue(-145), 0);  // volume divisor 0
    s->GetValues().SetValue(14, 100);
    s->GetValues().SetValue(1004, 5000);
    // No sessions: minute index 0, one minute traded: 5000 × 240 / 1 / 100 × 100.
    EXPECT_EQ(s->GetQuoteValue(-145), 1200000);

    s->SetReplyQuote(7, 1100, 1000, 1050);   // value 0 = 1050
    EXPECT_EQ(s->GetQuoteValue(-149), 952);  // (100 * 100000 / 1050 + 5) / 10
    EXPECT_EQ(s->GetQuoteValue(-103), 7);
    EXPECT_EQ(s->GetQuoteValue(-100), 1050);
    EXPECT_EQ(s->GetQuoteValue(-147), 0);
    s->SetReplyQuote(7, 1000, 1100, 1000);
    // A negative result subtracts the half instead of adding it, so rounding goes half away from
    // zero on both sides.
    EXPECT_EQ(s->GetQuoteValue(-149), -1000);  // (-100 * 100000 / 1000 - 5) / 10

    // Price limit: at the upper limit with nothing left to sell.
    s->GetValues().SetValue(1021, 1000);
    // The same state counts only as the upper limit, not the lower one.
    EXPECT_TRUE(s->IsAtPriceLimit(true));
    EXPECT_FALSE(s->IsAtPriceLimit(false));
}
