// The training-report workspace as the program opens it ("training.xlay"): the report list,
// the training centre and the asset report, left while a session trades in its own
// workspace and shown again. Every page follows the session that ended meanwhile: the list
// reads it afresh, the analysis page and the details show the new choice. The details and
// the asset chart show the session the list highlights whatever made it the choice.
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
#include "platform/Menu.h"
#include "platform/Services.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"
#include "training_ui/AnalysisAndTrainingWnd.h"
#include "training_ui/TradeAnalysisWnd.h"
#include "training_ui/TradeDetailGrid.h"
#include "training_ui/TrainingDetailAndBenefitWnd.h"
#include "training_ui/TrainingReportWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"

namespace {

// The shipped training workspace read into the view, as the program opens it.
bool LoadTrainingLayout(TrainingLayoutHost& view) {
    tinyxml2::XMLDocument doc;
    const std::string layout = std::string(TARROW_SOURCE_DIR) + "/resources/layout/training.xlay";
    if (doc.LoadFile(layout.c_str()) != tinyxml2::XML_SUCCESS) return false;
    view.Root().ReadViewProp(doc.RootElement()->FirstChildElement("ViewProp"));
    view.Root().Load(doc.RootElement());
    return true;
}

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
        list->Select(0);
        GetDataCenter()->SetTrainingRecords(list, nullptr);
        RegisterTrainingElementTypes();
        view = std::make_unique<TrainingLayoutHost>(1200, 760, "training");
        ASSERT_TRUE(LoadTrainingLayout(*view));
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
    // The context menu of the list's row that shows a record; the menu's command given.
    void MenuCommandOn(const std::shared_ptr<CTrainingRecord>& r) {
        const GridLine& l = *report->m_grid.m_rows.at(RowOf(r));
        CMenu menu;
        menu.CreatePopupMenu();
        ASSERT_EQ(report->BuildContextMenu(&menu, (l.left + l.right) / 2, (l.top + l.bottom) / 2), 1);
        report->OnLayoutCommand(TrainingReportWnd::kStopResumeCommand, 0);
    }

    // A change of the list and what 交易明细 lists after it: the first column of each row.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> dates;
    };
    // Whatever makes a session the choice, or changes the chosen one, and no click on its row
    // after it: a new session started in the centre, traded and ended in its own workspace,
    // another row clicked, the new one resumed and stopped from the list's menu.
    std::vector<Step> Steps(std::shared_ptr<CTrainingRecord>& fresh) {
        return {
            {"the workspace opened with its choice", [] {}, {"20230601", "20230601"}},
            {"a session started in the centre",
             [&] {
                 fresh = list->CreateRecord(0, 0, nullptr, CIndSecuCode(1, "510050"), "上证50ETF", /*hideDate*/ 1,
                                            /*hideName*/ 1, 0, 1000000, 0.0003).record;
                 fresh->TrainingDate = 20240110;
                 fresh->StartDate = fresh->BeginTrainDate = fresh->EndTrainDate = 20170817;
                 fresh->EndDate = 20171229;
             },
             {}},
            {"its trades kept in its workspace",
             [&] {
                 fresh->TrainStatus = kTrainStatusRunning;
                 Trade(*fresh, 1010000);
                 Trade(*fresh, 1030000);
                 list->SaveSession(*fresh);
             },
             {"--", "--", "--", "--"}},
            {"结束交易 there, and the workspace shown again",
             [&] { LeaveAndComeBack([&] { list->EndSession(*fresh); }); },
             {"20170817", "20170817", "20170822", "20170822"}},
            {"another row clicked", [&] { ClickRow(RowOf(list->records[1])); }, {}},
            {"恢复训练 from the list's menu on the new session", [&] { MenuCommandOn(fresh); },
             {"--", "--", "--", "--"}},
            {"停止训练 from the list's menu", [&] { MenuCommandOn(fresh); },
             {"20170817", "20170817", "20170822", "20170822"}},
        };
    }
    // Makes the step's change and paints the report; the list's choice after it, which the
    // list highlights alone.
    std::shared_ptr<CTrainingRecord> Take(const Step& step) {
        step.act();
        platform::ProcessPendingEvents();
        details->RedrawWindow();
        platform::ProcessPendingEvents();
        const std::shared_ptr<CTrainingRecord> chosen = list->GetSelectedRecord();
        std::vector<size_t> highlighted;
        for (size_t i = 0; i < report->m_grid.m_rows.size(); ++i)
            if (report->m_grid.m_rows[i]->m_cells.at(0)->IsSelected()) highlighted.push_back(i);
        EXPECT_EQ(highlighted, std::vector<size_t>{RowOf(chosen)});
        return chosen;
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
        fresh = list->CreateRecord(0, 0, nullptr, CIndSecuCode(1, "600036"), "招商银行", 0, 0, 0, 1000000, 0.0003).record;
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
        third = list->CreateRecord(0, 0, nullptr, CIndSecuCode(1, "600000"), "浦发银行", 0, 0, 0, 1000000, 0.0003).record;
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

// 交易明细 lists the trades of the session the list highlights, after every change of the
// choice, without a click on its row: not the trades of the session chosen when the
// workspace opened, nor of the one chosen before.
TEST_F(ReportWorkspaceTest, TheDetailsListTheSessionTheListHighlights) {
    Trade(*list->records[0], 1010000);
    details->ShowTab(2);
    std::shared_ptr<CTrainingRecord> fresh;
    for (const Step& step : Steps(fresh)) {
        SCOPED_TRACE(step.what);
        const std::shared_ptr<CTrainingRecord> chosen = Take(step);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(details->m_pRecord, chosen.get());
        EXPECT_EQ(details->m_grid.m_nRowCount, int(step.dates.size()));
        std::vector<std::string> dates;
        for (const auto& row : details->m_grid.m_rows)
            dates.push_back(static_cast<TradeDetailField&>(*row->m_cells.at(0)).m_strText);
        EXPECT_EQ(dates, step.dates);
    }
}

// 资金收益分析 has a point for every session, the new one too, and rings the point of the
// session the list highlights, after every change of the choice.
TEST_F(ReportWorkspaceTest, TheAssetChartRingsTheSessionTheListHighlights) {
    details->ShowTab(1);
    std::shared_ptr<CTrainingRecord> fresh;
    for (const Step& step : Steps(fresh)) {
        SCOPED_TRACE(step.what);
        const std::shared_ptr<CTrainingRecord> chosen = Take(step);
        ASSERT_NE(chosen, nullptr);
        const size_t n = details->m_finalAssets.size();
        ASSERT_EQ(n, list->records.size());
        ASSERT_GT(details->PointSpan(), 0);
        CClientDC dc(details);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_DOUBLE_EQ(details->m_finalAssets[i], FinalAsset(*list->records[i])) << "point " << i + 1;
            const int x = details->PointX(i, n), y = details->m_leftAxis.ValueToPixel(details->m_finalAssets[i], true);
            const bool ringed = dc.GetPixel(x, y - 7) == TrainingDetailAndBenefitWnd::kChosenRing &&
                                dc.GetPixel(x, y + 7) == TrainingDetailAndBenefitWnd::kChosenRing;
            EXPECT_EQ(ringed, list->records[i] == chosen) << "point " << i + 1;
        }
    }
}

// After a restart the list highlights the session chosen last and opens with its row in
// sight, whichever way the start lays the workspace out: at its size before the list is read
// or after it, or, as the program's start does, at no size at all and sized when the frame
// comes up. Twelve sessions, the second oldest chosen: its row is far below the first page.
enum class WorkspaceStart { LaidOutThenRead, ReadThenLaidOut, AtNoSizeThenSized };

void ExpectChosenRowInSightAfterStart(const std::string& file, WorkspaceStart start) {
    auto list = std::make_shared<CTotalTrainingRecord>(file);
    ASSERT_TRUE(list->Load());
    ASSERT_EQ(list->GetSelected(), 1);
    GetDataCenter()->SetTrainingRecords(list, nullptr);
    const bool noSize = start == WorkspaceStart::AtNoSizeThenSized;
    auto view = std::make_unique<TrainingLayoutHost>(noSize ? 0 : 1200, noSize ? 0 : 760, "training");
    ASSERT_TRUE(LoadTrainingLayout(*view));
    view->Root().SetContextAll(list->GetSelectedRecord().get());
    if (start == WorkspaceStart::ReadThenLaidOut) {
        view->Root().AttachAll();
        view->RecalcLayout();
    } else {
        view->RecalcLayout();
        view->Root().AttachAll();
    }
    if (noSize) {
        platform::ProcessPendingEvents();
        view->MoveWindow(0, 0, 1200, 760);
        view->RecalcLayout();
    }
    auto* report = dynamic_cast<TrainingReportWnd*>(view->Root().FindLeafById(3));
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->m_grid.m_nRowCount, 12);
    ASSERT_LT(report->m_grid.m_nPageRows, 11) << "the chosen row lies below the first page";
    report->RedrawWindow();
    platform::ProcessPendingEvents();
    std::vector<size_t> highlighted;
    for (size_t i = 0; i < report->m_grid.m_rows.size(); ++i)
        if (report->m_grid.m_rows[i]->m_cells.at(0)->IsSelected()) highlighted.push_back(i);
    ASSERT_EQ(highlighted.size(), 1u) << "the chosen session's row is on the page";
    const GridLine& line = *report->m_grid.m_rows[highlighted[0]];
    EXPECT_EQ(static_cast<CTradeReportField&>(*line.m_cells.at(0)).m_strText, "20240101");
    CRect client;
    report->GetClientRect(&client);
    EXPECT_GE(line.top, report->m_grid.m_rcTitle.bottom);
    EXPECT_LE(line.bottom, client.bottom);
    // And it is painted highlighted where it stands.
    CClientDC dc(report);
    EXPECT_EQ(dc.GetPixel(line.left + 4, line.top + 4), report->m_grid.m_gridhighbk);
    view.reset();
    GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
}

TEST(ReportWorkspaceStart, TheChosenSessionsRowIsInSightAfterARestart) {
    EnsurePlatform();
    GetCommonVar()->LoadColours();
    RegisterTrainingElementTypes();
    ScratchDir dir;
    const std::string file = (dir.Path() / "totalRecord.xml").string();
    {
        CTotalTrainingRecord before(file);
        for (int i = 0; i < 12; ++i) before.records.push_back(Ended(i, 1000000 + 1000 * i));
        before.Select(1);
        ASSERT_TRUE(before.Save(20240201));
    }
    const struct {
        const char* what;
        WorkspaceStart start;
    } cases[] = {{"laid out, then read", WorkspaceStart::LaidOutThenRead},
                 {"read, then laid out", WorkspaceStart::ReadThenLaidOut},
                 {"at no size, sized with the frame", WorkspaceStart::AtNoSizeThenSized}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectChosenRowInSightAfterStart(file, c.start);
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
    }
}

}  // namespace
