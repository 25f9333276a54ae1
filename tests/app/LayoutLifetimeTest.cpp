// Workspaces opened and closed again and again: every layout the program ships is built in
// a host window, laid out, attached and detached, and destroyed, many times over; what the
// program keeps about windows must not grow with the count.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "chart/KlineChartWnd.h"
#include "common/LayoutTestHost.h"
#include "common/WindowTree.h"
#include "drawtools/KlineDrawTools.h"
#include "formula/YBIndClass.h"
#include "foundation/AtomicFile.h"
#include "foundation/XmlFile.h"
#include "platform/App.h"
#include "training_ui/MultiTrainingKlineWnd.h"
#include "training_ui/TrainingAssistWnd.h"
#include "training_ui/TrainingKlineWnd.h"
#include "training_ui/TrainingReportWnd.h"
#include "ui/grid/ReportWnd.h"

namespace {

std::string ShippedLayout(const char* name) {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(std::string(TARROW_RESOURCES) + "/layout/" + name, text)) << name;
    return text;
}

using window_tree::CollectWindows;
using window_tree::CountTopLevelWindows;

// One workspace's life: built, laid out, shown, hidden, destroyed; the handles of every
// window it had are added to `made`.
void BuildAndDestroy(const std::string& text, std::vector<HWND>& made) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(ParseXmlText(doc, text), XmlLoadResult::Ok);
    CLayoutTestHost host(1000, 600);
    host.Root().ReadViewProp(doc.RootElement()->FirstChildElement("ViewProp"));
    host.Root().Load(doc.RootElement());
    host.RecalcLayout();
    host.Root().AttachAll();
    platform::ProcessPendingEvents();
    host.Root().DetachAll();
    CollectWindows(&host, made);
}

class LayoutLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureElementEnvironment();
        m_before = SnapshotElementTypes();
        GetYBIndClass()->Read(std::string(TARROW_RESOURCES) + "/Sys.xml");
        CYBIndClass::SetUp();
        RegisterGridElementTypes();
        RegisterTrainingElementTypes();
        RegisterChartElementTypes();
        InstallKlineDrawTools();
        RegisterTrainingPanelTypes();
        RegisterTrainingChartTypes();
        RegisterSelStockBoardTypes();
    }
    void TearDown() override {
        chart::SetDrawToolOverlayFactory(nullptr);
        RestoreElementTypes(std::move(m_before));
    }
    ElementTypeRegistry m_before;
};

// Each shipped layout built and destroyed many times: no window of any of them stays in the
// window registry or among the top-level windows, and the window factory keeps its types.
TEST_F(LayoutLifetime, BuildingAndDestroyingLayoutsKeepsNothingOfTheirWindows) {
    std::vector<std::string> texts;
    for (const char* name : {"training.xlay", "trend.xlay", "trendtraining.xlay", "selstocktraining.xlay"})
        texts.push_back(ShippedLayout(name));
    CLayoutTestHost probe(10, 10);
    platform::ProcessPendingEvents();
    const size_t topLevel = CountTopLevelWindows(&probe);
    const size_t types = SnapshotElementTypes().size();
    std::vector<HWND> made;
    for (int round = 0; round < 20; ++round) {
        for (const std::string& text : texts) BuildAndDestroy(text, made);
        platform::DeleteDestroyedWindows();
        ASSERT_EQ(CountTopLevelWindows(&probe), topLevel) << "round " << round;
    }
    ASSERT_GT(made.size(), 20u * 4u * 5u) << "the layouts were built with their windows";
    size_t kept = 0;
    for (HWND h : made) kept += ::IsWindow(h) ? 1 : 0;
    EXPECT_EQ(kept, 0u) << "of " << made.size() << " windows made";
    EXPECT_EQ(SnapshotElementTypes().size(), types);
}

}  // namespace
