// The training-report workspace as the program opens it ("training.xlay"): the report list,
// the training centre and the asset report, left while a session trades in its own
// workspace and shown again. Every page follows the session that ended meanwhile: the list
// reads it afresh, the analysis page and the details show the new choice.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "TrainingLayoutHost.h"
#include "common/ScratchDir.h"
#include "common/TestPlatform.h"
#include "marketdata/DataCenter.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Services.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"
#include "training_ui/AnalysisAndTrainingWnd.h"
#include "training_ui/TradeAnalysisWnd.h"
#include "training_ui/TrainingDetailAndBenefitWnd.h"
#include "training_ui/TrainingReportWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"

namespace {

std::shared_ptr<CTrainingRecord> Ended(int n, double final) {
    auto r = std::make_shared<CTrainingRecord>(nullptr, CIndSecuCode(1, "600000"), 0, 1, 0, 0, 0, 1000000,
                                                "浦发银行", 0);
    r->TrainingDate = 20240100 + n;
    r->BeginTrainDate = 20230105;
    r->EndTrainDate = 20230601;
    r->EndDate = 20231231;
    r->TrainDays = 100 + n;
    r->TrainStatus = kTrainStatusEnded;
    r->assets.push_back({20230601, final});
    return r;
}

// Trades a session in its own workspace: a round trip and the asset it leaves.
void Trade(CTrainingRecord& r, double final) {
    TradeDetailItem buy;
    buy.TradeDate = r.EndTrainDate;
    buy.opdir = 1;
    buy.bsdir = 1;
    buy.vol = 1000;
    r.trades.push_back(buy);
    TradeDetailItem sell = buy;
    sell.bsdir = -1;
    sell.GainLoss = final - r.InitCapital;
    r.trades.push_back(sell);
    r.EndTrainDate += 5;
    r.TrainDays += 5;
    r.assets.push_back({uint32_t(r.EndTrainDate), final});
}

struct ReportWorkspaceTest : ::testing::Test {
    ScratchDir dir;
    std::shared_ptr<CTotalTrainingRecord> list;
    std::unique_ptr<TrainingLayoutHost> view;
    TrainingReportWnd* report = nullptr;
    AnalysisAndTrainingWnd* centre = nullptr;
    TrainingDetailAndBenefitWnd* details = nullptr;

    void SetUp() override {
        EnsurePlatform();
        GetCommonVar()->LoadColours();
        SetMessageBoxHook([](const std::string&, const std::string&, UINT) { return IDOK; });
        list = std::make_shared<CTotalTrainingRecord>((dir.Path() / "totalRecord.xml").string());
        list->records = {Ended(0, 990000), Ended(1, 1020000)};
        list->selected = 0;
        GetDataCenter()->SetTrainingRecords(list, nullptr);
        RegisterTrainingElementTypes();
        view = std::make_unique<TrainingLayoutHost>(1200, 760, "training");
        tinyxml2::XMLDocument doc;
        const std::string layout = std::string(TARROW_SOURCE_DIR) + "/resources/layout/training.xlay";
        ASSERT_EQ(doc.LoadFile(layout.c_str()), tinyxml2::XML_SUCCESS);
        view->Root().ReadViewProp(doc.RootElement()->FirstChildElement("ViewProp"));
        view->Root().Load(doc.RootElement());
        // The program opens it with the chosen session as its context.
        view->Root().SetContextAll(list->GetSelectedRecord().get());
        view->RecalcLayout();
        view->Root().AttachAll();
        centre = dynamic_cast<AnalysisAndTrainingWnd*>(view->Root().FindLeafById(1));
        details = dynamic_cast<TrainingDetailAndBenefitWnd*>(view->Root().FindLeafById(2));
        report = dynamic_cast<TrainingReportWnd*>(view->Root().FindLeafById(3));
        ASSERT_TRUE(report && centre && details);
    }
    void TearDown() override {
        view.reset();
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
        SetMessageBoxHook(nullptr);
    }
    // The row of the list that shows a record.
    size_t RowOf(const std::shared_ptr<CTrainingRecord>& r) {
        for (size_t i = 0; i < list->records.size(); ++i)
            if (list->records[i] == r) return list->records.size() - 1 - i;
        return size_t(-1);
    }
    std::string Cell(size_t row, size_t column) {
        return static_cast<CTradeReportField&>(*report->m_grid.m_rows.at(row)->m_cells.at(column)).m_strText;
    }
    void ClickRow(size_t row) {
        const GridLine& l = *report->m_grid.m_rows.at(row);
        report->OnElementLButtonUp(0, (l.left + l.right) / 2, (l.top + l.bottom) / 2);
    }
    TradeAnalysisWnd* Analysis() { return dynamic_cast<TradeAnalysisWnd*>(centre->m_pages[0].get()); }
    // The user goes to the session's own workspace and comes back.
    void LeaveAndComeBack(const std::function<void()>& meanwhile) {
        view->Root().DetachAll();
        meanwhile();
        view->Root().AttachAll();
    }
};

TEST_F(ReportWorkspaceTest, ThePagesFollowASessionThatEndedElsewhere) {
    // The analysis tab shows the first session, chosen in the list.
    centre->ShowTab(0);
    ClickRow(RowOf(list->records[0]));
    ASSERT_EQ(Analysis()->m_pRecord, list->records[0].get());
    centre->ShowTab(1);  // 再来一局 goes to the set-up page

    std::shared_ptr<CTrainingRecord> fresh;
    LeaveAndComeBack([&] {
        fresh = list->CreateRecord(0, 0, nullptr, CIndSecuCode(1, "600036"), "招商银行", 0, 0, 0, 1000000, 0.0003);
        fresh->TrainingDate = 20240110;
        fresh->BeginTrainDate = fresh->EndTrainDate = 20220104;
        Trade(*fresh, 1050000);
        list->EndSession(*fresh);
    });
    ASSERT_EQ(list->GetSelectedRecord(), fresh);
    EXPECT_EQ(Cell(0, 0), "20240110") << "the new session heads the list";
    EXPECT_EQ(Cell(0, 5), "1050000.00");
    EXPECT_EQ(Cell(0, 8), "已结束");
    EXPECT_EQ(details->m_pRecord, fresh.get()) << "交易明细 shows it";
    platform::ProcessPendingEvents();
    centre->ShowTab(0);
    EXPECT_EQ(Analysis()->m_pRecord, fresh.get()) << "and so does 交易分析, without a click on its row";
    EXPECT_EQ(Analysis()->ItemText(TradeAnalysisWnd::kTrades), "1笔");
    EXPECT_EQ(Analysis()->ItemText(TradeAnalysisWnd::kPeriod), "2022. 1.4-2022. 1.9");
    // Painted again, texts and all: not the last session's picture brought back with its tab.
    CRect pending;
    Analysis()->GetUpdateRect(&pending, FALSE);
    EXPECT_TRUE(pending.PtInRect(Analysis()->m_items[TradeAnalysisWnd::kPeriod]->m_rect.CenterPoint()));

    // Shown again while the analysis tab is up, after another session ended: it follows too.
    std::shared_ptr<CTrainingRecord> third;
    LeaveAndComeBack([&] {
        third = list->CreateRecord(0, 0, nullptr, CIndSecuCode(1, "600000"), "浦发银行", 0, 0, 0, 1000000, 0.0003);
        list->EndSession(*third);
    });
    EXPECT_EQ(Analysis()->m_pRecord, third.get());
    EXPECT_EQ(Analysis()->ItemText(TradeAnalysisWnd::kTrades), "0笔");
}

TEST_F(ReportWorkspaceTest, AResumedSessionThatTradedAndEndedShowsItsNewFigures) {
    const std::shared_ptr<CTrainingRecord> resumed = list->records[1];
    ClickRow(RowOf(resumed));
    report->OnLayoutCommand(TrainingReportWnd::kStopResumeCommand, 0);  // 恢复训练
    ASSERT_EQ(resumed->TrainStatus, kTrainStatusRunning);
    EXPECT_EQ(Cell(RowOf(resumed), 8), "进行中");

    LeaveAndComeBack([&] {
        Trade(*resumed, 930000);
        list->EndSession(*resumed);
    });
    const size_t row = RowOf(resumed);
    EXPECT_EQ(Cell(row, 8), "已结束");
    EXPECT_EQ(Cell(row, 3), "106") << "its days";
    EXPECT_EQ(Cell(row, 5), "930000.00");
    EXPECT_EQ(Cell(row, 6), "亏");
    EXPECT_EQ(Cell(row, 7), "-7.00%");
}

}  // namespace
