// A chart switched to another security or period reads its drawing file on the store worker,
// with the bars: the window goes on meanwhile, the answer for a chart no longer shown is
// dropped, and tools drawn while the file was read are kept with the file's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeChart.h"
#include "common/ScratchDir.h"
#include "common/WorkerGate.h"
#include "drawtools/DrawToolOverlay.h"
#include "drawtools/StraightLines.h"
#include "drawtools/ToolFile.h"
#include "foundation/WriteBehind.h"
#include "marketdata/DataCenter.h"
#include "marketdata/StoreWorker.h"
#include "platform/App.h"
#include "ui/CommonVar.h"

namespace {

// `count` segments whose first one starts at `value`: the files of two charts are told
// apart by their tools' values.
void WriteTools(FakeChart& chart, const std::string& path, int count, double value) {
    std::vector<std::shared_ptr<CRecRgnLines>> tools;
    for (int i = 0; i < count; ++i) {
        auto t = std::make_shared<CSegmentLine>();
        t->m_pOwner = &chart;
        t->m_lLeft = chart.bars[size_t(5 + i)].key;
        t->m_lRight = chart.bars[size_t(30 + i)].key;
        t->m_fTop = value + i;
        t->m_fBottom = value + i + 2;
        tools.push_back(t);
    }
    const CIndSecuCode code = chart.GetSecurity();
    ASSERT_TRUE(SaveToolFile(path, ToolFileInfo{code.m_nMarket, code.m_strCode, chart.GetDataType(),
                                                chart.GetPeriod()},
                             tools));
}

class ToolLoadBehind : public ::testing::Test {
protected:
    void SetUp() override {
        GetCommonVar()->Init();
        folder = dir.Path().string() + "/";
        chart.security = CIndSecuCode{1, "600000"};
        WriteTools(chart, folder + ToolFileName(1, "600000", 4, 1), 3, 11);
        FakeChart other = chart;
        other.security = CIndSecuCode{0, "000001"};
        WriteTools(other, folder + ToolFileName(0, "000001", 4, 1), 2, 15);
        worker().SetThreaded(true);
    }
    void TearDown() override {
        worker().Drain();
        worker().SetThreaded(false);
        platform::ProcessPendingEvents();
        GetWriteBehind().Drain();
    }
    static CStoreWorker& worker() { return GetDataCenter()->GetStoreWorker(); }
    static bool Answered(DrawToolOverlay& overlay) {
        return platform::PumpUntil([&] { return !overlay.IsLoading(); }, 5000);
    }

    ScratchDir dir;
    std::string folder;
    FakeChart chart;
};

}  // namespace

TEST_F(ToolLoadBehind, TheWindowGoesOnWhileTheFileIsReadAndThenShowsItsTools) {
    DrawToolOverlay overlay(&chart);
    overlay.SetToolDirectory(folder);
    auto placed = std::make_shared<CSegmentLine>();
    overlay.AddTool(placed);
    const int invalidated = chart.invalidations;
    {
        CWorkerGate gate(worker());  // the worker busy with the bars
        overlay.LoadToolsBehind();
        // the tools of what the chart showed before are gone at once, the file not yet read
        EXPECT_TRUE(overlay.IsLoading());
        EXPECT_TRUE(overlay.Tools().empty());
        platform::ProcessPendingEvents();
        EXPECT_TRUE(overlay.IsLoading());
    }
    ASSERT_TRUE(Answered(overlay));
    ASSERT_EQ(overlay.Tools().size(), 3u);
    EXPECT_DOUBLE_EQ(overlay.Tools()[0]->m_fTop, 11);
    for (const auto& t : overlay.Tools()) EXPECT_EQ(t->m_pOwner, &chart);
    EXPECT_GT(chart.invalidations, invalidated) << "the chart is painted again with its tools";
}

TEST_F(ToolLoadBehind, AnAnswerForAChartNoLongerShownIsDropped) {
    DrawToolOverlay overlay(&chart);
    overlay.SetToolDirectory(folder);
    {
        CWorkerGate gate(worker());
        overlay.LoadToolsBehind();  // 600000
        chart.security = CIndSecuCode{0, "000001"};
        overlay.LoadToolsBehind();
    }
    ASSERT_TRUE(Answered(overlay));
    worker().Drain();
    platform::ProcessPendingEvents();  // the first answer, had it been kept, is in by now
    ASSERT_EQ(overlay.Tools().size(), 2u);
    EXPECT_DOUBLE_EQ(overlay.Tools()[0]->m_fTop, 15);
    // and back: the answer of the switch before is dropped as well
    {
        CWorkerGate gate(worker());
        chart.security = CIndSecuCode{1, "600000"};
        overlay.LoadToolsBehind();
        chart.security = CIndSecuCode{0, "000001"};
        overlay.LoadToolsBehind();
        chart.security = CIndSecuCode{1, "600000"};
        overlay.LoadToolsBehind();
    }
    ASSERT_TRUE(Answered(overlay));
    worker().Drain();
    platform::ProcessPendingEvents();
    ASSERT_EQ(overlay.Tools().size(), 3u);
    EXPECT_DOUBLE_EQ(overlay.Tools()[0]->m_fTop, 11);
}

// A tool drawn before the file's tools are in is saved with them, never over them: not when
// it is drawn, not when the chart closes before the answer.
TEST_F(ToolLoadBehind, AToolDrawnWhileTheFileIsReadJoinsTheFilesTools) {
    const std::string path = folder + ToolFileName(1, "600000", 4, 1);
    for (bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "closed before the answer" : "answered");
        WriteTools(chart, path, 3, 11);
        {
            auto overlay = std::make_unique<DrawToolOverlay>(&chart);
            overlay->SetToolDirectory(folder);
            CWorkerGate gate(worker());
            overlay->LoadToolsBehind();
            auto drawn = std::make_shared<CSegmentLine>();
            drawn->m_pOwner = &chart;
            drawn->m_lLeft = chart.bars[40].key;
            drawn->m_lRight = chart.bars[60].key;
            drawn->m_fTop = 19;
            drawn->m_fBottom = 12;
            overlay->AddTool(drawn);
            EXPECT_TRUE(overlay->SaveTools());
            GetWriteBehind().Drain();
            std::vector<std::shared_ptr<CRecRgnLines>> onDisk;
            LoadToolFile(path, onDisk);
            EXPECT_EQ(onDisk.size(), 3u) << "the file was written without its tools";
            if (closeFirst) {
                overlay.reset();
            } else {
                gate.Open();
                ASSERT_TRUE(Answered(*overlay));
                ASSERT_EQ(overlay->Tools().size(), 4u);
                EXPECT_DOUBLE_EQ(overlay->Tools()[3]->m_fTop, 19) << "drawn last, on top";
            }
        }
        worker().Drain();
        platform::ProcessPendingEvents();
        GetWriteBehind().Drain();
        std::vector<std::shared_ptr<CRecRgnLines>> onDisk;
        ASSERT_EQ(LoadToolFile(path, onDisk), ToolFileLoad::Ok);
        ASSERT_EQ(onDisk.size(), 4u);
        EXPECT_DOUBLE_EQ(onDisk[0]->m_fTop, 11);
        EXPECT_DOUBLE_EQ(onDisk[3]->m_fTop, 19);
    }
}
