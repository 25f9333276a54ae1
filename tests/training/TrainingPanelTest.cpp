// The trend-training control panel over a real training data layer: the boxes it shows,
// "下一根", auto-play, the refusals, the stop levels, the stops firing, ending and resuming,
// and the review tab beside the journal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PageScrollChecks.h"
#include "TrainingChartHarness.h"
#include "common/ScratchDir.h"
#include "common/TestPlatform.h"
#include "marketdata/DataCenter.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Input.h"
#include "platform/Services.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingChartRules.h"
#include "training_ui/BackTraceWnd.h"
#include "training_ui/DlgTrainingBS.h"
#include "training_ui/TradeDetailWnd.h"
#include "training_ui/TrainingAssistWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/DlgTemplate.h"
#include "ui/dialog/SkinControls.h"

namespace {


// The training chart window as the panel sees it, over the harness's layer.
class ChartControl : public ITrainingChartControl {
public:
    explicit ChartControl(FakeTrainingChart& chart) : m_chart(chart) {}
    bool StepNextBar(bool autoPlay) override { return ::StepNextBar(*m_chart.layer, autoPlay); }
    void ScrollToLastBar() override { m_chart.overlay->end = m_chart.reveal.revealedCount; }
    void StartAutoPlayTimer() override { timer = true; }
    void StopAutoPlayTimer() override { timer = false; }
    bool HasRightsIssueBeforeNextBar() override {
        CFloatDayItem next;
        return m_chart.layer->LoadedBar(m_chart.reveal.revealedCount, next) &&
               m_chart.layer->HasRightsIssueFrom(uint32_t(next.m_nTime));
    }
    void RepaintChart() override {}
    bool timer = false;

private:
    FakeTrainingChart& m_chart;
};

class TrainingPanel : public TrainingChartTest {
protected:
    void SetUp() override {
        TrainingChartTest::SetUp();
        EnsurePlatform();
        GetCommonVar()->LoadColours();
        SetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT) {
            m_boxes.push_back(text);
            EXPECT_EQ(caption, "提示");
            return IDOK;
        });
        m_days = Weekdays(20230102, 130);
        WriteDays(m_days);
        m_host.Create(320, 1100);
    }
    void TearDown() override {
        m_panel.reset();
        if (m_host.m_hWnd) m_host.DestroyWindow();
        SetMessageBoxHook({});
        TrainingChartTest::TearDown();
    }
    // A session of days 60..last on a chart handing its bars to a real panel.
    CTrainingAssistWnd& OpenPanel(CTrainingRecord& record) {
        m_panel = std::make_unique<CTrainingAssistWnd>();
        m_panel->SetContextObject(&record);
        EXPECT_TRUE(m_panel->Create(&m_host));
        m_panel->MoveWindow(0, 0, 300, 1080);
        m_panel->SetChart(&m_control);
        m_chart.layer = std::make_shared<TrainingPicData>(&m_chart);
        m_chart.overlay->layer = m_chart.layer.get();
        m_chart.panel = m_panel.get();
        TrainingPicData& layer = *m_chart.layer;
        layer.SetCode(CIndSecuCode(1, "600000"));
        layer.SetDataType(4, 1);
        layer.SetRecord(&record);
        layer.RequestData();
        m_panel->AttachData();
        return *m_panel;
    }
    void TypeStop(CTrainingAssistWnd& panel, bool profit, const char* text) {
        panel.StopEdit(profit)->SetWindowText(text);
        platform::ProcessPendingEvents();
    }

    std::vector<uint32_t> m_days;
    std::vector<std::string> m_boxes;
    HostWnd m_host;
    ChartControl m_control{m_chart};
    std::unique_ptr<CTrainingAssistWnd> m_panel;
};

// A click as the window system delivers it.
void SystemClick(CWnd* w) {
    ASSERT_NE(w, nullptr);
    platform::DeliverSystemMouse(w, WM_MOUSEMOVE, 5, 5);
    platform::DeliverSystemMouse(w, WM_LBUTTONDOWN, 5, 5);
    platform::DeliverSystemMouse(w, WM_LBUTTONUP, 5, 5);
}

// Runs fn inside the loop of the order dialog that is up (polled for with posted tasks), until
// `ends` is set.
void WhenOrderDialogUp(std::shared_ptr<bool> ends, std::function<void(CDlgTrainingBS&)> fn) {
    platform::PostTask([ends, fn] {
        if (*ends) return;
        auto* dlg = dynamic_cast<CDlgTrainingBS*>(CWnd::GetActiveWindow());
        if (dlg && dlg->m_pPriceEdit)
            fn(*dlg);
        else
            WhenOrderDialogUp(ends, fn);
    });
}

// The order dialogs there are now, among the top-level windows.
int OrderDialogs(CWnd* any) {
    int n = 0;
    for (CWnd* w = any->GetWindow(GW_HWNDFIRST); w; w = w->GetWindow(GW_HWNDNEXT))
        if (dynamic_cast<CDlgTrainingBS*>(w)) ++n;
    return n;
}

TEST_F(TrainingPanel, NextBarShowsTheRevealedBarAndTheAccount) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    EXPECT_EQ(panel.Item(0).text, "浦发银行");
    EXPECT_EQ(panel.Item(2).text, "600000");
    EXPECT_EQ(panel.Item(26).text, "100000.00");
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_EQ(record.EndTrainDate, int32_t(m_days[61]));
    const double close = DayBar(m_days[61], 61).m_nClose / 1000.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.02f", close);
    EXPECT_EQ(panel.Item(1).text, text);
    EXPECT_EQ(panel.Item(6).text, "2023-03-28");
    EXPECT_EQ(panel.Item(4).text, "+0.01");  // each fixture close is 0.01 above the last
    EXPECT_TRUE(m_boxes.empty());
}

// Signed figures of the account and quote boxes: a value that rounds to nothing shows as
// 0.00, never as -0.00; a gain carries its plus sign.
TEST_F(TrainingPanel, FiguresThatRoundToNothingCarryNoMinus) {
    constexpr COLORREF kGain = RGB(255, 77, 77), kLoss = RGB(77, 255, 77);
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    CTrainingAssistWnd& panel = OpenPanel(record);  // capital 100,000
    const struct {
        double asset;
        const char* text;
        COLORREF colour;
    } accounts[] = {
        {100000.0, "0.00  (0.00%)", kLoss},
        {99995.90, "-4.10  (0.00%)", kLoss},  // -0.0041 %
        {99999.999, "0.00  (0.00%)", kLoss},
        {99000.0, "-1000.00  (-1.00%)", kLoss},
        {100004.10, "4.10  (+0.00%)", kGain},
        {112340.0, "12340.00  (+12.34%)", kGain},
    };
    for (const auto& a : accounts) {
        record.assets = {{m_days[61], a.asset}};
        panel.UpdateAccountBox();
        EXPECT_EQ(panel.Item(28).text, a.text) << a.asset;
        EXPECT_EQ(panel.Item(28).colour, a.colour) << a.asset;
    }
    const struct {
        double close, preclose;
        const char *change, *percent;
    } quotes[] = {
        {10.0, 10.0000001, "0.00", "0.00%"},
        {10.0, 10.0, "0.00", "0.00%"},
        {9.9, 10.0, "-0.10", "-1.00%"},
        {10.1, 10.0, "+0.10", "+1.00%"},
    };
    for (const auto& q : quotes) {
        panel.SetQuote(q.close, q.close, q.close, q.close, q.preclose, 1000, 4, 1, m_days[61]);
        EXPECT_EQ(panel.Item(4).text, q.change) << q.close << " on " << q.preclose;
        EXPECT_EQ(panel.Item(3).text, q.percent) << q.close << " on " << q.preclose;
    }
}

// The name, the code and the dates show together the moment the session ends: already
// behind the period's end box, and the journal's dates with them.
TEST_F(TrainingPanel, HiddenNameAndDateShowDashesUntilTheEnd) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[62]));
    record.hideName = record.hideDate = 1;
    CTrainingAssistWnd& panel = OpenPanel(record);
    EXPECT_EQ(panel.Item(0).text, "--");
    EXPECT_EQ(panel.Item(2).text, "--");
    EXPECT_EQ(panel.Item(6).text, "--");
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
    TradeDetailItem bought;
    bought.TradeDate = int32_t(m_days[61]);
    bought.opdir = bought.bsdir = 1;
    bought.TradePrice = 10;
    bought.vol = 100;
    record.trades.push_back(bought);
    panel.Journal()->SetRecord(&record);
    ASSERT_EQ(panel.Journal()->m_grid.m_rows.size(), 1u);
    auto journalDate = [&] {
        return static_cast<CTradeDetailField&>(*panel.Journal()->m_grid.m_rows.at(0)->m_cells.at(0)).m_strText;
    };
    EXPECT_EQ(journalDate(), "--");
    std::vector<std::string> behindTheBox;
    m_chart.onPrompt = [&](const std::string&) {
        behindTheBox = {panel.Item(0).text, panel.Item(2).text, panel.Item(6).text, journalDate()};
    };
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);  // the end of the period
    m_chart.onPrompt = nullptr;
    EXPECT_EQ(record.TrainStatus, kTrainStatusEnded);
    const char y[] = "%d-%02d-%02d";
    char day[16];
    std::snprintf(day, sizeof day, y, int(m_days[62] / 10000), int(m_days[62] / 100 % 100), int(m_days[62] % 100));
    const std::vector<std::string> revealed = {"浦发银行", "600000", day, std::to_string(m_days[61])};
    EXPECT_EQ(behindTheBox, revealed) << "shown as the box comes up";
    EXPECT_EQ((std::vector<std::string>{panel.Item(0).text, panel.Item(2).text, panel.Item(6).text, journalDate()}),
              revealed);
}

TEST_F(TrainingPanel, AfterThePeriodEndsNothingStepsAndEndingCannotResume) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[61]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
    ASSERT_EQ(m_chart.prompts, std::vector<std::string>{"训练周期结束"});
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_EQ(m_boxes.back(), "训练周期结束，无法继续训练");
    panel.EndOrResume();
    EXPECT_EQ(record.TrainStatus, kTrainStatusEnded);
    EXPECT_EQ(panel.Item(CTrainingAssistWnd::kEndItem).text, "结束交易");
}

TEST_F(TrainingPanel, EndingEarlyThenResuming) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
    panel.EndOrResume();
    EXPECT_EQ(record.TrainStatus, kTrainStatusEnded);
    EXPECT_EQ(panel.Item(CTrainingAssistWnd::kEndItem).text, "继续交易");
    panel.OnButtonCommand(CTrainingAssistWnd::kFirstOrder);
    EXPECT_EQ(m_boxes.back(), "目前处于终止状态请点击\"继续\"恢复训练");
    panel.EndOrResume();
    EXPECT_EQ(record.TrainStatus, kTrainStatusRunning);
    EXPECT_EQ(panel.Item(CTrainingAssistWnd::kEndItem).text, "结束交易");
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_EQ(record.EndTrainDate, int32_t(m_days[62]));
}

// 继续交易 while another session runs (resumed from the report list meanwhile): the list
// refuses it, the panel tells the list's words, and nothing changes: the session stays ended
// with 继续交易 offered, the other runs on, and the record file still holds one running
// session, the other one.
TEST_F(TrainingPanel, ResumingWhileAnotherSessionRunsIsRefusedAndChangesNothing) {
    ScratchDir dir;
    const std::string path = (dir.Path() / "totalRecord.xml").string();
    auto list = std::make_shared<CTotalTrainingRecord>(path);
    auto shown = std::make_shared<CTrainingRecord>(MakeRecord(int32_t(m_days[60]), int32_t(m_days[70])));
    auto other = std::make_shared<CTrainingRecord>(MakeRecord(int32_t(m_days[60]), int32_t(m_days[70])));
    other->name = "万科A";
    other->TrainStatus = kTrainStatusEnded;  // ended early, resumable
    other->EndTrainDate = int32_t(m_days[65]);
    list->records = {other, shown};
    GetDataCenter()->SetTrainingRecords(list, nullptr);
    struct Unset {
        ~Unset() { GetDataCenter()->SetTrainingRecords(nullptr, nullptr); }
    } unset;
    auto runningOnDisk = [&] {
        CTotalTrainingRecord disk(path);
        EXPECT_TRUE(disk.Load());
        std::vector<std::string> names;
        for (const auto& r : disk.records)
            if (r->TrainStatus == kTrainStatusRunning) names.push_back(r->name);
        return names;
    };
    // A click on the panel's end item (结束交易 / 继续交易).
    auto clickEndItem = [](CTrainingAssistWnd& panel) {
        const CPoint at = panel.Item(CTrainingAssistWnd::kEndItem).rect.CenterPoint();
        panel.OnElementLButtonUp(0, at.x, at.y);
    };

    CTrainingAssistWnd& panel = OpenPanel(*shown);
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
    ASSERT_EQ(shown->TrainStatus, kTrainStatusRunning);
    clickEndItem(panel);  // 结束交易
    ASSERT_EQ(shown->TrainStatus, kTrainStatusEnded);
    ASSERT_EQ(panel.Item(CTrainingAssistWnd::kEndItem).text, "继续交易");
    ASSERT_EQ(list->ResumeSession(*other), SessionRefusal::kNone);  // 恢复训练 in the report list
    ASSERT_EQ(runningOnDisk(), std::vector<std::string>{"万科A"});
    const int32_t reached = shown->EndTrainDate;
    m_boxes.clear();

    clickEndItem(panel);  // 继续交易
    EXPECT_EQ(m_boxes, std::vector<std::string>{"请先结束正在进行的趋势训练!!!"});
    EXPECT_EQ(shown->TrainStatus, kTrainStatusEnded);
    EXPECT_EQ(other->TrainStatus, kTrainStatusRunning);
    EXPECT_EQ(panel.Item(CTrainingAssistWnd::kEndItem).text, "继续交易");
    EXPECT_EQ(runningOnDisk(), std::vector<std::string>{"万科A"});
    // Still ended: 下一根 tells so and reveals nothing.
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_EQ(m_boxes, (std::vector<std::string>{"请先结束正在进行的趋势训练!!!",
                                                 "目前处于终止状态请点击\"继续\"恢复训练"}));
    EXPECT_EQ(shown->EndTrainDate, reached);

    // Once the other session ends, 继续交易 resumes this one.
    list->EndSession(*other);
    m_boxes.clear();
    clickEndItem(panel);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(shown->TrainStatus, kTrainStatusRunning);
    EXPECT_EQ(panel.Item(CTrainingAssistWnd::kEndItem).text, "结束交易");
    EXPECT_EQ(runningOnDisk(), std::vector<std::string>{"浦发银行"});
}

TEST_F(TrainingPanel, AutoPlayRunsTheChartsTimerAndRefusesOrders) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    ASSERT_TRUE(panel.StartAutoPlay());
    EXPECT_TRUE(panel.IsPlaying());
    EXPECT_TRUE(m_control.timer);
    EXPECT_EQ(record.EndTrainDate, int32_t(m_days[61]));  // the first step at once
    EXPECT_FALSE(panel.Button(6)->IsWindowEnabled());
    panel.OnButtonCommand(CTrainingAssistWnd::kFirstOrder + 1);
    EXPECT_EQ(m_boxes.back(), "请先停止自动播放");
    TypeStop(panel, true, "5");
    EXPECT_EQ(m_boxes.back(), "输入价格前请关闭自动播放");
    EXPECT_EQ(record.zy, 0.0);
    panel.ToggleAutoPlay();
    EXPECT_FALSE(panel.IsPlaying());
    EXPECT_FALSE(m_control.timer);
    EXPECT_TRUE(panel.Button(6)->IsWindowEnabled());
}

// Auto-play that runs into the period's end stops, and the switch shows the play symbol again
// as the end's box comes up and after it: no pause bars (the frame's near-black) inside it.
TEST_F(TrainingPanel, AutoPlayToThePeriodsEndLeavesTheSwitchOnPlay) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[64]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    m_host.ShowWindow(SW_SHOW);
    platform::ProcessPendingEvents();
    auto pauseInk = [&] {
        panel.UpdateWindow();
        platform::ProcessPendingEvents();
        CRect s = panel.SwitchRect();
        s.OffsetRect(0, -panel.m_nScrollPos);
        s.DeflateRect(1, 1);
        CClientDC dc(&panel);
        int n = 0;
        for (int y = s.top; y < s.bottom; ++y)
            for (int x = s.left; x < s.right; ++x) n += dc.GetPixel(x, y) == RGB(5, 5, 5);
        return n;
    };
    EXPECT_EQ(pauseInk(), 0);
    ASSERT_TRUE(panel.StartAutoPlay());
    EXPECT_GT(pauseInk(), 0) << "playing: the pause bars";
    struct {
        bool playing = true;
        bool timer = true;
        int ink = -1;
    } behindTheBox;
    m_chart.onPrompt = [&](const std::string&) {
        behindTheBox = {panel.IsPlaying(), m_control.timer, pauseInk()};
    };
    // The chart's timer ticks until a step fails.
    for (int i = 0; i < 10 && m_control.timer; ++i) OnAutoPlayTick(*m_chart.layer);
    m_chart.onPrompt = nullptr;
    EXPECT_EQ(m_chart.prompts, std::vector<std::string>{"训练周期结束"});
    EXPECT_EQ(record.TrainStatus, kTrainStatusEnded);
    EXPECT_FALSE(behindTheBox.playing);
    EXPECT_FALSE(behindTheBox.timer);
    EXPECT_EQ(behindTheBox.ink, 0) << "the box stands over the play symbol";
    EXPECT_FALSE(panel.IsPlaying());
    EXPECT_FALSE(m_control.timer);
    EXPECT_EQ(pauseInk(), 0);
    EXPECT_TRUE(panel.Button(6)->IsWindowEnabled());
}

TEST_F(TrainingPanel, StopLevelsAreTypedInPercent) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    struct Case {
        const char* text;
        double level;
        const char* refusal;
    } cases[] = {{"5", 0.05, nullptr},   {"120", 0.05, "请输入合法数值"}, {"abc", 0.05, "请输入数字"},
                 {"12.5", 0.125, nullptr}, {"", 0.0, nullptr}};
    for (const Case& c : cases) {
        m_boxes.clear();
        TypeStop(panel, true, c.text);
        EXPECT_DOUBLE_EQ(record.zy, c.level) << c.text;
        if (c.refusal)
            EXPECT_EQ(m_boxes, std::vector<std::string>{c.refusal}) << c.text;
        else
            EXPECT_TRUE(m_boxes.empty()) << c.text;
    }
    TypeStop(panel, false, "3");
    EXPECT_DOUBLE_EQ(record.zs, 0.03);
}

// The stop boxes take numbers only: Tab goes from one to the other (and back with Shift),
// Space steps as the panel's tip says; neither is typed into a box nor answered with a
// refusal.
TEST_F(TrainingPanel, TabAndSpaceInAStopBoxMoveOnAndStep) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    m_host.ShowWindow(SW_SHOW);
    platform::ProcessPendingEvents();
    CMyEditCtrl* loss = panel.StopEdit(false);
    CMyEditCtrl* profit = panel.StopEdit(true);
    loss->SetFocus();
    loss->SetWindowText("");
    platform::InjectText("3", loss);
    platform::InjectKey(VK_TAB, "\t", 0, false, loss);
    platform::ProcessPendingEvents();
    EXPECT_EQ(CWnd::GetFocus(), profit) << "Tab goes on to 止盈";
    EXPECT_EQ(loss->GetWindowText(), "3");
    platform::InjectText("8", profit);  // the old level was selected: typed over
    platform::InjectKey(VK_TAB, "\t", MK_SHIFT, false, profit);
    platform::ProcessPendingEvents();
    EXPECT_EQ(CWnd::GetFocus(), loss) << "Shift+Tab comes back";
    EXPECT_EQ(profit->GetWindowText(), "8");
    EXPECT_DOUBLE_EQ(record.zs, 0.03);
    EXPECT_DOUBLE_EQ(record.zy, 0.08);

    const int32_t before = record.EndTrainDate;
    platform::InjectKey(VK_SPACE, " ", 0, false, loss);
    platform::InjectKey(VK_SPACE, " ", 0, false, loss);
    platform::ProcessPendingEvents();
    EXPECT_EQ(loss->GetWindowText(), "3") << "no blank typed";
    EXPECT_EQ(record.EndTrainDate, int32_t(m_days[62])) << "two presses, two bars on from " << before;
    EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? "" : m_boxes.front());
}

// A click into a stop box selects its level, so a typed 5 is 5 %, not "0.05"; a second
// click into the box that has the keyboard places the caret, and a drag keeps its selection.
TEST_F(TrainingPanel, AClickIntoAStopBoxSelectsItsLevelForTyping) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    m_host.ShowWindow(SW_SHOW);
    platform::ProcessPendingEvents();
    for (bool profit : {false, true}) {
        CMyEditCtrl* box = panel.StopEdit(profit);
        CMyEditCtrl* other = panel.StopEdit(!profit);
        other->SetFocus();
        platform::ProcessPendingEvents();
        ASSERT_EQ(box->GetWindowText(), "0.0") << profit;
        CRect rc;
        box->GetClientRect(&rc);
        const int x = rc.right - 3, y = rc.Height() / 2;  // after the text, where the caret lands
        platform::InjectMouse(box, WM_LBUTTONDOWN, x, y);
        platform::InjectMouse(box, WM_LBUTTONUP, x, y);
        platform::ProcessPendingEvents();
        ASSERT_EQ(CWnd::GetFocus(), box) << profit;
        int start = -1, end = -1;
        box->GetSel(start, end);
        EXPECT_EQ(start, 0) << profit;
        EXPECT_EQ(end, 3) << profit;
        platform::InjectText("5", box);
        platform::ProcessPendingEvents();
        EXPECT_EQ(box->GetWindowText(), "5") << profit;
        EXPECT_DOUBLE_EQ(profit ? record.zy : record.zs, 0.05) << profit;

        // The box has the keyboard now: a click puts the caret where it falls.
        platform::InjectMouse(box, WM_LBUTTONDOWN, x, y);
        platform::InjectMouse(box, WM_LBUTTONUP, x, y);
        platform::ProcessPendingEvents();
        box->GetSel(start, end);
        EXPECT_EQ(start, end) << profit;
        platform::InjectText("0", box);
        platform::ProcessPendingEvents();
        EXPECT_EQ(box->GetWindowText(), "50") << profit;
    }
    EXPECT_TRUE(m_boxes.empty()) << (m_boxes.empty() ? "" : m_boxes.front());
}

// Under T+1 what was bought on the revealed bar's date cannot be sold that day: the sell
// dialog offers only what the record takes, the next bar all of it; under T+0 all at once.
TEST_F(TrainingPanel, UnderTPlusOneTheDayOfAPurchaseOffersNothingToSell) {
    CTrainingRecord records[2] = {MakeRecord(int32_t(m_days[60]), int32_t(m_days[70])),
                                  MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]))};
    for (const int t0 : {0, 1}) {
        SCOPED_TRACE(t0 ? "T+0" : "T+1");
        CTrainingRecord& record = records[t0];
        record.T0 = t0;
        CTrainingAssistWnd& panel = OpenPanel(record);
        panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
        std::string msg;
        ASSERT_TRUE(record.Buy(300, int64_t(record.quoteTime) * 10000, msg, true, "", record.price)) << msg;
        panel.UpdateAccountBox();
        EXPECT_EQ(panel.Item(34).text, "多单3") << "the holding";
        EXPECT_EQ(panel.OrderMaxima().closableLong, t0 ? 3 : 0);

        // What the sell dialog offers, it can sell: nothing refused.
        CDlgTrainingBS dialog;
        dialog.SetOrder(&record, kOrderLongClose, panel.OrderMaxima());
        EXPECT_EQ(dialog.InfoText(), t0 ? "可平仓： 3" : "可平仓： 0");
        TrainingOrderInput sell{kOrderLongClose, record.price, panel.OrderMaxima().closableLong, 0,
                                panel.OrderMaxima(), false, ""};
        const TrainingOrderOutcome outcome = PlaceTrainingOrder(record, sell);
        EXPECT_TRUE(outcome.message.empty()) << outcome.message;
        EXPECT_EQ(record.GetPositionVolume(true), t0 ? 0 : 300);
        if (!t0) {
            panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
            EXPECT_EQ(panel.OrderMaxima().closableLong, 3) << "a day later";
        }
    }
}

TEST_F(TrainingPanel, AStopProfitFiresOnTheNextBar) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    m_host.ShowWindow(SW_SHOW);  // the journal is laid out once the panel is shown
    CTrainingAssistWnd& panel = OpenPanel(record);
    std::string msg;
    ASSERT_TRUE(record.Buy(5000, int64_t(m_days[60]) * 10000, msg, true, "", record.price));
    panel.UpdateAccountBox();
    EXPECT_EQ(panel.Item(34).text, "多单50");
    record.zy = 0.00001;
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
    EXPECT_EQ(record.GetPositionVolume(true), 0);
    ASSERT_EQ(record.trades.size(), 2u);
    EXPECT_EQ(record.trades.back().bsdir, -1);
    EXPECT_EQ(panel.Item(34).text, "多单0");
    // The journal lists both trades at once, without waiting for a resize or a scroll.
    CTradeDetailWnd& journal = *panel.Journal();
    ASSERT_EQ(journal.m_grid.m_rows.size(), 2u);
    EXPECT_EQ(static_cast<CTradeDetailField&>(*journal.m_grid.m_rows[1]->m_cells.at(1)).m_strText, "多平");
}

// The panel's own surface (its children paint their own), pixel by pixel.
std::vector<COLORREF> Pixels(CWnd& wnd) {
    CRect rc;
    wnd.GetClientRect(&rc);
    CClientDC dc(&wnd);
    std::vector<COLORREF> out;
    out.reserve(size_t(rc.Width() * rc.Height()));
    for (int y = 0; y < rc.Height(); ++y)
        for (int x = 0; x < rc.Width(); ++x) out.push_back(dc.GetPixel(x, y));
    return out;
}

TEST_F(TrainingPanel, AStepPaintsOnlyWhatChangedAndLooksAsAWholePaint) {
    // The whole panel, and a panel lower than its content scrolled down a little.
    const struct {
        int height;
        int scroll;
    } cases[] = {{1080, 0}, {700, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[80]));
        record.hideDate = 0;
        CTrainingAssistWnd& panel = OpenPanel(record);
        m_host.ShowWindow(SW_SHOW);
        panel.MoveWindow(0, 0, 300, c.height);
        platform::ProcessPendingEvents();
        panel.OnVScroll(SB_THUMBPOSITION, UINT(c.scroll), nullptr);
        ASSERT_EQ(panel.m_nScrollPos, c.scroll);
        panel.RedrawWindow();
        platform::ProcessPendingEvents();
        std::string msg;
        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE(step);
            if (step == 2) {  // a buy: the account box and the journal change
                ASSERT_TRUE(record.Buy(5000, int64_t(record.EndTrainDate) * 10000, msg, true, "", record.price));
                panel.UpdateAccountBox();
                panel.UpdateButtons();
            }
            if (step == 5) record.zy = 0.00001;  // the stop sells on this bar
            panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
            platform::ProcessPendingEvents();
            const std::vector<COLORREF> stepped = Pixels(panel);
            panel.RedrawWindow();
            platform::ProcessPendingEvents();
            ASSERT_EQ(stepped, Pixels(panel)) << "the step left the panel other than a whole paint";
        }
        EXPECT_EQ(record.trades.size(), 2u);

        // A mark on a part no bar changes stays through a step: the step did not paint it.
        const CPoint blank(5, 430 - c.scroll);
        {
            CClientDC dc(&panel);
            dc.SetPixel(blank.x, blank.y, RGB(255, 0, 255));
        }
        panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
        platform::ProcessPendingEvents();
        {
            CClientDC dc(&panel);
            EXPECT_EQ(dc.GetPixel(blank.x, blank.y), RGB(255, 0, 255));
        }
        panel.RedrawWindow();
        platform::ProcessPendingEvents();
        CClientDC dc(&panel);
        EXPECT_NE(dc.GetPixel(blank.x, blank.y), RGB(255, 0, 255)) << "a whole paint covers it";
    }
}

TEST_F(TrainingPanel, ABonusLeavingOddLotsShowsWholeHands) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    std::string msg;
    // Bought the day before the revealed bar: closable under T+1.
    ASSERT_TRUE(record.Buy(100, int64_t(m_days[59]) * 10000, msg, true, "", record.price));
    record.ApplyShareBonus(0.5);
    panel.UpdateAccountBox();
    EXPECT_EQ(record.GetPositionVolume(true), 150);
    EXPECT_EQ(panel.Item(34).text, "多单1");
    EXPECT_EQ(panel.OrderMaxima().closableLong, 1);
}

TEST_F(TrainingPanel, WithoutShortSellingTwoOrderButtons) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    record.CanPut = 0;
    CTrainingAssistWnd& panel = OpenPanel(record);
    EXPECT_EQ(panel.Button(2)->GetWindowText(), "买入");
    EXPECT_EQ(panel.Button(3)->GetWindowText(), "卖出");
    EXPECT_FALSE(panel.Button(4)->IsWindowVisible());
    EXPECT_FALSE(panel.Button(5)->IsWindowVisible());
    EXPECT_FALSE(panel.Button(3)->IsWindowEnabled());  // nothing to sell yet
}

TEST_F(TrainingPanel, BuyingIsRefusedJustBeforeARightsIssue) {
    CSingleCQDataPerSecu e;
    e.m_code = CIndSecuCode(1, "600000");
    e.m_nDate = m_days[61];
    e.m_nRights = 3000000;
    e.m_nRightsPrice = 5000;
    GetAllCQData()->AddEvent(e);
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    panel.OnButtonCommand(CTrainingAssistWnd::kFirstOrder);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"即将配股，只能卖出不能买入"});
}

TEST_F(TrainingPanel, TheTabsAnswerTheMouseAndTheStepKeyStepsAsNextBarDoes) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    m_host.ShowWindow(SW_SHOW);
    platform::ProcessPendingEvents();
    auto click = [](CWnd* w) {
        platform::InjectMouse(w, WM_LBUTTONDOWN, 5, 5);
        platform::InjectMouse(w, WM_LBUTTONUP, 5, 5);
        platform::ProcessPendingEvents();
    };
    // The tabs are radio buttons: their clicks carry the check state, and still switch.
    click(panel.Button(1));
    EXPECT_TRUE(panel.Review()->IsWindowVisible()) << "回溯 shows the review";
    EXPECT_FALSE(panel.Journal()->IsWindowVisible());
    click(panel.Button(0));
    EXPECT_TRUE(panel.Journal()->IsWindowVisible()) << "流水 brings the journal back";
    EXPECT_FALSE(panel.Review()->IsWindowVisible());

    const struct {
        UINT key, count;
        int handled;
        size_t day;  // the clock's day after the key
    } keys[] = {
        {kStepKey, 1, 1, 61},
        {kStepKey, 2, 1, 63},  // two presses the view gathered: two steps
        {'A', 1, 0, 63},       // any other key steps nothing
        {VK_RETURN, 1, 0, 63},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(panel.OnElementKeyDown(k.key, k.count, 0), k.handled) << k.key;
        EXPECT_EQ(record.EndTrainDate, int32_t(m_days[k.day])) << k.key;
    }
    EXPECT_EQ(record.TrainStatus, kTrainStatusRunning);

    // "下一根" names its key in its tip while the pointer rests on it.
    auto* next = dynamic_cast<NextBarButton*>(panel.Button(6));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->ShownTip(), "");
    next->SendMessage(WM_MOUSEHOVER, 0, 0);
    EXPECT_EQ(next->ShownTip(), kNextBarTip);
    EXPECT_NE(next->ShownTip().find("空格"), std::string::npos);
    next->SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(next->ShownTip(), "");
}

TEST_F(TrainingPanel, ALowPanelScrollsToItsTabsByWheelAndBar) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    m_host.ShowWindow(SW_SHOW);
    panel.MoveWindow(0, 0, 300, 600);
    platform::ProcessPendingEvents();
    ExpectScrollsTo(panel, *panel.Button(1));
    // Over the journal the wheel is the journal's; elsewhere the panel's.
    panel.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(panel.OnElementMouseWheel(0, -120, 10, 10), 1);
    EXPECT_GT(panel.m_nScrollPos, 0);
    // The wheel as the platform hands it to the journal's and the review's own windows, under
    // the pointer: neither has rows to scroll, so the panel scrolls and its tabs come in reach.
    const struct {
        UINT tab;
        CElementWnd* window;
    } unders[] = {{CTrainingAssistWnd::kTabJournal, panel.Journal()}, {CTrainingAssistWnd::kTabReview, panel.Review()}};
    for (const auto& under : unders) {
        panel.OnButtonCommand(under.tab);
        panel.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
        ASSERT_EQ(panel.m_nScrollPos, 0);
        CRect rc;
        under.window->GetWindowRect(&rc);
        under.window->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(-120))), MAKELPARAM(rc.left + 5, rc.top + 5));
        EXPECT_GT(panel.m_nScrollPos, 0) << "tab " << under.tab;
    }
    panel.OnButtonCommand(CTrainingAssistWnd::kTabJournal);
}

TEST_F(TrainingPanel, TheReviewTabShowsTheNewestTradeAlsoAfterAStopFired) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    std::string msg;
    ASSERT_TRUE(record.Buy(5000, int64_t(m_days[60]) * 10000, msg, true, "", 10.0));
    CTrainingAssistWnd& panel = OpenPanel(record);
    m_host.ShowWindow(SW_SHOW);
    CBackTraceWnd* review = panel.Review();
    ASSERT_NE(review, nullptr);
    ASSERT_TRUE(review->m_hWnd);
    EXPECT_EQ(review->GetParent(), &panel);
    // The journal's tab first; the review waits hidden in the same place.
    EXPECT_FALSE(review->IsWindowVisible());
    EXPECT_TRUE(panel.Journal()->IsWindowVisible());
    CRect journal, reviewRect;
    panel.Journal()->GetWindowRect(&journal);
    review->GetWindowRect(&reviewRect);
    EXPECT_EQ(journal, reviewRect);
    // Attaching showed the session's last trade.
    EXPECT_EQ(review->m_pRecord, &record);
    EXPECT_EQ(review->ItemText(CBackTraceWnd::kDirection), "多开");

    panel.OnButtonCommand(CTrainingAssistWnd::kTabReview);
    EXPECT_TRUE(review->IsWindowVisible());
    EXPECT_FALSE(panel.Journal()->IsWindowVisible());

    // The stop sells on the next bar: the review jumps to that sale.
    record.zy = 0.00001;
    panel.OnButtonCommand(CTrainingAssistWnd::kNextBar);
    ASSERT_EQ(record.trades.size(), 2u);
    EXPECT_EQ(review->m_nCurrent, 1);
    EXPECT_EQ(review->ItemText(CBackTraceWnd::kDirection), "多平");
    EXPECT_EQ(review->ItemText(CBackTraceWnd::kShares), "5000");

    panel.OnButtonCommand(CTrainingAssistWnd::kTabJournal);
    EXPECT_FALSE(review->IsWindowVisible());
    EXPECT_TRUE(panel.Journal()->IsWindowVisible());
}

}  // namespace

namespace {
// The volume shown is the bar's, read back from its text in shares.
double ShownShares(const std::string& text) {
    double v = std::strtod(text.c_str(), nullptr);
    if (text.find("亿") != std::string::npos) return v * 1e8;
    if (text.find("万") != std::string::npos) return v * 1e4;
    return v;
}
// What the user does to the panel while the order dialog stands.
struct Attempt {
    const char* what;
    std::function<void(CTrainingAssistWnd&)> deliver;
    bool steps;  // what it does without a dialog: steps the chart (else opens an order dialog)
};

// The order dialog of a session holds the panel under it: while 买入 is open, neither a click
// on 下一根 nor one on an order button, as the window system delivers them, steps the chart or
// opens a second dialog; once it has closed, they do.
TEST_F(TrainingPanel, UnderAnOpenBuyDialogThePanelNeitherStepsNorOpensAnotherOrder) {
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) +
                                                   "/resources/DlgConfig.xml"));
    const Attempt attempts[] = {
        {"a click on 下一根", [](CTrainingAssistWnd& p) { SystemClick(p.Button(6)); }, true},
        {"a click on 买入", [](CTrainingAssistWnd& p) { SystemClick(p.Button(2)); }, false},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
        record.CanPut = 0;  // long only: 买入 and 卖出
        CTrainingAssistWnd& panel = OpenPanel(record);
        m_host.ShowWindow(SW_SHOW);
        m_host.SetForegroundWindow();
        platform::ProcessPendingEvents();
        ASSERT_EQ(panel.Button(2)->GetWindowText(), "买入");
        ASSERT_EQ(panel.Button(6)->GetWindowText(), "下一根");
        const int32_t day = record.EndTrainDate;
        // Runs inside the 买入 dialog's loop once it stands: the attempt, then (inside a second
        // dialog's loop, should the attempt have opened one) a count of the order dialogs,
        // and the end of every dialog.
        bool ran = false;
        int dialogs = 0;
        int32_t dayUnder = 0;
        auto ends = std::make_shared<bool>(false);
        WhenOrderDialogUp(ends, [&, ends](CDlgTrainingBS& dlg) {
            ran = true;
            platform::PostTask([&, ends, first = &dlg] {
                if (*ends) return;
                dialogs = OrderDialogs(first);
                platform::CancelModalLoops();
            });
            a.deliver(panel);
            dayUnder = record.EndTrainDate;
        });
        SystemClick(panel.Button(2));  // 买入: the dialog runs until the tasks end it
        *ends = true;
        ASSERT_TRUE(ran);
        EXPECT_EQ(dayUnder, day) << "the chart stepped under the dialog";
        EXPECT_EQ(record.EndTrainDate, day);
        EXPECT_EQ(dialogs, 1) << "a second order dialog opened over the first";
        EXPECT_TRUE(record.trades.empty());

        // Without the dialog the same input does what it does.
        if (a.steps) {
            a.deliver(panel);
            EXPECT_EQ(record.EndTrainDate, int32_t(m_days[61]));
        } else {
            bool opened = false;
            auto done = std::make_shared<bool>(false);
            WhenOrderDialogUp(done, [&](CDlgTrainingBS&) {
                opened = true;
                platform::CancelModalLoops();
            });
            a.deliver(panel);
            *done = true;
            EXPECT_TRUE(opened);
        }
        m_panel.reset();
    }
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace

TEST_F(TrainingPanel, TheVolumeFitsItsPlaceAndKeepsItsLeadingDigits) {
    CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
    CTrainingAssistWnd& panel = OpenPanel(record);
    const CTrainingAssistWnd::TextItem& item = panel.Item(17);
    ASSERT_FALSE(item.rect.IsRectEmpty());
    const struct {
        double volume;
        double tolerance;  // relative: what rounding to the shown unit may lose
    } cases[] = {{0, 0}, {123456, 0}, {29606600, 0.001}, {812345678, 0.01}, {3.2e9, 0.01}, {4.5e11, 0.01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        panel.SetQuote(10, 11, 9, 10.5, 10, c.volume, 4, 1, m_days[61]);
        const std::string text = panel.Item(17).text;
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text[0], '-') << "a large volume never wraps negative";
        CClientDC dc(&panel);
        CFont* old = dc.SelectObject(GetCommonVar()->GetFont(item.font));
        EXPECT_LE(dc.GetTextExtent(text).cx, item.rect.Width()) << text;
        dc.SelectObject(old);
        EXPECT_NEAR(ShownShares(text), c.volume, c.volume * c.tolerance + 0.5) << text;
    }
    panel.SetQuote(10, 11, 9, 10.5, 10, 123456, 4, 1, m_days[61]);
    EXPECT_EQ(panel.Item(17).text, "123456") << "whole shares while they fit";
}

// A workspace layout may name the panel itself as well as its scrolling wrapper.
TEST(TrainingPanelLayoutTypes, ThePanelAndItsWrapperAreMadeByTheLayoutFactory) {
    RegisterTrainingPanelTypes();
    std::unique_ptr<CElementWnd> panel = CreateElementByType("CTrainingAssistWnd");
    ASSERT_NE(dynamic_cast<CTrainingAssistWnd*>(panel.get()), nullptr);
    EXPECT_EQ(panel->GetTypeName(), "CTrainingAssistWnd");
    std::unique_ptr<CElementWnd> wrapper = CreateElementByType("TraningAssitWrapper");
    ASSERT_NE(dynamic_cast<TraningAssitWrapper*>(wrapper.get()), nullptr);
    EXPECT_EQ(wrapper->GetTypeName(), "TraningAssitWrapper");
}
