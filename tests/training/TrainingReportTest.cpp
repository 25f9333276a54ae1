// The list of every training session: row texts as a table, newest first, the click that
// chooses the record for the windows beside it, the double-click, stop and resume, keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "common/TestPlatform.h"
#include "foundation/CommonColors.h"
#include "marketdata/DataCenter.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Menu.h"
#include "platform/Services.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"
#include "training_ui/TrainingReportWnd.h"
#include "ui/CommonVar.h"

namespace {

std::shared_ptr<CTrainingRecord> Record(int n, int status = kTrainStatusEnded) {
    auto r = std::make_shared<CTrainingRecord>(nullptr, CIndSecuCode(1, "600000"), 0, 1, 0, 0, 0, 100000,
                                                "浦发 银行", 0);
    r->TrainingDate = 20240100 + n;
    r->BeginTrainDate = 20230105;
    r->EndTrainDate = 20231120;
    r->EndDate = 20231231;
    r->TrainDays = 200 + n;
    r->TrainStatus = status;
    return r;
}

TEST(TrainingReportRows, TextsOfARecord) {
    auto r = Record(1);
    r->assets.push_back({20231120, 112345.678});
    EXPECT_EQ(TrainingReportRowTexts(*r),
              (std::vector<std::string>{"20240101", "浦发银行", "2023.1.5-2023.11.20", "201", "100000.00", "112345.68",
                                        "盈", "12.35%", "已结束"}));
    r->assets.clear();  // no asset points: the initial funds, neither gain nor loss
    r->hideName = 1;
    r->TrainStatus = kTrainStatusRunning;
    r->hideDate = 1;
    const std::vector<std::string> texts = TrainingReportRowTexts(*r);
    EXPECT_EQ(texts[1], "--");
    EXPECT_EQ(texts[2], "--");  // hidden dates stay hidden while it runs
    EXPECT_EQ(texts[5], "100000.00");
    EXPECT_EQ(texts[6], "平");
    EXPECT_EQ(texts[7], "0.00%");
    r->assets.push_back({20231120, 99990.0});
    EXPECT_EQ(TrainingReportRowTexts(*r)[6], "亏");
    EXPECT_EQ(TrainingReportRowTexts(*r)[7], "-0.01%");
    r->assets.back().asset = 100003.0;  // +0.003 %, printed 0.00 %
    EXPECT_EQ(TrainingReportRowTexts(*r)[6], "平");
    r->assets.back().asset = 99996.0;  // -0.004 %: no sign on what rounds to nothing
    EXPECT_EQ(TrainingReportRowTexts(*r)[7], "0.00%");
    r->assets.clear();
    EXPECT_EQ(texts[8], "进行中");
    r->InitCapital = 0;  // a damaged file: no division by zero
    EXPECT_EQ(TrainingReportRowTexts(*r)[7], "0.00%");
}


struct ReportListTest : ::testing::Test {
    ScratchDir dir;
    std::shared_ptr<CTotalTrainingRecord> list;
    // What a window beside the list hears: the list's choice, each time the list tells.
    std::vector<std::shared_ptr<CTrainingRecord>> heard;
    CTotalTrainingRecord::Subscription listening;
    HostWnd host;
    TrainingReportWnd report;
    std::vector<std::shared_ptr<CTrainingRecord>> opened;
    void SetUp() override {
        EnsurePlatform();
        GetCommonVar()->LoadColours();
        list = std::make_shared<CTotalTrainingRecord>((dir.Path() / "totalRecord.xml").string());
        GetDataCenter()->SetTrainingRecords(list, nullptr);
        listening = list->Subscribe([this] { heard.push_back(list->GetSelectedRecord()); });
        SetTrainingSessionOpener([this](const std::shared_ptr<CTrainingRecord>& r) { opened.push_back(r); });
        host.Create(900, 400);
        ASSERT_TRUE(report.Create(&host));
        host.ShowWindow(SW_SHOW);
        report.MoveWindow(0, 0, 880, 35 * 6);  // the title and five rows
        platform::ProcessPendingEvents();
    }
    void TearDown() override {
        SetTrainingSessionOpener(nullptr);
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
        report.DestroyWindow();
        host.DestroyWindow();
    }
    void Fill(int n) {
        for (int i = 0; i < n; ++i) list->records.push_back(Record(i));
        report.AttachData();
        report.RecalcLayout();
    }
    std::string Cell(size_t row, size_t column) {
        return static_cast<CTradeReportField&>(*report.m_grid.m_rows.at(row)->m_cells.at(column)).m_strText;
    }
    CPoint RowCentre(size_t row) {
        const GridLine& l = *report.m_grid.m_rows.at(row);
        return CPoint((l.left + l.right) / 2, (l.top + l.bottom) / 2);
    }
    // The context menu of a right-click at the point.
    std::vector<std::string> MenuAt(CPoint p) {
        CMenu menu;
        menu.CreatePopupMenu();
        report.BuildContextMenu(&menu, p.x, p.y);
        std::vector<std::string> items;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            std::string text;
            menu.GetMenuString(i, text, MF_BYPOSITION);
            items.push_back(text);
        }
        return items;
    }
    // The context menu of a right-click on the row of the list's selected record.
    std::vector<std::string> Menu() {
        if (list->GetSelected() < 0 || list->GetSelected() >= int(list->records.size())) return MenuAt(CPoint(5, 5));
        return MenuAt(RowCentre(list->records.size() - 1 - size_t(list->GetSelected())));
    }
};

TEST_F(ReportListTest, NewestFirstAndEmptyWithoutRecords) {
    report.AttachData();
    report.RecalcLayout();
    EXPECT_TRUE(report.m_grid.m_rows.empty());
    EXPECT_TRUE(Menu().empty());
    Fill(12);
    EXPECT_EQ(report.m_grid.m_nRowCount, 12);
    ASSERT_GE(report.m_grid.m_rows.size(), 4u);
    EXPECT_EQ(Cell(0, 0), "20240111");  // list index 11
    EXPECT_EQ(Cell(1, 0), "20240110");
    report.OnElementKeyDown(VK_END, 1, 0);
    const size_t last = report.m_grid.m_rows.size() - 1;
    EXPECT_EQ(Cell(last, 0), "20240100");  // list index 0 at the bottom
    report.OnElementKeyDown(VK_HOME, 1, 0);
    EXPECT_EQ(report.m_grid.m_nTopRow, 0);
    report.OnElementKeyDown(VK_DOWN, 1, 0);
    EXPECT_EQ(report.m_grid.m_nTopRow, 1);
    EXPECT_EQ(report.OnElementKeyDown('A', 1, 0), 0);
}

TEST_F(ReportListTest, ClickChoosesTheRecordForTheWindowsBesideIt) {
    Fill(3);
    const CPoint p = RowCentre(1);
    report.OnElementLButtonUp(0, p.x, p.y);
    EXPECT_EQ(list->GetSelected(), 1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], list->records[1]);
    report.OnElementLButtonDblClk(0, RowCentre(0).x, RowCentre(0).y);
    EXPECT_EQ(list->GetSelected(), 2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], list->records[2]);
    ASSERT_EQ(heard.size(), 2u) << "the session reopened is the choice beside the list too";
    EXPECT_EQ(heard[1], list->records[2]);
    report.OnElementLButtonUp(0, 5, 5);  // the title band: no record
    report.OnElementLButtonUp(0, RowCentre(0).x, RowCentre(0).y);  // the chosen row again
    EXPECT_EQ(heard.size(), 2u) << "no new choice, nothing to tell";
}

// The highlighted row is the list's chosen session wherever that row now stands: after a
// click, after a new session (which becomes the choice and goes in at the top), after a
// start-up that read the choice back, and none without a valid choice.
TEST_F(ReportListTest, TheHighlightFollowsTheChosenSession) {
    auto highlighted = [this] {
        std::vector<int> rows;
        for (size_t i = 0; i < report.m_grid.m_rows.size(); ++i)
            if (report.m_grid.m_rows[i]->m_cells.at(0)->IsSelected()) rows.push_back(int(i));
        return rows;
    };
    Fill(3);
    const CPoint p = RowCentre(1);
    report.OnElementLButtonUp(0, p.x, p.y);
    ASSERT_EQ(list->GetSelected(), 1);
    EXPECT_EQ(highlighted(), std::vector<int>{1});

    list->records.push_back(Record(3, kTrainStatusRunning));  // a session starts
    list->Select(3);
    report.AttachData();
    report.RecalcLayout();
    EXPECT_EQ(Cell(0, 0), "20240103");
    EXPECT_EQ(highlighted(), std::vector<int>{0}) << "the new session, not the row clicked before";

    const struct {
        int selected;
        std::vector<int> rows;
    } choices[] = {{0, {3}}, {2, {1}}, {-1, {}}, {4, {}}};
    for (const auto& c : choices) {
        TrainingReportWnd fresh;  // as after a restart
        ASSERT_TRUE(fresh.Create(&host));
        fresh.MoveWindow(0, 0, 880, 35 * 6);
        list->Select(int16_t(c.selected));
        fresh.AttachData();
        fresh.RecalcLayout();
        std::vector<int> rows;
        for (size_t i = 0; i < fresh.m_grid.m_rows.size(); ++i)
            if (fresh.m_grid.m_rows[i]->m_cells.at(0)->IsSelected()) rows.push_back(int(i));
        EXPECT_EQ(rows, c.rows) << "selected " << c.selected;
        fresh.DestroyWindow();
    }
}

// The chosen row reads: every cell's text stands out from what it is drawn on by at least
// 4.5:1, and 盈/亏 with the return keep their red and green as a patch behind the text.
TEST_F(ReportListTest, EveryCellOfTheChosenRowReads) {
    list->records = {Record(0), Record(1), Record(2)};
    list->records[0]->assets.push_back({20231120, 112000});  // 盈
    list->records[1]->assets.push_back({20231120, 91000});   // 亏
    // records[2]: at its capital, 平
    report.AttachData();
    report.RecalcLayout();
    const struct {
        int selected;
        const char* result;
        std::optional<COLORREF> mark;
    } rows[] = {{0, "盈", RGB(196, 63, 63)}, {1, "亏", RGB(72, 241, 72)}, {2, "平", std::nullopt}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.result);
        list->Select(int16_t(r.selected));
        report.AttachData();
        report.RedrawWindow();
        platform::ProcessPendingEvents();
        const size_t row = list->records.size() - 1 - size_t(r.selected);
        ASSERT_TRUE(report.m_grid.m_rows.at(row)->m_cells.at(0)->IsSelected());
        EXPECT_EQ(Cell(row, 6), r.result);
        CClientDC dc(&report);
        for (size_t c = 0; c < TrainingReportWnd::kColumns; ++c) {
            auto& cell = static_cast<CTradeReportField&>(*report.m_grid.m_rows[row]->m_cells[c]);
            EXPECT_GE(ContrastRatio(cell.m_clrSelText, cell.SelectedBack()), 4.5) << "column " << c;
            if (c == 6 || c == 7) {
                EXPECT_EQ(cell.m_clrSelMark, r.mark) << "column " << c;
                EXPECT_EQ(cell.m_rcMark.IsRectEmpty(), !r.mark) << "column " << c;
                if (r.mark) {
                    EXPECT_EQ(dc.GetPixel(cell.m_rcMark.left + 1, cell.m_rcMark.top + 1), *r.mark) << "column " << c;
                }
            }
        }
        // The other rows keep their coloured text on the list's background, without a patch.
        for (size_t other = 0; other < list->records.size(); ++other) {
            if (other == row) continue;
            auto& cell = static_cast<CTradeReportField&>(*report.m_grid.m_rows[other]->m_cells[6]);
            EXPECT_TRUE(cell.m_rcMark.IsRectEmpty());
        }
    }
}

// A right-click chooses the row under the pointer, as a click does, and the menu acts on that
// row's session only, whichever row was chosen before; away from the rows there is no menu.
TEST_F(ReportListTest, TheMenuActsOnTheRowRightClicked) {
    list->records.push_back(Record(0, kTrainStatusEnded));    // row 1: ended, resumable
    list->records.push_back(Record(1, kTrainStatusRunning));  // row 0: running
    report.AttachData();
    report.RecalcLayout();
    auto highlighted = [this] {
        std::vector<int> rows;
        for (size_t i = 0; i < report.m_grid.m_rows.size(); ++i)
            if (report.m_grid.m_rows[i]->m_cells.at(0)->IsSelected()) rows.push_back(int(i));
        return rows;
    };
    list->Select(1);  // the running session was chosen before
    EXPECT_EQ(MenuAt(RowCentre(1)), (std::vector<std::string>{"恢复训练"}));
    EXPECT_EQ(list->GetSelected(), 0);
    EXPECT_EQ(highlighted(), std::vector<int>{1});
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), list->records[0]) << "the windows beside the list show it too";
    // Another session still runs: nothing is resumed, and the running one is not stopped.
    std::vector<std::string> boxes;
    SetMessageBoxHook([&](const std::string& text, const std::string&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    report.OnLayoutCommand(TrainingReportWnd::kStopResumeCommand, 0);
    EXPECT_EQ(list->records[0]->TrainStatus, kTrainStatusEnded);
    EXPECT_EQ(list->records[1]->TrainStatus, kTrainStatusRunning);
    EXPECT_EQ(boxes.size(), 1u);

    EXPECT_EQ(MenuAt(RowCentre(0)), (std::vector<std::string>{"停止训练"}));
    EXPECT_EQ(list->GetSelected(), 1);
    EXPECT_EQ(highlighted(), std::vector<int>{0});
    report.OnLayoutCommand(TrainingReportWnd::kStopResumeCommand, 0);
    EXPECT_EQ(list->records[1]->TrainStatus, kTrainStatusEnded);
    EXPECT_EQ(list->records[0]->TrainStatus, kTrainStatusEnded);

    EXPECT_EQ(MenuAt(RowCentre(1)), (std::vector<std::string>{"恢复训练"}));
    report.OnLayoutCommand(TrainingReportWnd::kStopResumeCommand, 0);
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(list->records[0]->TrainStatus, kTrainStatusRunning);
    EXPECT_EQ(list->records[1]->TrainStatus, kTrainStatusEnded);
    EXPECT_EQ(boxes.size(), 1u);

    // The title band and the empty space below the rows offer nothing and choose nothing.
    const int chosen = list->GetSelected();
    EXPECT_TRUE(MenuAt(CPoint(5, 5)).empty());
    EXPECT_TRUE(MenuAt(CPoint(5, 35 * 6 - 3)).empty());
    EXPECT_EQ(list->GetSelected(), chosen);
}

TEST_F(ReportListTest, StopAndResumeFromTheMenuAreSaved) {
    list->records.push_back(Record(0, kTrainStatusRunning));
    auto over = Record(1, kTrainStatusEnded);
    over->EndTrainDate = over->EndDate;  // the period is over
    list->records.push_back(over);
    report.AttachData();
    report.RecalcLayout();
    list->Select(0);
    EXPECT_EQ(Menu(), (std::vector<std::string>{"停止训练"}));
    report.OnLayoutCommand(TrainingReportWnd::kStopResumeCommand, 0);
    EXPECT_EQ(list->records[0]->TrainStatus, kTrainStatusEnded);
    EXPECT_EQ(Cell(1, 8), "已结束");
    EXPECT_TRUE(std::filesystem::exists(list->GetFilePath()));  // kept at once
    EXPECT_EQ(Menu(), (std::vector<std::string>{"恢复训练"}));
    // Another session running: no second one is resumed.
    auto running = Record(2, kTrainStatusRunning);
    list->records.push_back(running);
    std::vector<std::string> boxes;
    SetMessageBoxHook([&](const std::string& text, const std::string&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    report.OnLayoutCommand(TrainingReportWnd::kStopResumeCommand, 0);
    EXPECT_EQ(list->records[0]->TrainStatus, kTrainStatusEnded);
    EXPECT_EQ(boxes, (std::vector<std::string>{"请先结束正在进行的趋势训练!!!"}));
    EXPECT_TRUE(opened.empty()) << "a refused session is not brought up to trade";
    running->TrainStatus = kTrainStatusEnded;
    report.OnLayoutCommand(TrainingReportWnd::kStopResumeCommand, 0);
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(list->records[0]->TrainStatus, kTrainStatusRunning);
    // Resumed to be traded: the trend-training workspace comes up with it.
    EXPECT_EQ(opened, std::vector<std::shared_ptr<CTrainingRecord>>{list->records[0]});
    list->Select(1);
    EXPECT_EQ(Menu(), (std::vector<std::string>{"停止训练"}));
    report.OnLayoutCommand(TrainingReportWnd::kStopResumeCommand, 0);
    EXPECT_EQ(over->TrainStatus, kTrainStatusEnded);  // nothing to resume or stop
}

}  // namespace
