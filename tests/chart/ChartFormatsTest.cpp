// The chart's text and number formats: field kinds and names, the price with its arrow, the
// no-value dash, the quote-field drawer and the panels' figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ChartCanvas.h"
#include "ChartTestSupport.h"
#include "chart/ChartFormats.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "ui/CommonVar.h"

namespace {

using chart::FieldKind;

TEST(ChartFormats, FieldKindsByTheirIds) {
    const struct {
        int16_t id;
        FieldKind kind;
    } cases[] = {
        {12, FieldKind::kText},           {-3, FieldKind::kText},           {1006, FieldKind::kPrice},
        {-123, FieldKind::kPrice},        {-100, FieldKind::kPrice},        {-111, FieldKind::kPrice},
        {1004, FieldKind::kVolume},       {-143, FieldKind::kVolume},       {-124, FieldKind::kVolume},
        {1003, FieldKind::kAmount},       {-147, FieldKind::kSignedChange}, {-146, FieldKind::kSignedChange},
        {-149, FieldKind::kPercentChange}, {-144, FieldKind::kPercentChange}, {-145, FieldKind::kHundredths},
        {1012, FieldKind::kFallInteger},  {-148, FieldKind::kRiseInteger},  {-2, FieldKind::kCodeText},
        {1005, FieldKind::kDate},         {1008, FieldKind::kInteger},      {1015, FieldKind::kInteger},
        {1018, FieldKind::kInteger},
        // Outside the table.
        {-99, FieldKind::kNone},          {-150, FieldKind::kNone},         {-1, FieldKind::kNone},
        {0, FieldKind::kNone},            {1000, FieldKind::kNone},         {1016, FieldKind::kNone},
        {2000, FieldKind::kNone},
    };
    for (const auto& c : cases) EXPECT_EQ(chart::GetFieldKind(c.id), c.kind) << c.id;
}

TEST(ChartFormats, FieldNamesComeFromBothSectionsOfTheQuoteBlock) {
    EXPECT_EQ(chart::GetFieldName(14), "每手股数");  // section 1, directly
    EXPECT_EQ(chart::GetFieldName(1004), "总手");    // section 2 at id - 1000
    EXPECT_EQ(chart::GetFieldName(1012), "内盘");
    EXPECT_EQ(chart::GetFieldName(1020), "昨收");
    EXPECT_EQ(chart::GetFieldName(-100), "");
    EXPECT_EQ(chart::GetFieldName(999), "");
    EXPECT_EQ(chart::GetFieldName(1999), "");
    EXPECT_STREQ(chart::kAmplitudeText, "振幅");
}

// Rows of the canvas holding lit pixels inside the columns [left, right).
std::vector<int> LitRows(const Canvas& c, int left, int right) {
    std::vector<int> rows;
    for (int y = 0; y < 100; ++y)
        if (c.Count(CRect(left, y, right, y + 1)) > 0) rows.push_back(y);
    return rows;
}
// Lit pixels in row y between the columns.
int Width(const Canvas& c, int y, int left, int right) { return c.Count(CRect(left, y, right, y + 1)); }

// The arrow of a signed price: a filled triangle beside the text, its apex up above 0 and
// down below; none at 0. Left-aligned it sits one digit in, right-aligned just left of the
// text.
TEST(ChartFormats, PriceArrowPointsTheWayOfTheSign) {
    chart_test::EnsureChartEnvironment();
    struct Case {
        const char* what;
        int64_t value;
        UINT align;
        int arrow;  // 1 up, -1 down, 0 none
    } cases[] = {
        {"rise, left", 1230, DT_LEFT, 1},   {"fall, left", -1230, DT_LEFT, -1},
        {"rise, right", 1230, DT_RIGHT, 1}, {"fall, right", -1230, DT_RIGHT, -1},
        {"unchanged", 0, DT_LEFT, 0},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        const CRect rc(10, 20, 190, 60);
        const int width = chart::DrawPriceValue(canvas.dc, c.value, RGB(255, 0, 0), {3, 2}, true, c.align, rc,
                                                nullptr, nullptr);
        const int digit = canvas.dc.GetTextExtent("0").cx;
        const int text = canvas.dc.GetTextExtent(chart::FormatPriceText(c.value, {3, 2})).cx;
        EXPECT_EQ(width, text + (c.arrow ? 2 * digit : 0)) << c.what;
        // The arrow's room.
        const int left = c.align == DT_LEFT ? rc.left + digit : rc.right - text - digit * 3 / 2;
        const int right = c.align == DT_LEFT ? rc.left + digit * 5 / 2 : rc.right - text;
        const std::vector<int> rows = LitRows(canvas, left, right);
        if (c.arrow == 0) {
            EXPECT_TRUE(rows.empty()) << c.what;
            continue;
        }
        ASSERT_GE(rows.size(), 3u) << c.what;
        const int top = rows.front(), bottom = rows.back();
        const int mid = (rc.top + rc.bottom) / 2;
        EXPECT_LE(top, mid) << c.what;
        EXPECT_GE(bottom, mid) << c.what;
        // Narrow at the apex, wide at the base.
        if (c.arrow > 0)
            EXPECT_LT(Width(canvas, top, left, right), Width(canvas, bottom, left, right)) << c.what;
        else
            EXPECT_GT(Width(canvas, top, left, right), Width(canvas, bottom, left, right)) << c.what;
        // The text is not in the arrow's room, and nothing is left of the room.
        EXPECT_EQ(canvas.Count(CRect(0, 0, left - 1, 100)), 0) << c.what;
    }
    // Without the arrow a negative price is written with its sign.
    Canvas canvas;
    const int width = chart::DrawPriceValue(canvas.dc, -1230, RGB(255, 0, 0), {3, 2}, false, DT_RIGHT,
                                            CRect(0, 0, 200, 40), nullptr, nullptr);
    EXPECT_EQ(width, canvas.dc.GetTextExtent("-1.23").cx);
}

TEST(ChartFormats, NoValueIsADashAlignedOnOneLine) {
    chart_test::EnsureChartEnvironment();
    Canvas canvas;
    const CRect rc(100, 10, 200, 40);
    chart::DrawNoValue(canvas.dc, rc, RGB(255, 255, 255), nullptr, DT_RIGHT);
    const int width = canvas.dc.GetTextExtent(" — ").cx;
    EXPECT_GT(canvas.Count(CRect(rc.right - width, rc.top, rc.right, rc.bottom)), 0);
    EXPECT_EQ(canvas.Count(CRect(0, 0, rc.right - width, 100)), 0);
    EXPECT_EQ(canvas.Count(CRect(0, 0, 200, rc.top)), 0);
}

// A security of the data centre with quote values for the drawer.
CSecurity* QuotedSecurity() {
    static CSecurity* held = [] {
        auto s = std::make_unique<CSecurity>();
        s->SetCode(CIndSecuCode(1, "688981"));
        s->SetName("测试证券");
        CSecurity* raw = s.get();
        GetDataCenter()->AddSecurity(s);
        return raw;
    }();
    return held;
}

TEST(ChartFormats, TheFieldDrawerDrawsByKindAndNothingOutsideTheTable) {
    chart_test::EnsureChartEnvironment();
    CSecurity* security = QuotedSecurity();
    ASSERT_NE(GetDataCenter()->FindSecurity(CIndSecuCode(1, "688981")), nullptr);
    auto lit = [](int16_t field, int64_t value, const CIndSecuCode& code, int16_t unitStyle = 0) {
        Canvas canvas;
        chart::DrawUtils d;
        d.m_code = code;
        d.m_nFieldId = field;
        d.m_nValue = value;
        d.m_nUnitStyle = unitStyle;
        d.SetRect(0, 0, 200, 100);
        d.Draw(&canvas.dc, false);
        return canvas.Count(CRect(0, 0, 200, 100));
    };
    const CIndSecuCode code(1, "688981");
    EXPECT_GT(lit(1006, 12340, code), 0);   // a price given as the value
    EXPECT_GT(lit(-147, -120, code), 0);    // a change with its arrow
    EXPECT_GT(lit(-144, 250, code), 0);     // a percentage
    EXPECT_GT(lit(1004, 1234567, code), 0); // a volume in 万 hands
    EXPECT_GT(lit(-2, 0, code), 0);         // the code
    EXPECT_GT(lit(-3, 0, code), 0);         // the name
    EXPECT_GT(lit(1005, 20240102, code), 0);
    EXPECT_GT(lit(1006, 0, code), 0);       // no value: the dash
    EXPECT_EQ(lit(-99, 12340, code), 0) << "a field outside the table draws nothing";
    EXPECT_EQ(lit(2000, 12340, code), 0) << "a field outside the table draws nothing";
    EXPECT_EQ(lit(1006, 12340, CIndSecuCode(1, "000000x")), 0) << "an unknown security draws nothing";
    // 1016 writes its name only while the field holds something, coloured by the sign.
    EXPECT_EQ(lit(1016, 0, code), 0);
    {
        std::lock_guard lock(security->GetLock());
        security->GetValues().SetValue(1016, -5);
    }
    Canvas canvas;
    chart::DrawUtils d;
    d.m_code = code;
    d.m_nFieldId = 1016;
    d.SetRect(0, 0, 200, 100);
    d.Draw(&canvas.dc, false);
    // Text is smoothed: its strongest pixel carries the colour.
    const COLORREF fall = GetCommonVar()->Colors()[CommonColor::uniFall] & 0xFFFFFF;
    COLORREF strongest = 0;
    int best = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const COLORREF p = canvas.At(x, y);
            const int sum = GetRValue(p) + GetGValue(p) + GetBValue(p);
            if (sum > best) best = sum, strongest = p;
        }
    // ...at some strength: the same channels lit as the fall colour's.
    const COLORREF rise = GetCommonVar()->Colors()[CommonColor::uniRise] & 0xFFFFFF;
    ASSERT_NE(fall, rise);
    EXPECT_EQ(GetRValue(strongest) > 20, GetRValue(fall) > 20) << std::hex << strongest;
    EXPECT_EQ(GetGValue(strongest) > 20, GetGValue(fall) > 20) << std::hex << strongest;
    EXPECT_EQ(GetBValue(strongest) > 20, GetBValue(fall) > 20) << std::hex << strongest;
    {
        std::lock_guard lock(security->GetLock());
        security->GetValues().SetValue(1016, 0);
    }
    // The plain-integer volume writes the hands as digits: 1234567 shares are 12345 hands.
    Canvas plain;
    chart::DrawUtils v;
    v.m_code = code;
    v.m_nFieldId = 1004;
    v.m_nValue = 1234567;
    v.m_nUnitStyle = 1;
    v.m_bChartFont = 1;
    v.SetRect(0, 0, 200, 100);
    v.Draw(&plain.dc, false);
    plain.dc.SelectObject(GetCommonVar()->GetFontSet(CommonVar::kSetChart).number);
    const int width = plain.dc.GetTextExtent("12345").cx;
    EXPECT_GT(plain.Count(CRect(200 - width, 0, 200, 100)), 0);
    EXPECT_EQ(plain.Count(CRect(0, 0, 200 - width - 1, 100)), 0);
}

TEST(ChartFormats, PanelFiguresReadAsTheyAreDrawn) {
    const chart::PriceDigits d{3, 2};
    EXPECT_EQ(chart::FigureValue::Price(10.2, d).Shown(), "10.20");
    EXPECT_EQ(chart::FigureValue::Price(-0.5, d).Shown(), "-0.50");
    EXPECT_EQ(chart::FigureValue::Change(-0.2, d).Shown(), "0.20");  // the sign is the arrow
    EXPECT_EQ(chart::FigureValue::Percent(0.02).Shown(), "+2.00%");
    EXPECT_EQ(chart::FigureValue::Percent(-1.5).Shown(), "-150.0%");
    EXPECT_EQ(chart::FigureValue::Percent(0).Shown(), "0.00%");
    EXPECT_EQ(chart::FigureValue::Quantity(123456).Shown(), "12.35万");
    EXPECT_EQ(chart::FigureValue::Quantity(0).Shown(), " — ");
    EXPECT_EQ(chart::FigureValue::Quantity(std::nan("")).Shown(), "-");
}

TEST(ChartFormats, AShownPriceIsTheNumberThePanelWrites) {
    // What a reader of the value panel reckons with: the price rounded as the panel rounds
    // it, through the stored decimals (6.6547 reads 6.66), never straight to the shown ones.
    const chart::PriceDigits digits[] = {{3, 2}, {3, 3}, {2, 2}, {3, 0}, {4, 2}};
    const double prices[] = {6.6543, 6.6547, 6.6549, 10.005, 8.82, 0.0049, 0.005, 123.4567, 99.995, -0.5, -6.6549, 0};
    for (const chart::PriceDigits& d : digits)
        for (double p : prices) {
            const double shown = ShownPrice(p, d);
            char written[64];
            std::snprintf(written, sizeof written, "%.*f", d.shown, std::fabs(shown));
            EXPECT_EQ((shown < 0 ? "-" : "") + std::string(written), chart::FigureValue::Price(p, d).Shown())
                << p << " with " << d.stored << " stored, " << d.shown << " shown";
        }
    EXPECT_DOUBLE_EQ(ShownPrice(6.6543, {3, 2}), 6.65);
    EXPECT_DOUBLE_EQ(ShownPrice(6.6547, {3, 2}), 6.66);
    EXPECT_TRUE(std::isnan(ShownPrice(std::nan(""), {3, 2})));
}

}  // namespace
