// A whole trend-training session in the workspace of "trendtraining.xlay" against the data
// server on loopback: the chart at leaf 1 and the control panel at leaf 2, joined through the
// layout. The session steps, buys and sells through the order dialog, a stop-loss closes the
// rest, the user ends it, the program quits; after a restart the record file holds exactly
// what the session did. A screenshot of the workspace is taken mid-session, with the buy
// marked on the chart. A session that hides its dates and name shows neither anywhere, and a
// stop on the session's last bar leaves the asset what the account holds.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/ClientHarness.h"
#include "ReviewWindowSupport.h"
#include "TrainingLayoutHost.h"
#include "common/ServerHarness.h"
#include "chart/ChartPic.h"
#include "chart/DlgCurPic.h"
#include "chart/DlgValueBar.h"
#include "chart/KlineChartWnd.h"
#include "chart/PicTipOverlay.h"
#include "chart/TipPopups.h"
#include "common/TestPlatform.h"
#include "foundation/AtomicFile.h"
#include "formula/YBIndClass.h"
#include "marketdata/CQData.h"
#include "marketdata/DataCenter.h"
#include "marketdata/MarketHooks.h"
#include "marketdata/Security.h"
#include "net/MarketLink.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Gdi.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "platform/Services.h"
#include "home/ProgramDir.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingChartRules.h"
#include "training/TrainingPicData.h"
#include "training/TrainingRecord.h"
#include "training_ui/DlgTrainingBS.h"
#include "training_ui/RecordSaveMessages.h"
#include "training_ui/TradeDetailWnd.h"
#include "training_ui/TrainingAssistWnd.h"
#include "training_ui/TrainingKlineWnd.h"
#include "training_ui/TrainingReportWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/DlgTemplate.h"
#include "ui/dialog/SkinControls.h"
#include "ui/element/ElementHost.h"
#include "ui/layout/LayoutManager.h"

namespace fs = std::filesystem;

namespace {

// The workspace view as far as a layout needs one.
class Workspace : public CWnd, public CElementHost {
public:
    Workspace() {
        CreateEx(0, nullptr, "workspace", WS_POPUP, CRect(0, 0, 1280, 820), nullptr, 0);
        ShowWindow(SW_SHOW);
        root = std::make_unique<CLayoutManager>(this, nullptr);
    }
    ~Workspace() override {
        if (root) root->DetachAll();
        root.reset();
        if (m_hWnd) DestroyWindow();
    }
    bool Open(const std::string& path, void* context) {
        tinyxml2::XMLDocument doc;
        if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS || !doc.RootElement()) return false;
        root->ReadViewProp(doc.RootElement()->FirstChildElement("ViewProp"));
        root->Load(doc.RootElement());
        root->SetContextAll(context);
        RecalcLayout();
        root->AttachAll();
        return true;
    }
    // The trend-training layout, the session as its context.
    bool OpenTrendTraining(void* context) {
        return Open(std::string(TARROW_SOURCE_DIR) + "/resources/layout/trendtraining.xlay", context);
    }
    // Leaf 1: the training chart.
    TrainingKlineWnd* TrainingChart() const { return dynamic_cast<TrainingKlineWnd*>(root->FindLeafById(1)); }

    CWnd* GetHostWnd() override { return this; }
    int IsHostActive() const override { return 1; }
    CElementWnd* GetActiveElement() const override { return m_active; }
    void SetActiveElement(CElementWnd* e) override { m_active = e; }
    CElementWnd* GetSoloWindow() const override { return nullptr; }
    void SetSoloWindow(CElementWnd*) override {}
    void SetLayoutModified() override {}
    void RecalcLayout() override {
        CRect rc;
        GetClientRect(&rc);
        root->Recalc(rc);
    }
    std::string GetWorkspaceKey() const override { return "trendtraining"; }
    int IsThinSplitter() const override { return 0; }

    std::unique_ptr<CLayoutManager> root;

private:
    CElementWnd* m_active = nullptr;
};

// Runs fn inside the order dialog's modal loop once its controls exist.
void WhenDialogShown(std::shared_ptr<bool> running, std::function<void(CDlgTrainingBS*)> fn) {
    platform::PostTask([running, fn] {
        if (!*running) return;
        auto* dlg = dynamic_cast<CDlgTrainingBS*>(CWnd::GetActiveWindow());
        if (dlg && dlg->m_hWnd && dlg->m_pHandsEdit && dlg->m_pFractionButtons[5])
            fn(dlg);
        else
            WhenDialogShown(running, fn);
    });
}

void Click(CWnd* w) {
    ASSERT_NE(w, nullptr);
    platform::InjectMouse(w, WM_LBUTTONDOWN, 5, 5);
    platform::InjectMouse(w, WM_LBUTTONUP, 5, 5);
}

// Presses an order button of the panel and confirms the dialog at a fraction of the maximum.
std::string Order(CTrainingAssistWnd& panel, UINT button, int fraction) {
    auto running = std::make_shared<bool>(true);
    std::string title;
    WhenDialogShown(running, [&title, fraction](CDlgTrainingBS* d) {
        title = d->m_strTitle;
        Click(d->m_pFractionButtons[fraction]);
        Click(d->m_pLayout->GetControl(IDOK).get());
    });
    panel.OnButtonCommand(button);
    *running = false;
    return title;
}

// The journal's rows as shown: date and action of each.
std::vector<std::string> JournalRows(CTrainingAssistWnd& panel) {
    std::vector<std::string> rows;
    for (const auto& line : panel.Journal()->m_grid.m_rows) {
        auto text = [&](size_t c) { return static_cast<CTradeDetailField&>(*line->m_cells.at(c)).m_strText; };
        rows.push_back(text(0) + " " + text(1));
    }
    return rows;
}

double InFileFormat(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

// The program around a trend-training workspace: the skin, the dialogs and the windows
// registered, the data server on loopback and the client logged in to it, message boxes
// answered "no" (and recorded).
class TrainingWorkspaceEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        EnsurePlatform();
        GetCommonVar()->Init();
        LoadProgramSkin();
        {
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            GetCommonVar()->MeasureFonts(&dc);
        }
        GetYBIndClass()->Read(platform::InstalledResourcesDir() + "/Sys.xml");
        CYBIndClass::SetUp();
        ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) +
                                                       "/resources/DlgConfig.xml"));
        SetMessageBoxHook([this](const std::string& text, const std::string&, UINT type) {
            boxes.push_back(text);
            return (type & MB_YESNO) ? IDNO : IDOK;
        });
        RegisterTrainingChartTypes();
        RegisterTrainingPanelTypes();
        ASSERT_TRUE(server.Running());
        TestLoop();
        SetDataLayerHooks({[](void* window, uint32_t msg, uint64_t wParam, int64_t lParam) {
                               ::PostMessage(static_cast<HWND>(window), msg, (WPARAM)wParam, (LPARAM)lParam);
                           },
                           std::this_thread::get_id()});
        link = std::make_unique<CMarketLink>(std::vector<HostAddress>{{"127.0.0.1", server.Port()}},
                                             TestLoop());
        link->Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(WaitUntil([&] { return home.Count(UM_CODELIST_READY) == 1; }));
        file = (home.Path() / "Data" / "training" / "totalRecord.xml").string();
    }
    void TearDown() override {
        if (link) link->Stop();
        DrainLoop();
        SetDataLayerHooks({});
        SetMessageBoxHook({});
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
    }
    // A record list of its own for the file, the program's list from now on, holding one new
    // session of the security between the dates (with short selling when canPut).
    // With hidden, the session hides its dates and its security's name.
    auto NewSession(std::shared_ptr<CTotalTrainingRecord>& list, CSecurity* security, const CIndSecuCode& code,
                    int32_t start, int32_t end, bool canPut = false, bool hidden = false) {
        list = std::make_shared<CTotalTrainingRecord>(file);
        GetDataCenter()->SetTrainingRecords(list, nullptr);
        auto record = list->CreateRecord(0, canPut ? 1 : 0, security, code, security->GetName(), hidden ? 1 : 0,
                                         hidden ? 1 : 0, 1, 1000000, 0.0003).record;
        record->StartDate = start;
        record->EndDate = end;
        return record;
    }
    // Waits until the workspace's chart has loaded its session.
    bool WaitForSession(Workspace& workspace, CTrainingRecord& record) {
        auto* chart = workspace.TrainingChart();
        return chart && platform::PumpUntil(
                            [&] { return record.TrainStatus != kTrainStatusStart && chart->GetReveal()->revealedCount > 0; },
                            20000);
    }

    CScratchHome home;
    CServerProcess server;
    std::unique_ptr<CMarketLink> link;
    std::vector<std::string> boxes;
    std::string file;
};

TEST_F(TrainingWorkspaceEndToEnd, ASessionPlayedInTheWorkspaceIsWhatTheRecordFileHoldsAfterARestart) {
    const CIndSecuCode code(1, "600036");
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    ASSERT_NE(security, nullptr);
    CTrainingRecord expected;  // what the session did, copied before the quit
    {
        std::shared_ptr<CTotalTrainingRecord> list;
        auto record = NewSession(list, security, code, 20240102, 20240329);

        Workspace workspace;
        ASSERT_TRUE(workspace.OpenTrendTraining(record.get()));
        auto* chart = workspace.TrainingChart();
        ASSERT_NE(chart, nullptr) << "leaf 1 is the training chart";
        CTrainingAssistWnd* panel = FindTrainingAssist(workspace.root.get());
        ASSERT_NE(panel, nullptr) << "leaf 2 is the panel";
        EXPECT_EQ(chart->GetTrainingLayer()->GetDataType(), PicDataLayer::kDay);
        EXPECT_EQ(chart->GetTrainingLayer()->GetPeriod(), 1);
        EXPECT_EQ(chart->FindTrainingPanel(), panel) << "the chart hands its bars to leaf 2";
        ASSERT_TRUE(platform::PumpUntil(
            [&] { return record->TrainStatus == kTrainStatusRunning && chart->GetReveal()->revealedCount > 50; },
            20000));
        EXPECT_EQ(record->BeginTrainDate, 20240102);
        const int32_t first = chart->GetReveal()->revealedCount;
        EXPECT_EQ(chart->GetReveal()->dataBegin, first - 1 - TrainingPicData::kHistoryBars)
            << "fifty bars of history before the first training bar";

        // Steps, through the panel's button as the user presses it.
        for (int i = 0; i < 3; ++i) panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
        EXPECT_EQ(chart->GetReveal()->revealedCount, first + 3);
        EXPECT_EQ(chart->GetTrainingLayer()->GetEnd(), first + 3);
        const int32_t buyDate = record->EndTrainDate;
        EXPECT_EQ(Order(*panel, CTrainingAssistWnd::kFirstOrder, 2), "买入");  // half the maximum
        ASSERT_EQ(record->trades.size(), 1u);
        EXPECT_EQ(record->trades[0].TradeDate, buyDate);
        EXPECT_EQ(JournalRows(*panel), (std::vector<std::string>{std::to_string(buyDate) + " 多开"}));

        panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
        EXPECT_EQ(Order(*panel, CTrainingAssistWnd::kFirstOrder + 1, 3), "卖出");  // a third
        ASSERT_EQ(record->trades.size(), 2u);
        EXPECT_EQ(record->trades[1].bsdir, -1);
        EXPECT_EQ(JournalRows(*panel),
                  (std::vector<std::string>{std::to_string(buyDate) + " 多开",
                                            std::to_string(record->trades[1].TradeDate) + " 多平"}));

        // Mid-session, the workspace as the user sees it: the buy marked under its bar.
        workspace.RedrawWindow();
        platform::ProcessPendingEvents();
        const std::string png = (home.Path() / "trendtraining.png").string();
        ASSERT_TRUE(platform::SaveWindowScreenshot(&workspace, png));
        if (const char* keep = std::getenv("TARROW_KEEP_SCREENSHOTS"))
            std::filesystem::copy_file(png, std::string(keep) + "/trendtraining.png",
                                       std::filesystem::copy_options::overwrite_existing);
        {
            auto overlay = chart->GetTrainingOverlay();
            int32_t index = -1;
            const int x = overlay->TimeToX(buyDate, index);
            ASSERT_GE(index, overlay->GetStartIndex());
            const chart::ChartPicProp& price = overlay->m_aPanes.front()->Prop();
            const int y = price.m_axeMain.ValueToPixel(chart->GetTrainingLayer()->GetLow(index), true) + 5;
            CClientDC dc(chart);
            int red = 0;
            for (int dy = 0; dy < 12; ++dy) red += dc.GetPixel(x, y + dy) == RGB(255, 0, 0);
            EXPECT_GT(red, 4) << "the buy's red arrow under its bar";
        }
        {
            // The journal tab shows both rows: the buy's action in red, the sale's in green.
            CTradeDetailWnd& journal = *panel->Journal();
            ASSERT_TRUE(journal.IsWindowVisible());
            ASSERT_EQ(journal.m_grid.m_rows.size(), 2u);
            CClientDC dc(&journal);
            // The thin glyphs are smoothed: a lit pixel leans clearly to red (the buy) or to
            // green (the sale).
            auto leans = [](COLORREF c, bool red) {
                const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
                return red ? r > g + 60 && r > b + 60 : g > r + 60 && g > b + 60;
            };
            for (size_t row = 0; row < 2; ++row) {
                const CRect cell = journal.m_grid.m_rows[row]->m_cells.at(1)->m_rect;
                ASSERT_FALSE(cell.IsRectEmpty());
                int lit = 0;
                for (int y = cell.top; y < cell.bottom; ++y)
                    for (int x = cell.left; x < cell.right; ++x) lit += leans(dc.GetPixel(x, y), row == 0);
                EXPECT_GT(lit, 5) << "row " << row << " shows its action";
            }
        }

        // A stop-loss a hair under the cost sells the rest at the first close below it.
        panel->StopEdit(false)->SetWindowText("0.01");
        platform::ProcessPendingEvents();
        EXPECT_DOUBLE_EQ(record->zs, 0.0001);
        for (int i = 0; i < 40 && record->trades.size() < 3 && record->TrainStatus == kTrainStatusRunning; ++i)
            panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
        ASSERT_EQ(record->trades.size(), 3u) << "the stop-loss fired";
        EXPECT_EQ(record->trades[2].comment, "0.01% 止损");
        EXPECT_EQ(record->GetPositionVolume(true), 0);

        // Auto-play: the panel steps once and sets the chart's timer; each tick steps a bar.
        const int32_t beforePlay = chart->GetReveal()->revealedCount;
        panel->ToggleAutoPlay();
        EXPECT_TRUE(panel->IsPlaying());
        EXPECT_TRUE(chart->IsAutoPlayTimerSet());
        // The chart's own timer, once a second, steps the next bar.
        ASSERT_TRUE(platform::PumpUntil([&] { return chart->GetReveal()->revealedCount > beforePlay + 1; }, 5000));
        EXPECT_EQ(chart->GetReveal()->revealedCount, beforePlay + 2);
        panel->ToggleAutoPlay();
        EXPECT_FALSE(chart->IsAutoPlayTimerSet());
        panel->EndOrResume();
        EXPECT_EQ(record->TrainStatus, kTrainStatusEnded);
        EXPECT_EQ(chart->GetToolFilePath(), "toolerr.xml");
        EXPECT_LT(record->EndTrainDate, record->EndDate);
        for (const std::string& box : boxes) ADD_FAILURE() << "unexpected message: " << box;
        expected = *record;

        // The quit: the workspace goes, the list is written at shut-down.
        workspace.root->DetachAll();
        EXPECT_TRUE(list->Save());
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
    }

    // The restart reads the file.
    CTotalTrainingRecord again(file);
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.records.size(), 1u);
    const CTrainingRecord& r = *again.records[0];
    EXPECT_EQ(r.TrainStatus, kTrainStatusEnded);
    EXPECT_EQ(r.BeginTrainDate, expected.BeginTrainDate);
    EXPECT_EQ(r.EndTrainDate, expected.EndTrainDate);
    EXPECT_EQ(r.StartDate, expected.StartDate);
    EXPECT_EQ(r.EndDate, expected.EndDate);
    EXPECT_EQ(r.TrainDays, expected.TrainDays);
    EXPECT_EQ(r.code, code);
    ASSERT_EQ(r.trades.size(), expected.trades.size());
    for (size_t i = 0; i < r.trades.size(); ++i) {
        SCOPED_TRACE(i);
        const TradeDetailItem& a = r.trades[i];
        const TradeDetailItem& b = expected.trades[i];
        EXPECT_GE(a.TradeDate, r.BeginTrainDate);
        EXPECT_LE(a.TradeDate, r.EndTrainDate);
        EXPECT_EQ(a.TradeDate, b.TradeDate);
        EXPECT_EQ(a.TradeTime, b.TradeTime);
        EXPECT_EQ(a.bsdir, b.bsdir);
        EXPECT_EQ(a.opdir, b.opdir);
        EXPECT_EQ(a.vol, b.vol);
        EXPECT_DOUBLE_EQ(a.TradePrice, InFileFormat(b.TradePrice, 3));
        EXPECT_DOUBLE_EQ(a.Turnover, InFileFormat(b.Turnover, 3));
        EXPECT_DOUBLE_EQ(a.commit, InFileFormat(b.commit, 3));
        EXPECT_EQ(a.comment, b.comment);
    }
    ASSERT_EQ(r.assets.size(), expected.assets.size());
    for (size_t i = 0; i < r.assets.size(); ++i) {
        EXPECT_GE(r.assets[i].date, uint32_t(r.BeginTrainDate));
        EXPECT_LE(r.assets[i].date, uint32_t(r.EndTrainDate));
        EXPECT_EQ(r.assets[i].date, expected.assets[i].date);
        EXPECT_DOUBLE_EQ(r.assets[i].asset, InFileFormat(expected.assets[i].asset, 2));
    }
}

}  // namespace

namespace {

// The first ex-rights event of the security served after `from`, or none.
bool FirstEventAfter(const CIndSecuCode& code, uint32_t from, CSingleCQDataPerSecu& event) {
    CSortArray<CSingleCQDataPerSecu> events;
    if (!GetAllCQData()->GetEvents(events, code)) return false;
    for (int i = 0; i < int(events.GetSize()); ++i)
        if (events[i].m_nDate > from) {
            event = events[i];
            return true;
        }
    return false;
}

// The first rights issue with a price among the security's served events, or none.
bool FirstRightsIssue(const CIndSecuCode& code, CSingleCQDataPerSecu& event) {
    uint32_t from = 20050101;
    while (FirstEventAfter(code, from, event)) {
        if (event.m_nRights != 0 && event.m_nRightsPrice != 0) return true;
        from = event.m_nDate;
    }
    return false;
}

TEST_F(TrainingWorkspaceEndToEnd, EveryOrderKindAnExRightsEventStopsAndAutoPlayThenTheSessionOpensAgain) {
    const CIndSecuCode code(1, "600036");
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    ASSERT_NE(security, nullptr);
    CSingleCQDataPerSecu event;
    ASSERT_TRUE(WaitUntil([&] { return FirstEventAfter(code, 20180101, event); }))
        << "the server's ex-rights table";
    // A session with short selling from a month before the event (served in June or July)
    // to two months after it.
    ASSERT_GE(event.m_nDate / 100 % 100, 6u);
    const int32_t start = int32_t(event.m_nDate) - 100;
    const int32_t end = int32_t(event.m_nDate) + 200;
    const int32_t expectedTrades = 6;
    {
        std::shared_ptr<CTotalTrainingRecord> list;
        auto record = NewSession(list, security, code, start, end, true);
        Workspace workspace;
        ASSERT_TRUE(workspace.OpenTrendTraining(record.get()));
        auto* chart = workspace.TrainingChart();
        CTrainingAssistWnd* panel = FindTrainingAssist(workspace.root.get());
        ASSERT_TRUE(chart && panel);
        ASSERT_TRUE(WaitForSession(workspace, *record));
        EXPECT_EQ(panel->Button(4)->GetWindowText(), "空开");

        // Long and short before the event.
        panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
        EXPECT_EQ(Order(*panel, CTrainingAssistWnd::kFirstOrder, 2), "多开");
        EXPECT_EQ(Order(*panel, CTrainingAssistWnd::kFirstOrder + 2, 4), "空开");
        ASSERT_EQ(record->trades.size(), 2u);
        EXPECT_EQ(record->trades[1].opdir, -1);
        EXPECT_EQ(JournalRows(*panel).size(), 2u);
        const int32_t longBefore = record->GetPositionVolume(true);
        ASSERT_GT(longBefore, 0);

        // Steps over the event: the account is settled before the bar after it shows.
        double cashBefore = record->leftCapital;
        int32_t longAt = longBefore;
        while (record->EndTrainDate < int32_t(event.m_nDate) && record->TrainStatus == kTrainStatusRunning) {
            cashBefore = record->leftCapital;
            longAt = record->GetPositionVolume(true);
            panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
        }
        ASSERT_GE(record->EndTrainDate, int32_t(event.m_nDate));
        const bool rightsIssue = event.m_nRights != 0 && event.m_nRightsPrice != 0;
        const bool shares = event.m_nBonus + event.m_nTransfer > 0 || (event.m_nRights != 0 && !rightsIssue);
        if (event.m_nCash > 0) {
            EXPECT_GT(record->leftCapital, cashBefore) << "the cash dividend was paid";
        }
        if (shares) {
            EXPECT_GT(record->GetPositionVolume(true), longAt) << "the bonus or new shares came";
        }
        if (rightsIssue) {
            ASSERT_GE(boxes.size(), 2u);
            EXPECT_NE(boxes[boxes.size() - 2].find("是否配股?"), std::string::npos);
            EXPECT_EQ(boxes.back(), "配股后股价下跌，是否停止播放准备卖出?");
            boxes.clear();
        }
        for (const std::string& box : boxes) ADD_FAILURE() << "unexpected message: " << box;
        boxes.clear();

        // Closing both sides in part, then stops at a hair from the cost close the rest.
        panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
        EXPECT_EQ(Order(*panel, CTrainingAssistWnd::kFirstOrder + 1, 3), "多平");
        EXPECT_EQ(Order(*panel, CTrainingAssistWnd::kFirstOrder + 3, 0), "空平");
        ASSERT_EQ(record->trades.size(), 4u);
        EXPECT_EQ(record->GetPositionVolume(false), 0);
        EXPECT_EQ(JournalRows(*panel).back().substr(9), "空平");
        if (const char* keep = std::getenv("TARROW_KEEP_SCREENSHOTS")) {
            workspace.RedrawWindow();
            platform::ProcessPendingEvents();
            platform::SaveWindowScreenshot(&workspace, std::string(keep) + "/trendtraining-short.png");
        }
        panel->StopEdit(true)->SetWindowText("0.01");
        panel->StopEdit(false)->SetWindowText("0.01");
        platform::ProcessPendingEvents();
        for (int i = 0; i < 40 && record->GetPositionVolume(true) > 0; ++i)
            panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
        ASSERT_EQ(record->trades.size(), 5u) << "a stop fired";
        EXPECT_EQ(record->GetPositionVolume(true), 0);
        EXPECT_NE(record->trades[4].comment.find("0.01% 止"), std::string::npos) << record->trades[4].comment;
        EXPECT_EQ(JournalRows(*panel).size(), 5u);
        // One more buy, left open to the end.
        EXPECT_EQ(Order(*panel, CTrainingAssistWnd::kFirstOrder, 5), "多开");
        panel->StopEdit(true)->SetWindowText("");
        panel->StopEdit(false)->SetWindowText("");
        platform::ProcessPendingEvents();

        // Auto-play to the end of the period, one tick at a time.
        panel->ToggleAutoPlay();
        ASSERT_TRUE(panel->IsPlaying());
        for (int i = 0; i < 400 && panel->IsPlaying(); ++i) chart->SendMessage(WM_TIMER, kAutoPlayTimerId, 0);
        EXPECT_FALSE(panel->IsPlaying());
        EXPECT_FALSE(chart->IsAutoPlayTimerSet());
        EXPECT_EQ(record->TrainStatus, kTrainStatusEnded);
        EXPECT_EQ(record->EndTrainDate, record->EndDate);
        EXPECT_EQ(boxes, std::vector<std::string>{"训练周期结束"});
        EXPECT_EQ(record->trades.size(), size_t(expectedTrades));
        EXPECT_EQ(JournalRows(*panel).size(), size_t(expectedTrades));
        workspace.root->DetachAll();
        EXPECT_TRUE(list->Save());
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
    }

    // After a restart the session is found in the file and its workspace shows it as it ended.
    auto again = std::make_shared<CTotalTrainingRecord>(file);
    ASSERT_TRUE(again->Load());
    ASSERT_EQ(again->records.size(), 1u);
    GetDataCenter()->SetTrainingRecords(again, nullptr);
    CTrainingRecord& record = *again->records[0];
    EXPECT_EQ(record.TrainStatus, kTrainStatusEnded);
    EXPECT_EQ(record.trades.size(), size_t(expectedTrades));
    Workspace workspace;
    ASSERT_TRUE(workspace.OpenTrendTraining(&record));
    ASSERT_TRUE(WaitForSession(workspace, record));
    auto* chart = workspace.TrainingChart();
    CTrainingAssistWnd* panel = FindTrainingAssist(workspace.root.get());
    ASSERT_TRUE(chart && panel);
    EXPECT_EQ(JournalRows(*panel).size(), size_t(expectedTrades));
    CFloatDayItem last;
    ASSERT_TRUE(chart->GetTrainingLayer()->LoadedBar(chart->GetReveal()->revealedCount - 1, last));
    EXPECT_EQ(int32_t(last.m_nTime), record.EndDate) << "the chart shows the session up to its end";
    boxes.clear();
    panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_EQ(boxes, std::vector<std::string>{"训练周期结束，无法继续训练"});
    workspace.root->DetachAll();
}

}  // namespace

namespace {

// The bars a session revealed by its button and by auto-play stay revealed whatever happens
// to the process: killed after the steps (the file and journal copied as they stand, with
// the journal's writer held), the next start opens the session on the same bar, with the
// same asset curve, and the trader cannot step into bars he has seen.
TEST_F(TrainingWorkspaceEndToEnd, BarsRevealedByStepsAndAutoPlayAreThereAfterAKill) {
    const CIndSecuCode code(1, "600036");
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    ASSERT_NE(security, nullptr);
    const std::string killed = (home.Path() / "killed" / "totalRecord.xml").string();
    CTrainingRecord live;
    int32_t revealed = 0;
    {
        std::shared_ptr<CTotalTrainingRecord> list;
        auto record = NewSession(list, security, code, 20240102, 20240329);
        Workspace workspace;
        ASSERT_TRUE(workspace.OpenTrendTraining(record.get()));
        ASSERT_TRUE(WaitForSession(workspace, *record));
        auto* chart = workspace.TrainingChart();
        CTrainingAssistWnd* panel = FindTrainingAssist(workspace.root.get());
        ASSERT_TRUE(chart && panel);
        list->Flush();
        ASSERT_NE(list->Journal(), nullptr);
        list->Journal()->Hold(true);  // nothing reaches the file itself from here on
        const int32_t first = chart->GetReveal()->revealedCount;
        for (int i = 0; i < 6; ++i) panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
        panel->ToggleAutoPlay();
        ASSERT_TRUE(panel->IsPlaying());
        for (int i = 0; i < 3; ++i) chart->SendMessage(WM_TIMER, kAutoPlayTimerId, 0);
        revealed = chart->GetReveal()->revealedCount;
        ASSERT_EQ(revealed, first + 10);
        // The kill, mid-auto-play.
        fs::create_directories(fs::path(killed).parent_path());
        fs::copy_file(file, killed);
        if (fs::exists(file + ".journal")) fs::copy_file(file + ".journal", killed + ".journal");
        panel->ToggleAutoPlay();
        live = *record;
        list->Journal()->Hold(false);
        workspace.root->DetachAll();
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
    }

    auto again = std::make_shared<CTotalTrainingRecord>(killed);
    ASSERT_TRUE(again->Load());
    ASSERT_EQ(again->records.size(), 1u);
    CTrainingRecord& record = *again->records[0];
    EXPECT_EQ(record.EndTrainDate, live.EndTrainDate);
    EXPECT_EQ(record.TrainStatus, kTrainStatusRunning);
    ASSERT_EQ(record.assets.size(), live.assets.size());
    for (size_t i = 0; i < record.assets.size(); ++i) {
        EXPECT_EQ(record.assets[i].date, live.assets[i].date);
        EXPECT_DOUBLE_EQ(record.assets[i].asset, InFileFormat(live.assets[i].asset, 2));
    }
    GetDataCenter()->SetTrainingRecords(again, nullptr);
    Workspace workspace;
    ASSERT_TRUE(workspace.OpenTrendTraining(&record));
    ASSERT_TRUE(WaitForSession(workspace, record));
    auto* chart = workspace.TrainingChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->GetReveal()->revealedCount, revealed) << "resumed on the bar the kill left";
    CFloatDayItem last;
    ASSERT_TRUE(chart->GetTrainingLayer()->LoadedBar(chart->GetReveal()->revealedCount - 1, last));
    EXPECT_EQ(int32_t(last.m_nTime), live.EndTrainDate);
    for (const std::string& box : boxes) ADD_FAILURE() << "unexpected message: " << box;
    workspace.root->DetachAll();
}

// An order the disk cannot take (full) is shown as done and told at once, over the window,
// with the file and the reason; once there is room again the next order's save writes both.
// Told at the order also when the journal still takes the entry (the last block of the
// journal has room) and only the record file's rewrite, on the writer thread, fails; and
// told once, not again at the next bar.
int FullDiskForTheRecordFile(const std::string& path) {
    return path.find("totalRecord.xml") != std::string::npos ? ENOSPC : 0;
}
int FullDiskButTheJournalFits(const std::string& path) {
    return path.find("totalRecord.xml") != std::string::npos && path.find(".journal") == std::string::npos
               ? ENOSPC
               : 0;
}

TEST_F(TrainingWorkspaceEndToEnd, AnOrderOnAFullDiskIsToldAndSavedWhenRoomReturns) {
    const CIndSecuCode code(1, "600036");
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    ASSERT_NE(security, nullptr);
    InstallRecordSaveMessages();
    const struct {
        const char* disk;
        int (*hook)(const std::string&);
    } disks[] = {{"the file and its journal refused", FullDiskForTheRecordFile},
                 {"the journal takes the entry, the file does not", FullDiskButTheJournalFits}};
    for (const auto& disk : disks) {
        SCOPED_TRACE(disk.disk);
        boxes.clear();
        fs::remove(file);
        fs::remove(file + ".journal");
        {
            std::shared_ptr<CTotalTrainingRecord> list;
            auto record = NewSession(list, security, code, 20240102, 20240329);
            Workspace workspace;
            ASSERT_TRUE(workspace.OpenTrendTraining(record.get()));
            ASSERT_TRUE(WaitForSession(workspace, *record));
            CTrainingAssistWnd* panel = FindTrainingAssist(workspace.root.get());
            ASSERT_NE(panel, nullptr);
            panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
            list->Flush();
            atomic_file_testing::SetWriteFailureHook(disk.hook);
            EXPECT_EQ(Order(*panel, CTrainingAssistWnd::kFirstOrder, 2), "买入");
            ASSERT_EQ(record->trades.size(), 1u) << "the order is done";
            ASSERT_TRUE(platform::PumpUntil([&] { return !boxes.empty(); }, 5000)) << "told at the order";
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find("交易记录未能保存"), std::string::npos) << boxes[0];
            EXPECT_NE(boxes[0].find(fs::path(file).filename().string()), std::string::npos) << boxes[0];
            EXPECT_NE(boxes[0].find("磁盘空间已满"), std::string::npos) << boxes[0];
            panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);  // the same full disk
            list->Flush();
            platform::ProcessPendingEvents();
            EXPECT_EQ(boxes.size(), 1u) << "told once";
            atomic_file_testing::SetWriteFailureHook(nullptr);
            panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
            EXPECT_EQ(Order(*panel, CTrainingAssistWnd::kFirstOrder + 1, 3), "卖出");
            list->Flush();
            workspace.root->DetachAll();
            GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
        }
        platform::ProcessPendingEvents();
        EXPECT_EQ(boxes.size(), 1u);
        CTotalTrainingRecord again(file);
        ASSERT_TRUE(again.Load());
        ASSERT_EQ(again.records.size(), 1u);
        ASSERT_EQ(again.records[0]->trades.size(), 2u) << "the purchase the full disk refused is there";
        EXPECT_EQ(again.records[0]->trades[0].bsdir, 1);
        EXPECT_EQ(again.records[0]->trades[1].bsdir, -1);
    }
    CTotalTrainingRecord::SetFailureHandler(nullptr);
}

TEST_F(TrainingWorkspaceEndToEnd, ARightsIssueSubscribedThenStoppedAtIsSettledOnce) {
    const CIndSecuCode code(1, "600036");
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    ASSERT_NE(security, nullptr);
    CSingleCQDataPerSecu event;
    ASSERT_TRUE(WaitUntil([&] { return FirstRightsIssue(code, event); })) << "a rights issue among the served events";
    ASSERT_GE(event.m_nDate / 100 % 100, 6u);
    // Subscribe, then stop to sell; later questions are answered no.
    int stops = 0;
    SetMessageBoxHook([this, &stops](const std::string& text, const std::string&, UINT type) {
        boxes.push_back(text);
        if (!(type & MB_YESNO)) return IDOK;
        if (text.find("是否配股?") != std::string::npos) return IDYES;
        return stops++ == 0 ? IDYES : IDNO;
    });
    std::shared_ptr<CTotalTrainingRecord> list;
    auto record = NewSession(list, security, code, int32_t(event.m_nDate) - 100, int32_t(event.m_nDate) + 100);
    Workspace workspace;
    ASSERT_TRUE(workspace.OpenTrendTraining(record.get()));
    CTrainingAssistWnd* panel = FindTrainingAssist(workspace.root.get());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(WaitForSession(workspace, *record));
    panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_EQ(Order(*panel, CTrainingAssistWnd::kFirstOrder, 3), "买入");  // a third of the money
    const int32_t held = record->GetPositionVolume(true);
    ASSERT_GT(held, 0);

    // Steps up to the prompt: the rights are bought, then the step stops short of the event.
    int32_t clock = 0;
    while (stops == 0 && record->EndTrainDate < int32_t(event.m_nDate)) {
        clock = record->EndTrainDate;
        panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    }
    ASSERT_EQ(stops, 1) << "both questions were asked";
    EXPECT_EQ(record->EndTrainDate, clock) << "the stopped step left the clock where it was";
    const int32_t subscribed = record->GetPositionVolume(true);
    EXPECT_GT(subscribed, held) << "the rights shares were bought";
    // The subscription is a holding of the long book, not a trade of the journal.
    ASSERT_EQ(record->trades.size(), 1u);
    ASSERT_FALSE(record->CallPos->holdings.empty());
    EXPECT_LE(record->CallPos->holdings.back().date, clock) << "dated at the clock's bar, never after it";
    EXPECT_EQ(JournalRows(*panel).size(), 1u);

    // The next step goes past the event without settling it a second time.
    const double cash = record->leftCapital;
    panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_GE(record->EndTrainDate, int32_t(event.m_nDate));
    EXPECT_EQ(record->GetPositionVolume(true), subscribed);
    EXPECT_EQ(record->trades.size(), 1u);
    EXPECT_DOUBLE_EQ(record->leftCapital, cash);
    EXPECT_EQ(stops, 1) << "no second stop question";
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const std::string& b) { return b.find("是否配股?") != std::string::npos; }),
              1)
        << "the subscription is not offered again";
    workspace.root->DetachAll();
}

}  // namespace

namespace {

// Lit pixels of the column at x between a bar's high and low in the price pane, read from
// the window as last painted (no redraw is forced).
int LitInColumn(TrainingKlineWnd& chart, int x, int32_t bar) {
    auto overlay = chart.GetTrainingOverlay();
    const chart::ChartPicProp& price = overlay->m_aPanes.front()->Prop();
    TrainingPicData* layer = chart.GetTrainingLayer();
    const COLORREF background = GetCommonVar()->Colors()[CommonColor::uniPic_BackGround];
    CClientDC dc(&chart);
    int lit = 0;
    for (int y = price.PriceToY(layer->GetHigh(bar), true); y <= price.PriceToY(layer->GetLow(bar), true); ++y)
        lit += (dc.GetPixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF);
    return lit;
}

// Zoomed out wider than all the bars before the clock: each zoom asks the server for older
// bars, and the last answers bring none. What is on screen and the index <-> x mapping the
// cursor uses must still agree: the newest bar is drawn where the mapping puts it, and the
// cursor at the last bar stands on it.
TEST_F(TrainingWorkspaceEndToEnd, ZoomedOutPastTheFirstBarTheBarsShowWhereTheCursorMapsThem) {
    const CIndSecuCode code(1, "600036");
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    ASSERT_NE(security, nullptr);
    std::shared_ptr<CTotalTrainingRecord> list;
    auto record = NewSession(list, security, code, 20240102, 20240131);
    {
        Workspace workspace;
        ASSERT_TRUE(workspace.OpenTrendTraining(record.get()));
        auto* chart = workspace.TrainingChart();
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(WaitForSession(workspace, *record));
        ASSERT_TRUE(platform::PumpUntil([&] { return chart->GetReveal()->revealedCount > 50; }, 20000));
        auto overlay = chart->GetTrainingOverlay();
        TrainingPicData* layer = chart->GetTrainingLayer();
        const int32_t last = chart->GetReveal()->revealedCount - 1;

        const CRect plot = overlay->m_aPanes.front()->Prop().m_rcPlot;
        platform::InjectMouse(chart, WM_LBUTTONDOWN, plot.CenterPoint().x, plot.CenterPoint().y);
        platform::InjectMouse(chart, WM_LBUTTONUP, plot.CenterPoint().x, plot.CenterPoint().y);
        platform::ProcessPendingEvents();
        // The keys as the workspace hands them to the chart it holds.
        auto key = [&](UINT vk) { chart->OnElementKeyDown(vk, 1, 0); };
        if (overlay->m_bCursorMode) key(VK_ESCAPE);
        int32_t widest = overlay->GetVisibleCount();
        for (int k = 0; k < 10; ++k) {
            SCOPED_TRACE(k);
            const int32_t before = overlay->GetVisibleCount();
            key(VK_DOWN);
            platform::ProcessPendingEvents();
            if (overlay->GetVisibleCount() == before) break;  // as wide as the zoom goes
            widest = overlay->GetVisibleCount();
            // Each zoom opens the view to older bars and asks for them; the answer settles
            // where the first bar is.
            ASSERT_TRUE(platform::PumpUntil([&] { return chart->GetReveal()->dataBegin > 0; }, 20000));
            platform::ProcessPendingEvents();
            EXPECT_GT(LitInColumn(*chart, overlay->IndexToX(last), last), 2)
                << "the newest bar is drawn at its mapped x (start " << overlay->GetStartIndex()
                << ", " << overlay->GetVisibleCount() << " slots)";
        }
        ASSERT_GT(widest, last - layer->GetBegin()) << "the zoom reached past the first bar";
        EXPECT_EQ(overlay->GetStartIndex(), layer->GetBegin()) << "the bars start at the left";
        EXPECT_EQ(overlay->GetEndIndex(), last + 1);

        // Cursor mode, then to the last bar: the crosshair stands on the newest bar.
        key(VK_LEFT);
        for (int k = 0; k < 30; ++k) key(VK_RIGHT);
        key(VK_END);
        platform::ProcessPendingEvents();
        ASSERT_TRUE(overlay->m_bCursorMode);
        EXPECT_EQ(overlay->GetCursorIndex(), last);
        workspace.root->DetachAll();
    }
    GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
}

}  // namespace

namespace {

std::string Text(const char* format, int a, int b = 0, int c = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Every way the program writes one of these days, or begins to: yyyymmdd (journal, records),
// a year followed by "/", ".", "-" or "年" (axis, tips, panel, review, prompts, value panel),
// "mm/dd" (value panel), "m月d日" and "yy年" (intraday popup).
std::set<std::string> DateWritings(const std::vector<uint32_t>& dates) {
    std::set<std::string> out;
    for (uint32_t d : dates) {
        const int y = int(d / 10000), m = int(d / 100 % 100), day = int(d % 100);
        out.insert(std::to_string(d));
        for (const char* after : {"/", ".", "-", "年"}) out.insert(std::to_string(y) + after);
        out.insert(Text("%02d/%02d", m, day));
        out.insert(Text("%d月%d日", m, day));
        out.insert(Text("%02d年", y % 100));
    }
    return out;
}

// The texts that name a date or the security, with what they name.
std::vector<std::string> Revealing(const std::vector<std::string>& shown, const std::set<std::string>& dates,
                                   const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& text : shown) {
        for (const std::string& d : dates)
            if (text.find(d) != std::string::npos) out.push_back(text + "  <- " + d);
        for (const std::string& n : names)
            if (text.find(n) != std::string::npos) out.push_back(text + "  <- " + n);
    }
    return out;
}

TEST_F(TrainingWorkspaceEndToEnd, AHiddenSessionWritesNoDateAndNoNameAnywhereUntilItEnds) {
    // A session hiding its dates and name beside an analysis chart of the same security,
    // played as a trader plays it: a buy, a rights issue asked about, a stop-loss, the value
    // panel taken over from the analysis chart, the trade tip of the buy's arrow, the
    // hover labels, the review tab. Every text that goes to the screen meanwhile (drawn,
    // set as a window's text or title, or put in a message box) is looked at.
    const CIndSecuCode code(1, "600036");
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    ASSERT_NE(security, nullptr);
    CSingleCQDataPerSecu event;
    ASSERT_TRUE(WaitUntil([&] { return FirstRightsIssue(code, event); })) << "a rights issue among the served events";
    ASSERT_GE(event.m_nDate / 100 % 100, 6u);

    // The analysis chart first, its value panel showing the security's name.
    HostWnd analysisHost(700, 500);
    analysisHost.ShowWindow(SW_SHOW);
    CKlineChartWnd analysis;
    ASSERT_TRUE(analysis.Create(&analysisHost));
    analysis.MoveWindow(0, 0, 700, 500);
    analysis.SetPeriod(4, 1);
    analysis.SetSecurity(code, nullptr);
    analysis.OnDataChanged();
    analysis.AttachData();
    ASSERT_TRUE(platform::PumpUntil([&] { return analysis.GetDataLayer()->GetEnd() > 100; }, 20000));
    analysis.GetChartOverlayPtr()->Layout();
    analysis.RedrawWindow();
    analysis.OnElementKeyDown(VK_LEFT, 1, 0);
    analysis.RedrawWindow();
    platform::ProcessPendingEvents();
    chart::CDlgValueBar* valuePanel = chart::GetValueBar(false);
    ASSERT_NE(valuePanel, nullptr);
    EXPECT_EQ(valuePanel->m_strTitle, security->GetName()) << "the analysis chart's panel names it";

    std::vector<std::string> shown;
    bool watching = false;
    platform::SetShownTextWatch([&](const std::string& text) {
        if (watching) shown.push_back(text);
    });
    std::shared_ptr<CTotalTrainingRecord> list;
    auto record = NewSession(list, security, code, int32_t(event.m_nDate) - 100, int32_t(event.m_nDate) + 100,
                             false, true);
    // The analysis chart stays open behind the training workspace, as another tab.
    analysisHost.ShowWindow(SW_HIDE);
    watching = true;
    Workspace workspace;
    ASSERT_TRUE(workspace.OpenTrendTraining(record.get()));
    auto* chart = workspace.TrainingChart();
    CTrainingAssistWnd* panel = FindTrainingAssist(workspace.root.get());
    ASSERT_TRUE(chart && panel);
    ASSERT_TRUE(WaitForSession(workspace, *record));
    GetCommonVar()->SetCurrentElement(chart);

    panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    const int32_t buyDate = record->EndTrainDate;
    EXPECT_EQ(Order(*panel, CTrainingAssistWnd::kFirstOrder, 3), "买入");
    ASSERT_EQ(record->trades.size(), 1u);
    while (record->EndTrainDate < int32_t(event.m_nDate) && record->TrainStatus == kTrainStatusRunning)
        panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], event.GetDescription(false) + "是否配股?") << "the rights issue without its date";
    panel->StopEdit(false)->SetWindowText("0.01");
    platform::ProcessPendingEvents();
    for (int i = 0; i < 40 && record->trades.size() < 2 && record->TrainStatus == kTrainStatusRunning; ++i)
        panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    ASSERT_EQ(record->trades.size(), 2u) << "the stop-loss sold";
    EXPECT_EQ(JournalRows(*panel), (std::vector<std::string>{"-- 多开", "-- 多平"}));

    // The value panel follows the training chart now; its rows, caption and all.
    auto overlay = chart->GetTrainingOverlay();
    workspace.RedrawWindow();
    chart->OnElementKeyDown(VK_LEFT, 1, 0);
    ASSERT_TRUE(overlay->m_bCursorMode);
    ASSERT_TRUE(valuePanel->IsWindowVisible());
    EXPECT_EQ(valuePanel->GetOwnerChart(), chart);
    chart->RedrawWindow();
    valuePanel->RedrawWindow();
    platform::ProcessPendingEvents();
    EXPECT_EQ(valuePanel->m_strTitle, chart::CDlgValueBar::kPlainCaption);
    ASSERT_FALSE(valuePanel->Lines().empty());
    EXPECT_EQ(valuePanel->Lines()[0].text, "日期");
    EXPECT_EQ(valuePanel->Lines()[1].text, "--");
    chart->OnElementKeyDown(VK_ESCAPE, 1, 0);

    // Over the buy's arrow: no time label; the trade tip's table without its day.
    int32_t index = -1;
    const int x = overlay->TimeToX(buyDate, index);
    ASSERT_GE(index, overlay->GetStartIndex());
    const chart::ChartPicProp& price = overlay->m_aPanes.front()->Prop();
    const CPoint arrow(x, price.m_axeMain.ValueToPixel(chart->GetTrainingLayer()->GetLow(index), true) + 15);
    chart::CTipMulti* tip = chart::GetTipMulti(true);
    ASSERT_NE(tip, nullptr);
    chart->TipOverlay()->UpdateTip(true, arrow);
    EXPECT_FALSE(chart->TipOverlay()->m_timeLayer.IsShown());
    EXPECT_TRUE(chart->TipOverlay()->m_valueLayer.IsShown()) << "the price under the mouse still shows";
    chart->TipOverlay()->CollectTips(arrow);
    tip->PlaceAt(CPoint(300, 300), CSize(1600, 1000));
    ASSERT_TRUE(tip->IsTradeTable());
    tip->RedrawWindow();
    platform::ProcessPendingEvents();
    if (const char* keep = std::getenv("TARROW_KEEP_SCREENSHOTS")) {
        platform::SaveWindowScreenshot(&workspace, std::string(keep) + "/hidden-session.png");
        platform::SaveWindowScreenshot(tip, std::string(keep) + "/hidden-session-tip.png");
    }
    tip->HideUnlessHovered(CPoint(-100000, -100000));
    chart->TipOverlay()->HideLabels();

    // Over the rights issue's mark at the foot of the price pane: what it gave, not when.
    int32_t eventIndex = -1;
    const int eventX = overlay->TimeToX(int64_t(event.m_nDate), eventIndex);
    ASSERT_GE(eventIndex, overlay->GetStartIndex()) << "the mark is on the chart";
    const CPoint mark(eventX, price.m_rcPane.bottom - 3);
    std::vector<std::string> markTip;
    ASSERT_EQ(price.GetTipText(markTip, mark), 1);
    ASSERT_EQ(markTip.size(), 2u);
    EXPECT_EQ(markTip[1], event.GetDescription(false));
    // Return in cursor mode opens no day's intraday chart with its name and date.
    chart->OnElementKeyDown(VK_LEFT, 1, 0);
    chart->OnElementKeyDown(VK_RETURN, 1, 0);
    platform::ProcessPendingEvents();
    EXPECT_TRUE(!chart::GetIntradayPopup(false) || !chart::GetIntradayPopup(false)->IsWindowVisible());
    chart->OnElementKeyDown(VK_ESCAPE, 1, 0);

    // The review tab, and the whole workspace painted once more.
    panel->OnButtonCommand(CTrainingAssistWnd::kTabReview);
    workspace.RedrawWindow();
    platform::ProcessPendingEvents();
    watching = false;

    std::vector<uint32_t> dates = {event.m_nDate};
    for (const TradeDetailItem& t : record->trades) dates.push_back(uint32_t(t.TradeDate));
    // The days the session draws: the layer holds the whole history before them too, for
    // its indicators, whose days of the month recur in any text of a date.
    CFloatDayItem bar;
    for (int32_t i = std::max(chart->GetTrainingLayer()->GetBegin(), chart->GetReveal()->dataBegin);
         chart->GetTrainingLayer()->LoadedBar(i, bar); ++i)
        dates.push_back(uint32_t(bar.m_nTime));
    const std::set<std::string> writings = DateWritings(dates);
    std::string name = security->GetName();
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    const std::vector<std::string> names = {name, code.m_strCode};
    ASSERT_GT(shown.size(), 100u);
    for (const std::string& leak : Revealing(shown, writings, names)) ADD_FAILURE() << "shown: " << leak;

    // Ended, the session shows what it hid: the same watch sees the days and the name.
    panel->EndOrResume();
    ASSERT_EQ(record->TrainStatus, kTrainStatusEnded);
    shown.clear();
    watching = true;
    chart->OnElementKeyDown(VK_LEFT, 1, 0);
    panel->OnButtonCommand(CTrainingAssistWnd::kTabJournal);
    workspace.RedrawWindow();
    valuePanel->RedrawWindow();
    platform::ProcessPendingEvents();
    watching = false;
    EXPECT_EQ(valuePanel->m_strTitle, security->GetName());
    markTip.clear();
    ASSERT_EQ(price.GetTipText(markTip, mark), 1);
    EXPECT_EQ(markTip.at(1), event.GetDescription()) << "the mark's tip tells the day again";
    EXPECT_FALSE(Revealing(shown, writings, {name}).empty()) << "the watch sees what an ended session shows";
    chart->OnElementKeyDown(VK_ESCAPE, 1, 0);
    platform::SetShownTextWatch({});
    GetCommonVar()->SetCurrentElement(nullptr);
    workspace.root->DetachAll();
    analysis.DestroyWindow();
}

TEST_F(TrainingWorkspaceEndToEnd, AStopOnTheSessionsLastBarLeavesTheAssetWhatTheAccountHolds) {
    const CIndSecuCode code(1, "600036");
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    ASSERT_NE(security, nullptr);
    std::shared_ptr<CTotalTrainingRecord> list;
    auto record = NewSession(list, security, code, 20240102, 20240229);
    Workspace workspace;
    ASSERT_TRUE(workspace.OpenTrendTraining(record.get()));
    auto* chart = workspace.TrainingChart();
    CTrainingAssistWnd* panel = FindTrainingAssist(workspace.root.get());
    ASSERT_TRUE(chart && panel);
    ASSERT_TRUE(WaitForSession(workspace, *record));
    panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_EQ(Order(*panel, CTrainingAssistWnd::kFirstOrder, 0), "买入");  // all the money
    const TrainingReveal& reveal = *chart->GetReveal();
    while (reveal.revealedCount < reveal.revealLimit - 1) panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    ASSERT_EQ(record->TrainStatus, kTrainStatusRunning);
    ASSERT_EQ(record->trades.size(), 1u);

    // A stop that the last bar's close crosses: half the way from the cost to it.
    CFloatDayItem last;
    ASSERT_TRUE(chart->GetTrainingLayer()->LoadedBar(reveal.revealedCount, last));
    const double cost = record->CallPos->aveCost;
    const double move = (last.m_fClose - cost) / cost * 100;
    ASSERT_GT(std::fabs(move), 0.05) << "the last close moved from the cost";
    panel->StopEdit(move > 0)->SetWindowText(Text("%d.%02d", int(std::fabs(move) / 2), int(std::fabs(move) * 50) % 100));
    platform::ProcessPendingEvents();
    panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_EQ(reveal.revealedCount, reveal.revealLimit) << "the last bar";
    ASSERT_EQ(record->trades.size(), 2u) << "the stop sold on it";
    ASSERT_EQ(record->GetPositionVolume(true), 0);
    EXPECT_GT(record->trades[1].commit, 0) << "the sale paid its fee";
    ASSERT_FALSE(record->assets.empty());
    EXPECT_EQ(record->assets.back().date, uint32_t(last.m_nTime));
    EXPECT_NEAR(record->assets.back().asset, record->leftCapital, 1e-6);
    // As the panel shows it: 当前资产 equals 可用余额 with nothing held.
    EXPECT_EQ(panel->Item(26).text, panel->Item(27).text);
    EXPECT_EQ(panel->Item(38).text, "0.00");

    // The period ends there; the account stays as it is.
    boxes.clear();
    panel->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_EQ(boxes, std::vector<std::string>{"训练周期结束"});
    EXPECT_EQ(panel->Item(26).text, panel->Item(27).text);
    workspace.root->DetachAll();
}

// One session runs at a time, whoever resumes it. Session A (万科A) is played and ended early
// in the trend-training workspace; session C (浦发银行) starts there and buys in. The report
// list stops C and resumes A from its menu: the open trend workspace shows A, running, in
// place of C, and steps A. C, brought back there from the list to be looked at, offers
// 继续交易, which is refused with the list's words while A runs: C stays ended, and the record
// file holds one running session throughout.
TEST_F(TrainingWorkspaceEndToEnd, TheListsResumeShowsItsSessionInTheTrendWorkspaceAndNoSecondOneRuns) {
    CSecurity* vanke = GetDataCenter()->FindSecurity(CIndSecuCode(2, "000002"));
    CSecurity* pufa = GetDataCenter()->FindSecurity(CIndSecuCode(1, "600000"));
    ASSERT_TRUE(vanke && pufa);
    RegisterTrainingElementTypes();
    auto list = std::make_shared<CTotalTrainingRecord>(file);
    GetDataCenter()->SetTrainingRecords(list, nullptr);
    Workspace trend;
    std::vector<std::shared_ptr<CTrainingRecord>> opened;
    // As the program opens a session: the trend-training workspace, already open, loaded
    // again with the session as its context.
    SetTrainingSessionOpener([&](const std::shared_ptr<CTrainingRecord>& r) {
        opened.push_back(r);
        trend.OpenTrendTraining(r.get());
    });
    struct Unset {
        ~Unset() { SetTrainingSessionOpener(nullptr); }
    } unset;
    auto panel = [&] { return FindTrainingAssist(trend.root.get()); };
    auto clickEndItem = [&] {
        const CPoint at = panel()->Item(CTrainingAssistWnd::kEndItem).rect.CenterPoint();
        panel()->OnElementLButtonUp(0, at.x, at.y);
    };
    auto runningOnDisk = [&] {
        list->Flush();
        CTotalTrainingRecord disk(file);
        EXPECT_TRUE(disk.Load());
        std::vector<std::string> codes;
        for (const auto& r : disk.records)
            if (r->TrainStatus == kTrainStatusRunning) codes.push_back(r->code.m_strCode);
        return codes;
    };
    auto start = [&](CSecurity* security) {
        auto made = list->CreateRecord(0, 0, security, security->GetCode(), security->GetName(), 0, 0, 1, 1000000,
                                       0.0003);
        EXPECT_EQ(made.refusal, SessionRefusal::kNone);
        if (made.record) {
            made.record->StartDate = 20240102;
            made.record->EndDate = 20240329;
            OpenTrainingSession(made.record);  // as the set-up page's start opens it
        }
        return made.record;
    };

    // A: played a few bars and ended early.
    const auto a = start(vanke);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(WaitForSession(trend, *a));
    panel()->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    panel()->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    clickEndItem();  // 结束交易
    ASSERT_EQ(a->TrainStatus, kTrainStatusEnded);
    ASSERT_NE(a->EndTrainDate, a->EndDate);

    // C: started and bought into.
    const auto c = start(pufa);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(WaitForSession(trend, *c));
    panel()->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_EQ(Order(*panel(), CTrainingAssistWnd::kFirstOrder, 2), "买入");
    ASSERT_EQ(c->TrainStatus, kTrainStatusRunning);
    ASSERT_EQ(runningOnDisk(), std::vector<std::string>{"600000"});

    // The report list of the training workspace: 停止训练 on C, 恢复训练 on A.
    TrainingLayoutHost reports(1200, 760, "training");
    {
        tinyxml2::XMLDocument doc;
        const std::string layout = std::string(TARROW_SOURCE_DIR) + "/resources/layout/training.xlay";
        ASSERT_EQ(doc.LoadFile(layout.c_str()), tinyxml2::XML_SUCCESS);
        reports.Root().ReadViewProp(doc.RootElement()->FirstChildElement("ViewProp"));
        reports.Root().Load(doc.RootElement());
        reports.RecalcLayout();
        reports.Root().AttachAll();
    }
    auto* report = dynamic_cast<TrainingReportWnd*>(reports.Root().FindLeafById(3));
    ASSERT_NE(report, nullptr);
    auto rowCentre = [&](const std::shared_ptr<CTrainingRecord>& r) {
        size_t row = 0;
        for (size_t i = 0; i < list->records.size(); ++i)
            if (list->records[i] == r) row = list->records.size() - 1 - i;
        const GridLine& l = *report->m_grid.m_rows.at(row);
        return CPoint((l.left + l.right) / 2, (l.top + l.bottom) / 2);
    };
    auto menuCommandOn = [&](const std::shared_ptr<CTrainingRecord>& r) {
        const CPoint at = rowCentre(r);
        CMenu menu;
        menu.CreatePopupMenu();
        EXPECT_EQ(report->BuildContextMenu(&menu, at.x, at.y), 1);
        std::string text;
        menu.GetMenuString(0, text, MF_BYPOSITION);
        report->OnLayoutCommand(TrainingReportWnd::kStopResumeCommand, 0);
        return text;
    };
    EXPECT_EQ(menuCommandOn(c), "停止训练");
    ASSERT_EQ(c->TrainStatus, kTrainStatusEnded);
    boxes.clear();
    EXPECT_EQ(menuCommandOn(a), "恢复训练");
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(a->TrainStatus, kTrainStatusRunning);
    EXPECT_EQ(opened, (std::vector<std::shared_ptr<CTrainingRecord>>{a, c, a}));

    // The trend workspace shows A now: its chart, its panel, and its steps.
    ASSERT_TRUE(WaitForSession(trend, *a));
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->GetRecord(), a.get());
    EXPECT_EQ(trend.TrainingChart()->GetRecord(), a.get());
    EXPECT_EQ(trend.TrainingChart()->GetTrainingLayer()->GetRecord(), a.get());
    EXPECT_EQ(panel()->Item(0).text, "万科A");
    EXPECT_EQ(panel()->Item(2).text, "000002");
    EXPECT_EQ(panel()->Item(CTrainingAssistWnd::kEndItem).text, "结束交易");
    const int32_t reached = a->EndTrainDate;
    const size_t cTrades = c->trades.size();
    const int32_t cReached = c->EndTrainDate;
    panel()->OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_GT(a->EndTrainDate, reached);
    EXPECT_EQ(c->EndTrainDate, cReached);
    EXPECT_EQ(runningOnDisk(), std::vector<std::string>{"000002"});

    // C brought back to be looked at (a double-click on its row): 继续交易 is refused.
    const CPoint cRow = rowCentre(c);
    report->OnElementLButtonDblClk(0, cRow.x, cRow.y);
    ASSERT_EQ(opened.back(), c);
    ASSERT_TRUE(WaitForSession(trend, *c));
    ASSERT_EQ(panel()->GetRecord(), c.get());
    ASSERT_EQ(panel()->Item(CTrainingAssistWnd::kEndItem).text, "继续交易");
    boxes.clear();
    clickEndItem();
    EXPECT_EQ(boxes, std::vector<std::string>{"请先结束正在进行的趋势训练!!!"});
    EXPECT_EQ(c->TrainStatus, kTrainStatusEnded);
    EXPECT_EQ(a->TrainStatus, kTrainStatusRunning);
    EXPECT_EQ(panel()->Item(CTrainingAssistWnd::kEndItem).text, "继续交易");
    EXPECT_EQ(c->trades.size(), cTrades);
    EXPECT_EQ(runningOnDisk(), std::vector<std::string>{"000002"});
    // The list shows one session 进行中.
    int running = 0;
    for (const auto& row : report->m_grid.m_rows)
        running += static_cast<CTradeReportField&>(*row->m_cells.at(8)).m_strText == "进行中";
    EXPECT_EQ(running, 1);

    reports.Root().DetachAll();
    trend.root->DetachAll();
}

}  // namespace
