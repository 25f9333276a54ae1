// What a pane's title writes after the indicator's name: each line's name and value at the
// bar under the crosshair, or at the last bar without one, in the line's colour; and the
// value range of an oscillator pane, which must hold every line it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ChartTestSupport.h"
#include "formula/YBIndClass.h"
#include "formula_engine/IndicatorExp.h"
#include "platform/Services.h"

using namespace chart_test;
using chart::ChartOverlay;

namespace {

class PaneTitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureChartEnvironment();
        host.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 900, 600), nullptr, 0);
        ASSERT_TRUE(wnd.Create(&host));
        host.ShowWindow(SW_SHOW);
        wnd.Layer().FillBars(DayBars(300));
        wnd.OnDataChanged();
        wnd.MoveWindow(0, 0, 800, 500);
        platform::ProcessPendingEvents();
        wnd.Chart().Layout();
        wnd.Chart().RecalcPanes();
    }
    void TearDown() override {
        wnd.DestroyWindow();
        host.DestroyWindow();
    }
    // Binds the indicator to pane index (a new pane past the last) the way a typed name does.
    chart::ChartPicProp& Bind(int pane, const std::string& name) {
        ChartOverlay& c = wnd.Chart();
        while (static_cast<int>(c.m_aPanes.size()) <= pane) c.AddPane();
        c.m_nSelectedPane = pane;
        EXPECT_EQ(wnd.OnTypedText(2, name), 1) << name;
        return c.m_aPanes[static_cast<size_t>(pane)]->Prop();
    }
    static std::string Joined(const std::vector<chart::TitleValue>& pieces) {
        std::string s;
        for (const auto& p : pieces) s += p.text;
        return s;
    }
    static std::string Value(const CKlineLight& ind, size_t line, int32_t bar) {
        double v = 0;
        EXPECT_TRUE(ind.m_aExps.at(line).GetValue(bar, v));
        return CIndicatorExp::FormatValue(v);
    }
    CWnd host;
    TestChartWnd wnd;
};

TEST(LineText, NumbersAreWrittenForTitles) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{10.256, "10.26"}, {-3.5, "-3.50"}, {0, "0.00"},        {0.0123, "0.012"},
                 {-0.0004, "0.000"}, {123456.7, "123457"}, {99999.994, "99999.99"}};
    for (const Case& c : cases) EXPECT_EQ(CIndicatorExp::FormatValue(c.v), c.text) << c.v;
    CIndicatorExp line;
    CValueRecord rec;
    rec.m_nKind = CValueRecord::kNumber;
    rec.m_dValue = 7.125;
    line.Assign(rec, 5);
    std::string text;
    ASSERT_TRUE(line.GetText(3, text));  // a number line answers at every bar
    EXPECT_EQ(text, "7.13");
}

// Every line with a style writes "name=value" at the bar, in its colour; MA, VOL, MACD, KDJ,
// BOLL and a pane whose indicator is typed as a formula name alike.
TEST_F(PaneTitleTest, EveryLineWritesItsNameAndValue) {
    ChartOverlay& c = wnd.Chart();
    const int32_t last = wnd.Layer().GetEnd() - 1;
    const int32_t cursor = last - 20;
    struct Case {
        int pane;
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {{0, "MA", {"MA1", "MA2", "MA3", "MA4"}},
                 {1, "VOL", {}},
                 {2, "MACD", {"DIF", "DEA", "MACD"}},
                 {3, "KDJ", {"K", "D", "J"}},
                 {3, "BOLL", {"BOLL", "UB", "LB"}},
                 {3, "BIAS", {"BIAS1", "BIAS2", "BIAS3"}}};
    for (const Case& k : cases) {
        chart::ChartPicProp& p = k.pane == 0 ? c.m_aPanes[0]->Prop() : Bind(k.pane, k.name);
        ASSERT_TRUE(p.m_pIndicator) << k.name;
        const CKlineLight& ind = *p.m_pIndicator;
        for (int32_t bar : {last, cursor}) {
            const auto pieces = chart::TitleValues(ind, bar, 39);
            std::string want;
            size_t shown = 0;
            int colour = 39;
            for (size_t i = 0; i < ind.m_aExps.size(); ++i) {
                const CIndicatorExp& line = ind.m_aExps[i];
                if (line.m_nStyle <= 0) continue;
                if (!k.lines.empty()) { EXPECT_EQ(line.m_strName, k.lines[shown]) << k.name; }
                ASSERT_LT(shown, pieces.size()) << k.name << " " << line.m_strName << " at " << bar << " " << Joined(pieces);
                EXPECT_EQ(pieces[shown].color, line.GetColor(colour, 1)) << k.name << " " << i;
                want += (shown ? "," : "") + line.m_strName + "=" + Value(ind, i, bar);
                ++shown;
                ++colour;
            }
            ASSERT_GT(shown, 0u) << k.name;
            EXPECT_EQ(Joined(pieces), want) << k.name << " at " << bar;
        }
        // The crosshair's bar and the last bar show their own values.
        EXPECT_NE(Joined(chart::TitleValues(ind, last, 39)), Joined(chart::TitleValues(ind, cursor, 39)))
            << k.name;
    }
}

// Given decimals (the prices of a security quoted to the tenth of a fen), the title writes
// its values with them, rounded half away from zero as the engine rounds.
TEST_F(PaneTitleTest, ValuesTakeTheDecimalsGiven) {
    const CKlineLight& ind = *wnd.Chart().m_aPanes[0]->Prop().m_pIndicator;
    const int32_t last = wnd.Layer().GetEnd() - 1;
    const auto pieces = chart::TitleValues(ind, last, 39, 3);
    size_t shown = 0;
    for (size_t i = 0; i < ind.m_aExps.size(); ++i) {
        const CIndicatorExp& line = ind.m_aExps[i];
        if (line.m_nStyle <= 0) continue;
        double v = 0;
        ASSERT_TRUE(line.GetValue(last, v));
        char want[96];
        std::snprintf(want, sizeof want, "%s%s=%.3f", shown ? "," : "", line.m_strName.c_str(),
                      std::round(v * 1000) / 1000);
        ASSERT_LT(shown, pieces.size());
        EXPECT_EQ(pieces[shown].text, want);
        ++shown;
    }
    EXPECT_GT(shown, 0u);
}

// A bar before a line's first value writes nothing for that line.
TEST_F(PaneTitleTest, LinesWithoutAValueAtTheBarAreLeftOut) {
    const chart::ChartPicProp& p = Bind(2, "MACD");
    const auto early = chart::TitleValues(*p.m_pIndicator, 0, 39);
    for (const auto& piece : early) EXPECT_EQ(piece.text.find("nan"), std::string::npos);
    chart::ChartPicProp& ma = wnd.Chart().m_aPanes[0]->Prop();
    // MA4 (60 bars) has no value at bar 10; MA1 (5 bars) has.
    const std::string at10 = Joined(chart::TitleValues(*ma.m_pIndicator, 10, 39));
    EXPECT_NE(at10.find("MA1="), std::string::npos) << at10;
    EXPECT_EQ(at10.find("MA4="), std::string::npos) << at10;
}

// The title band shows the values: the pixels right of the parameters change with the bar.
TEST_F(PaneTitleTest, TheBandDrawsTheValues) {
    ChartOverlay& c = wnd.Chart();
    const chart::ChartPicProp& macd = c.m_aPanes[2]->Prop();
    Snapshot a(800, 500), b(800, 500);
    wnd.DrawClient(&a.dc);
    wnd.DrawClient(&b.dc);
    c.m_aPanes[2]->DrawTitle(&a.dc, -1, true);
    c.m_aPanes[2]->DrawTitle(&b.dc, wnd.Layer().GetEnd() - 20, true);
    const CRect band(macd.m_rcPane.left + 150, macd.m_rcPane.top + 1, macd.m_rcPane.right - 24,
                     macd.m_rcPane.top + macd.m_nTitleHeight);
    const COLORREF back = GetCommonVar()->Colors()[CommonColor::uniPic_BackGround] & 0xFFFFFF;
    EXPECT_GT(band.Width() * band.Height() - a.Count(band, back), 30);  // written, not empty
    int differ = 0;
    for (int y = band.top; y < band.bottom; ++y)
        for (int x = band.left; x < band.right; ++x) differ += a.At(x, y) != b.At(x, y);
    EXPECT_GT(differ, 10);
}

// The catalogue's KDJ with one more line, the close, as a trader adds it in the formula
// editor; the shipped formula again afterwards.
struct KdjWithTheClose {
    CKlineLight shipped;
    KdjWithTheClose() {
        CYBIndClass* catalogue = GetYBIndClass();
        shipped = catalogue->GetAt(catalogue->Find("KDJ"));
        CKlineLight edited = shipped;
        edited.m_strFormula += "\nCC:CLOSE;";
        EXPECT_GE(catalogue->Update(edited), 0);
    }
    ~KdjWithTheClose() { GetYBIndClass()->Update(shipped); }
};

// On a fund every pane writes its prices as its price pane does, to the tenth of a fen: BOLL
// on a pane of its own "BOLL=2.451", a formula of the close beside KDJ's lines "CC=2.416",
// MACD's differences of prices too; KDJ's own lines, which are no prices, and a stock's lines
// keep the titles' own rule ("DIF=0.344, DEA=-1.61"). A value read off the BOLL pane (a
// drawing's label) has the fund's decimals as well.
TEST_F(PaneTitleTest, AFundsPricesReadToItsDecimalsOnEveryPane) {
    KdjWithTheClose kdj;
    std::vector<CFloatDayItem> bars = DayBars(300);
    for (CFloatDayItem& b : bars) {  // (packed: its fields are scaled one by one, never through a pointer)
        b.m_fOpen *= 0.2417;
        b.m_fHigh *= 0.2417;
        b.m_fLow *= 0.2417;
        b.m_fClose *= 0.2417;
    }
    const struct {
        const char* code;
        int digits;
    } securities[] = {{"510050", 3}, {"600000", 2}};
    for (const auto& security : securities) {
        SCOPED_TRACE(security.code);
        ChartOverlay& c = wnd.Chart();
        wnd.SetSecurity(CIndSecuCode(1, security.code), nullptr);
        wnd.Layer().FillBars(bars);
        wnd.OnDataChanged();
        c.Layout();
        c.RecalcPanes();
        Bind(2, "MACD");
        Bind(3, "BOLL");
        Bind(4, "KDJ");
        c.Layout();
        c.RecalcPanes();
        const int32_t bar = wnd.Layer().GetEnd() - 7;
        struct Line {
            int pane;
            const char* name;
            bool price;
        } lines[] = {{0, "MA1", true},   {0, "MA4", true}, {2, "DIF", true}, {2, "DEA", true},
                     {3, "BOLL", true},  {3, "UB", true},  {3, "LB", true},  {4, "K", false},
                     {4, "D", false},    {4, "CC", true}};
        for (const Line& line : lines) {
            SCOPED_TRACE(line.name);
            chart::ChartPicProp& p = c.m_aPanes[size_t(line.pane)]->Prop();
            ASSERT_TRUE(p.m_pIndicator);
            const CIndicatorExp* exp = nullptr;
            for (const CIndicatorExp& e : p.m_pIndicator->m_aExps)
                if (e.m_strName == line.name) exp = &e;
            ASSERT_NE(exp, nullptr);
            double v = 0;
            ASSERT_TRUE(exp->GetValue(bar, v));
            const int rule = CIndicatorExp::TitleDecimals(v);
            const std::string want = std::string(line.name) + "=" +
                                     CIndicatorExp::FormatValue(v, line.price ? std::max(rule, security.digits) : rule);
            // What the pane's title writes, as it goes to the screen.
            std::vector<std::string> shown;
            platform::SetShownTextWatch([&](const std::string& t) { shown.push_back(t); });
            Snapshot snap(800, 500);
            c.m_aPanes[size_t(line.pane)]->DrawTitle(&snap.dc, bar, true);
            platform::SetShownTextWatch(nullptr);
            bool found = false;
            for (const std::string& t : shown) found |= t == want || t == "," + want;
            EXPECT_TRUE(found) << "want " << want << " among " << ::testing::PrintToString(shown);
        }
        EXPECT_GE(c.GetValueFormat(3, "BOLL").decimals, security.digits) << "a value read off the BOLL pane";
        EXPECT_EQ(c.GetValueFormat(0, "").decimals, security.digits) << "and off the price pane";
    }
}

// KDJ's J leaves 0..100 where the price turns hard: the pane's range holds every line, so
// none is clipped flat along the pane's edge.
TEST_F(PaneTitleTest, KdjRangeHoldsItsLines) {
    // A steady climb, a plunge and a bounce push J above 100 and below 0.
    std::vector<CFloatDayItem> bars = DayBars(200);
    double close = 10;
    for (size_t i = 0; i < bars.size(); ++i) {
        const double step = i < 80 ? 0.12 : i < 110 ? -0.35 : i < 140 ? 0.3 : 0.02 * ((i % 7) - 3);
        const double open = close;
        close = std::max(1.0, close + step);
        bars[i].m_fOpen = open;
        bars[i].m_fClose = close;
        bars[i].m_fHigh = std::max(open, close) + 0.03;
        bars[i].m_fLow = std::min(open, close) - 0.03;
    }
    wnd.Layer().FillBars(bars);
    ChartOverlay& c = wnd.Chart();
    c.SetVisibleCount(150);
    c.Layout();
    chart::ChartPicProp& p = Bind(2, "KDJ");
    c.RecalcPanes();
    ASSERT_EQ(p.m_pIndicator->m_aExps.size(), 3u);
    double hi = -1e9, lo = 1e9;
    int first = 1;
    for (const CIndicatorExp& line : p.m_pIndicator->m_aExps) line.GetMaxMin(c.GetStartIndex(), c.GetEndIndex(), hi, lo, first);
    ASSERT_GT(hi, 100.0);  // the fixture does what it is for
    ASSERT_LT(lo, 0.0);
    EXPECT_LE(p.m_fMin, lo);
    EXPECT_GE(p.m_fMax, hi);
    EXPECT_LE(p.m_fIndMin, lo);
    EXPECT_GE(p.m_fIndMax, hi);
    // Every visible value maps inside the plot, not onto its edge.
    const CRect& plot = p.m_rcPlot;
    const CIndicatorExp& j = p.m_pIndicator->m_aExps[2];
    for (int32_t i = c.GetStartIndex(); i < c.GetEndIndex(); ++i) {
        double v = 0;
        if (!j.GetValue(i, v)) continue;
        const int y = p.IndicatorToY(v, false);
        EXPECT_GE(y, plot.top) << i << " " << v;
        EXPECT_LE(y, plot.bottom) << i << " " << v;
    }
    // Over a quiet stretch the declared 20..80 still shows at least that much.
    c.SetStartIndex(160);
    c.SetEndIndex(200);
    p.CalcRange();
    EXPECT_LE(p.m_fIndMin, 20.0);
    EXPECT_GE(p.m_fIndMax, 80.0);
}

}  // namespace
