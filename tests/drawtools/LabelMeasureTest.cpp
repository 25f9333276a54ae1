// Labels are measured in one DC shared by every tool. A text tool measures in a font object
// of its own; once the tool is gone, measuring the next label must not touch that object
// (under AddressSanitizer a read of it fails the run), and sizes follow the font's
// description, whatever object carries it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "FakeChart.h"
#include "drawtools/RatioLines.h"
#include "drawtools/TextTools.h"
#include "platform/Gdi.h"
#include "ui/CommonVar.h"

namespace {

// The text tool's box for its text in a font of height 40, placed at (100, 200).
CRect TextBox(FakeChart& chart) {
    auto t = std::make_unique<CTextAssistor>();
    t->SetFont(40, "", FW_BOLD, false);
    t->m_strText = "测试 label";
    PlaceTwoPoints(*t, chart, 60, 260, 100, 200);
    return t->m_rcText;
}

// A golden-section tool's figure, labels measured in the chart font.
int GoldLabels(FakeChart& chart) {
    CGoldLineTool g;
    PlaceTwoPoints(g, chart, 50, 80, 300, 240);
    return g.Figure().Count(FigureItem::Text);
}

}  // namespace

TEST(LabelMeasure, AGoneTextToolsFontIsNotTouchedAndSizesFollowTheDescription) {
    // In a process of its own: the shared DC is then fresh, and the text tool's font is the
    // first it is given.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FakeChart chart;
            GetCommonVar()->Init();
            const CRect first = TextBox(chart);  // measured in a font object freed on return
            const int labels = GoldLabels(chart);
            const CRect again = TextBox(chart);  // another object, the same description
            std::exit(first == again && first.Width() > 40 && labels > 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
