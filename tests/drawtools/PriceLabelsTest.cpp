// The prices a trader reads off his own drawings and off the price-gap boxes, on a real chart
// window: each is written to the decimals of the chart's security, as the price axis writes
// them: three for a fund and a Shanghai B share (quoted to the tenth of a fen, or of a US
// cent), two for a stock and a Shenzhen B share. Ratios, percentages and bar counts keep their
// own formats. A label follows the security's decimals when a code table changes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "../chart/ChartTestSupport.h"
#include "chart/GapBoxes.h"
#include "common/ScratchDir.h"
#include "drawtools/KlineDrawTools.h"
#include "drawtools/TextTools.h"
#include "drawtools/ToolCatalogue.h"
#include "drawtools/ToolSettings.h"
#include "drawtools/TriangleLines.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "platform/Services.h"

using namespace chart_test;

namespace {

// The security's record in the data centre, prices stored in thousandths; its price-decimals
// flag is its kind's.
CSecurity* Listed(const CIndSecuCode& code) {
    if (CSecurity* held = GetDataCenter()->FindSecurity(code)) return held;
    auto s = std::make_unique<CSecurity>();
    s->SetCode(code);
    s->GetValues().SetValue(kQuotePriceDivisor, 1000);
    CSecurity* raw = s.get();
    GetDataCenter()->AddSecurity(s);
    return raw;
}

// 120 days of a fund near 2.5 on the thousandth, rising by 0.001 a day, with one gap up
// between bars 99 (high 2.512) and 100 (low 2.539) that no later bar fills.
std::vector<CFloatDayItem> FundBars() {
    std::vector<CFloatDayItem> bars = DayBars(120);
    for (size_t i = 0; i < bars.size(); ++i) {
        const double close = 2.4 + 0.001 * double(i) + (i >= 100 ? 0.047 : 0);
        bars[i].m_fClose = close;
        bars[i].m_fOpen = close - 0.002;
        bars[i].m_fHigh = close + 0.013;
        bars[i].m_fLow = close - 0.008;
        bars[i].m_fVolume = 1000 + 10 * double(i % 7);
        bars[i].m_fAmount = bars[i].m_fVolume * close;
    }
    return bars;
}

// A chart window of one security over FundBars, its last 80 bars shown.
struct PricedChart {
    PricedChart(const CIndSecuCode& code, const std::string& toolDir) {
        Listed(code);
        host.Create(900, 600);
        EXPECT_TRUE(wnd.Create(&host));
        host.ShowWindow(SW_SHOW);
        Join().Tools().SetToolDirectory(toolDir);
        wnd.SetSecurity(code, nullptr);
        wnd.Layer().FillBars(FundBars());
        wnd.OnDataChanged();
        wnd.MoveWindow(0, 0, 800, 500);
        platform::ProcessPendingEvents();
        wnd.Chart().SetVisibleCount(80);
        wnd.Chart().SetStartIndex(40);
        wnd.Chart().ClampRange();
        wnd.Chart().Layout();
        wnd.Chart().RecalcPanes();
    }
    ~PricedChart() {
        wnd.DestroyWindow();
        host.DestroyWindow();
    }
    KlineDrawToolOverlay& Join() {
        return *std::dynamic_pointer_cast<KlineDrawToolOverlay>(wnd.GetDrawToolOverlay());
    }
    int64_t Key(int32_t bar) { return int64_t(wnd.Chart().GetBars()->GetTime(bar)); }
    // A tool of the price pane from bar a at value va to bar b at value vb (a multi-point
    // tool: its two legs through bar c at value vc).
    std::shared_ptr<CRecRgnLines> Tool(const std::string& type, int32_t a, double va, int32_t b,
                                       double vb, int32_t c, double vc) {
        auto t = MakeDrawTool(type);
        EXPECT_TRUE(t) << type;
        if (!t) return t;
        t->m_pOwner = &Join().DrawChart();
        t->m_nPaneIndex = 0;
        t->m_lLeft = Key(a), t->m_fTop = va;
        t->m_lRight = Key(b), t->m_fBottom = vb;
        if (auto* multi = dynamic_cast<CTriangleLines*>(t.get())) {
            multi->m_items.resize(2);
            multi->m_items[0] = CLineItem{0, 0, 0, 0, 0, 1, Key(a), Key(b), va, vb};
            multi->m_items[1] = CLineItem{1, 0, 0, 0, 0, 1, Key(b), Key(c), vb, vc};
            multi->m_items[0].begun = multi->m_items[1].begun = 1;
        }
        return t;
    }
    void Repaint() {
        wnd.Invalidate(FALSE);
        wnd.UpdateWindow();
    }

    HostWnd host;
    TestChartWnd wnd;
};

std::vector<std::string> Texts(const CRecRgnLines& tool) {
    std::vector<std::string> out;
    for (const FigureItem& it : tool.Figure().items)
        if (it.kind == FigureItem::Text) out.push_back(it.text.str());
    return out;
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// What a tool's labels may read: (P) is a price, the rest keep their own formats whatever the
// security. Every label must read as one of these.
const char* const kLabelForms[] = {
    R"(^(-?\d+\.\d+)$)",                               // a price or a difference of two
    R"(^\d+\.\d%\((-?\d+\.\d+)\)$)",                   // "61.8%(P)": a level in per cent
    R"(^\d+\.\d\d%\((-?\d+\.\d+)\)$)",                 // "38.20%(P)": a free ratio
    R"(^\d\.\d{3}\((-?\d+\.\d+)\)$)",                  // "0.618(P)": a ratio itself
    R"(^[12]00% (-?\d+\.\d+)$)",                       // a measured target
    R"(^K数:\d+ 涨:-?\d+\.\d\d% 振:\d+\.\d\d% 权均:(-?\d+\.\d+) 均:(-?\d+\.\d+)$)",
    R"(^-?\d+\.\d\d%$)",                               // a percentage
    R"(^-?\d+$)", R"(^\d+\(T\)$)",                     // bars
};

// The prices in a tool's labels, each label matched against the forms above (false when one
// reads as none of them).
bool PricesIn(const std::vector<std::string>& texts, std::vector<std::string>& prices) {
    static const std::vector<std::regex> forms = [] {
        std::vector<std::regex> v;
        for (const char* f : kLabelForms) v.emplace_back(f);
        return v;
    }();
    for (const std::string& text : texts) {
        bool read = false;
        for (const std::regex& form : forms) {
            std::smatch m;
            if (!std::regex_match(text, m, form)) continue;
            for (size_t k = 1; k < m.size(); ++k) prices.push_back(m[k].str());
            read = true;
            break;
        }
        if (!read) return false;
    }
    return true;
}

int DecimalsOf(const std::string& number) {
    const size_t point = number.find('.');
    return point == std::string::npos ? 0 : int(number.size() - point - 1);
}

class PriceLabels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureChartEnvironment();
        InstallKlineDrawTools();
    }
    static void TearDownTestSuite() { chart::SetDrawToolOverlayFactory(nullptr); }
    void SetUp() override { GetToolSettings() = ToolSettings{}; }
    ScratchDir dir;
};

}  // namespace

// Every tool that writes a price, and the gap label, on a fund, a stock and a B share of each
// exchange: every price to the security's decimals (anchor prices checked to the digit), and
// the ratios, percentages and counts beside them as they always were.
TEST_F(PriceLabels, ToolsAndGapsWriteTheSecuritysDecimals) {
    const struct {
        int market;
        const char* code;
        int decimals;
    } securities[] = {
        {1, "510050", 3},  // a fund
        {1, "600000", 2},  // a stock
        {1, "900901", 3},  // a Shanghai B share, in thousandths of a US dollar
        {2, "200002", 2},  // a Shenzhen B share, in Hong Kong cents
    };
    // The tools whose labels carry prices (the price tag is a symbol tool's variant).
    const char* const types[] = {"ShuiPingTool", "PriceTag",    "GoldLineTool", "BDLineTool",
                                 "BFBLineTool",  "ZYBLTool",    "HJFGX_ATool",  "HJFGX_BTool",
                                 "JNXTool",      "FDCTool",     "LDMBTool",     "SKJXTool",
                                 "XTXTool",      "BoLangTool"};
    const double va = 2.4613, vb = 2.5462, vc = 2.4870;
    for (const auto& s : securities) {
        SCOPED_TRACE(s.code);
        const int d = s.decimals;
        PricedChart c(CIndSecuCode(s.market, s.code), dir.File("Data/Tools"));
        // (the gap's newer bar, 100, among those shown, and every anchor on a bar)
        const int32_t start = c.wnd.Chart().GetStartIndex();
        ASSERT_LE(start, 97);
        ASSERT_LT(start + 60, 120);
        const int32_t a = start + 10, b = start + 40, e = start + 60;
        for (const char* type : types) {
            SCOPED_TRACE(type);
            const bool tag = std::string(type) == "PriceTag";
            auto tool = c.Tool(tag ? "RiseTool" : type, a, va, b, vb, e, vc);
            ASSERT_TRUE(tool);
            if (tag) dynamic_cast<CBMPPaster&>(*tool).m_nVariant = CBMPPaster::kPriceTag;
            tool->BuildFigure();
            const std::vector<std::string> texts = Texts(*tool);
            std::vector<std::string> prices;
            ASSERT_TRUE(PricesIn(texts, prices)) << ::testing::PrintToString(texts);
            ASSERT_FALSE(prices.empty()) << ::testing::PrintToString(texts);
            for (const std::string& p : prices) EXPECT_EQ(DecimalsOf(p), d) << p;
            // the prices the anchors give, to the digit
            const std::string type_(type);
            if (type_ == "ShuiPingTool" || tag) {
                EXPECT_EQ(texts, std::vector<std::string>{Fixed(vb, d)});
            } else if (type_ == "GoldLineTool") {
                EXPECT_TRUE(Has(texts, "61.8%(" + Fixed(va + (vb - va) * 0.618, d) + ")"));
            } else if (type_ == "HJFGX_ATool") {
                EXPECT_TRUE(Has(texts, "0.618(" + Fixed(vb + (vb - va) * (0.618 - 1), d) + ")"));
            } else if (type_ == "ZYBLTool") {
                EXPECT_TRUE(Has(texts, Fixed(va, d)));
            } else if (type_ == "FDCTool" || type_ == "SKJXTool") {
                EXPECT_TRUE(Has(texts, Fixed(vb - va, d)));
            }
            if (type_ == "XTXTool") {
                double sum = 0;
                for (int32_t i = a; i <= b; ++i) sum += c.wnd.Layer().GetClose(i);
                const std::string average = " 均:" + Fixed(sum / (b - a + 1), d);
                ASSERT_EQ(texts.size(), 1u);
                EXPECT_EQ(texts[0].substr(texts[0].size() - average.size()), average);
            }
        }
        // The gap between bar 99's high and bar 100's low, as the price pane lays it out.
        const chart::ChartPic& pane = *c.wnd.Chart().m_aPanes[0];
        const auto gaps = chart::LayoutGapBoxes(*c.wnd.Chart().GetBars(), pane.Mapping(false),
                                                [](const std::string&) { return CSize(60, 12); });
        ASSERT_EQ(gaps.size(), 1u);
        EXPECT_EQ(gaps[0].text, Fixed(2.512, d) + " - " + Fixed(2.539, d));
    }
}

// A code table that says a security's prices carry another number of decimals changes the
// labels of the drawings already on its chart at the next paint: a figure kept from before
// is not shown again.
TEST_F(PriceLabels, KeptFiguresFollowTheDecimalsTheCodeTableDeclares) {
    const CIndSecuCode code(1, "600016");
    CSecurity* security = Listed(code);
    security->SetThreeDecimals(false);
    PricedChart c(code, dir.File("Data/Tools"));
    const int32_t start = c.wnd.Chart().GetStartIndex();
    auto line = c.Tool("ShuiPingTool", start + 10, 2.4613, start + 40, 2.5462, 0, 0);
    auto gold = c.Tool("GoldLineTool", start + 10, 2.4613, start + 40, 2.5462, 0, 0);
    ASSERT_TRUE(line && gold);
    c.Join().Tools().AddTool(line);
    c.Join().Tools().AddTool(gold);
    const struct {
        bool three;
        const char* line;
        const char* level;
        bool built;  // the figures made anew
    } steps[] = {
        {false, "2.55", "61.8%(2.51)", true},
        {true, "2.546", "61.8%(2.514)", true},   // the table declares three decimals
        {true, "2.546", "61.8%(2.514)", false},  // painted again as it is: kept
        {false, "2.55", "61.8%(2.51)", true},    // and two again
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        const int builds = line->FigureBuilds();
        security->SetThreeDecimals(step.three);
        c.Repaint();
        EXPECT_EQ(line->FigureBuilds() > builds, step.built);
        EXPECT_EQ(Texts(*line), std::vector<std::string>{step.line});
        EXPECT_TRUE(Has(Texts(*gold), step.level)) << ::testing::PrintToString(Texts(*gold));
    }
    security->SetThreeDecimals(false);
}
