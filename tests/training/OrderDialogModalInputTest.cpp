// The order dialog of a trend session holds the panel under it: while 买入 is open, neither
// a click on 下一根 nor one on an order button, as the window system delivers them, steps
// the chart or opens a second dialog; once it has closed, they do.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TrainingChartHarness.h"
#include "common/TestPlatform.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Input.h"
#include "training/TrainingChartRules.h"
#include "training_ui/DlgTrainingBS.h"
#include "training_ui/TrainingAssistWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/DlgTemplate.h"

namespace {

// The training chart window as the panel sees it, over the harness's layer.
class ChartControl : public ITrainingChartControl {
public:
    explicit ChartControl(FakeTrainingChart& chart) : m_chart(chart) {}
    bool StepNextBar(bool autoPlay) override { return ::StepNextBar(*m_chart.layer, autoPlay); }
    void ScrollToLastBar() override { m_chart.overlay->end = m_chart.reveal.revealedCount; }
    void StartAutoPlayTimer() override {}
    void StopAutoPlayTimer() override {}
    bool HasRightsIssueBeforeNextBar() override { return false; }
    void RepaintChart() override {}

private:
    FakeTrainingChart& m_chart;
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

class OrderDialogModalInput : public TrainingChartTest {
protected:
    void SetUp() override {
        TrainingChartTest::SetUp();
        EnsurePlatform();
        GetCommonVar()->LoadColours();
        ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) +
                                                       "/resources/DlgConfig.xml"));
        SetMessageBoxHook([this](const std::string& text, const std::string&, UINT) {
            m_boxes.push_back(text);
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
    // A session of days 60..70 on a chart handing its bars to a real panel, shown.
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
        m_host.ShowWindow(SW_SHOW);
        m_host.SetForegroundWindow();
        platform::ProcessPendingEvents();
        return *m_panel;
    }

    std::vector<uint32_t> m_days;
    std::vector<std::string> m_boxes;
    HostWnd m_host;
    ChartControl m_control{m_chart};
    std::unique_ptr<CTrainingAssistWnd> m_panel;
};

// What the user does to the panel while the order dialog stands.
struct Attempt {
    const char* what;
    std::function<void(CTrainingAssistWnd&)> deliver;
    bool steps;  // what it does without a dialog: steps the chart (else opens an order dialog)
};

TEST_F(OrderDialogModalInput, UnderAnOpenBuyDialogThePanelNeitherStepsNorOpensAnotherOrder) {
    const Attempt attempts[] = {
        {"a click on 下一根", [](CTrainingAssistWnd& p) { SystemClick(p.Button(6)); }, true},
        {"a click on 买入", [](CTrainingAssistWnd& p) { SystemClick(p.Button(2)); }, false},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        CTrainingRecord record = MakeRecord(int32_t(m_days[60]), int32_t(m_days[70]));
        record.CanPut = 0;  // long only: 买入 and 卖出
        CTrainingAssistWnd& panel = OpenPanel(record);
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
