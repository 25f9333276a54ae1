// The chart's display switches in a layout: a file written before the switches became one
// struct of bools loads into the same switches and saves the same attributes again.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <string>
#include <vector>

#include "ChartTestSupport.h"
#include "common/TestPlatform.h"

using namespace chart_test;

namespace {

struct Attribute {
    std::string name, value;
    bool operator==(const Attribute&) const = default;
};

// The attributes of an element and all below it, in document order, with their paths.
void Collect(const tinyxml2::XMLElement* e, const std::string& path, std::vector<Attribute>& out) {
    const std::string here = path + "/" + e->Name();
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
        out.push_back({here + "@" + a->Name(), a->Value()});
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
        Collect(c, here, out);
}

std::ostream& operator<<(std::ostream& os, const Attribute& a) {
    return os << a.name << '=' << a.value;
}

TEST(ChartFlags, ALayoutWrittenBeforeLoadsAndSavesTheSameAttributes) {
    EnsureChartEnvironment();
    HostWnd host;
    host.Create(900, 600);
    tinyxml2::XMLDocument old;
    const std::string path =
        std::string(TARROW_SOURCE_DIR) + "/tests/chart/data/saved-chart-settings.xlay";
    ASSERT_EQ(old.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
    // Three charts: the switches as a window starts, the value axis on the right with the
    // highest and lowest labels, and then without time and value axes or averages.
    struct Want {
        bool axeShowY, axeShowRight, axeShowPer, axeShowX, axeRight, showMaxMin, drawMA;
    } const wants[] = {
        {true, false, false, true, false, false, true},
        {true, true, false, true, true, true, true},
        {false, true, false, false, true, true, false},
    };
    int k = 0;
    const tinyxml2::XMLElement* split = old.RootElement()->FirstChildElement("Split");
    ASSERT_NE(split, nullptr);
    for (const tinyxml2::XMLElement* element = split->FirstChildElement("Element"); element;
         element = element->NextSiblingElement("Element"), ++k) {
        SCOPED_TRACE("chart " + std::to_string(k));
        ASSERT_LT(k, 3);
        TestChartWnd wnd;
        ASSERT_TRUE(wnd.Create(&host));
        wnd.LoadFromXml(element);
        const chart::ChartFlags& f = wnd.Chart().m_flags;
        const Want& want = wants[k];
        EXPECT_EQ(f.axeShowY, want.axeShowY);
        EXPECT_EQ(f.axeShowRight, want.axeShowRight);
        EXPECT_EQ(f.axeShowPer, want.axeShowPer);
        EXPECT_EQ(f.axeShowX, want.axeShowX);
        EXPECT_EQ(f.axeRight, want.axeRight);
        EXPECT_EQ(f.showMaxMin, want.showMaxMin);
        EXPECT_EQ(f.drawMA, want.drawMA);

        tinyxml2::XMLDocument again;
        tinyxml2::XMLElement* saved = again.NewElement("Element");
        again.InsertEndChild(saved);
        wnd.SaveToXml(saved);
        std::vector<Attribute> before, after;
        Collect(element->FirstChildElement("ChartOverlay"), "", before);
        ASSERT_NE(saved->FirstChildElement("ChartOverlay"), nullptr);
        Collect(saved->FirstChildElement("ChartOverlay"), "", after);
        EXPECT_EQ(after, before);
        wnd.DestroyWindow();
    }
    EXPECT_EQ(k, 3);
    host.DestroyWindow();
}

}  // namespace
