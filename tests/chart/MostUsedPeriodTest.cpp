// The common-periods dialog: the list <-> boxes mapping as a table, then the real dialog run
// modally, clicked and typed into.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/DlgMostUsedPeriod.h"
#include "common/TestPlatform.h"
#include "foundation/Format.h"
#include "marketdata/DataCenter.h"
#include "marketdata/MarketHooks.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Input.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"

namespace {

// Packs the period into the high 16 bits and the data type into the low 16; for example, Key(5, 3)
// is 5 << 16 | 3.
constexpr uint32_t Key(int period, int dataType) {
    return uint32_t(period) << 16 | uint32_t(dataType);
}

TEST(MostUsedPeriods, ListAndBoxesMapBothWays) {
    struct Case {
        std::vector<uint32_t> list;
        uint32_t selection;
    } cases[] = {
        {{}, 0},
        {{Key(1, 4), Key(2, 4), Key(30, 3), Key(60, 3)}, 1539},
        {{Key(6, 4), Key(1, 3), Key(5, 3), Key(15, 3)}, 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8},
        // Intraday, ticks and the user's n-day and n-minute periods have no box.
        {{Key(0, 2), Key(0, 13), Key(uint16_t(-1), 4), Key(uint16_t(-1), 3), Key(3, 4)}, 1u << 2},
    };
    // Each box is one bit. 1539 is bits 0, 1, 9 and 10: Key(1, 4) and Key(2, 4) take bits 0 and 1,
    // and Key(30, 3) and Key(60, 3) take bits 9 and 10. In the third case, Key(6, 4) takes bit 5
    // and the three minute keys take bits 6 to 8.
    for (const Case& c : cases) EXPECT_EQ(FreqPeriodsToSelection(c.list), c.selection);
    // Rebuilt from the boxes: day family first, then minutes, in box order.
    EXPECT_EQ(SelectionToFreqPeriods(1u << 10 | 1u << 6 | 1u << 3 | 1u << 0),
              (std::vector<uint32_t>{Key(1, 4), Key(4, 4), Key(1, 3), Key(60, 3)}));
    // 0x7FF sets all 11 bits, giving one entry per box.
    EXPECT_EQ(SelectionToFreqPeriods(0x7FF).size(), 11u);
    EXPECT_TRUE(SelectionToFreqPeriods(0).empty());
    // 0x5A5 is bits 0, 2, 5, 7, 8 and 10; it must come back unchanged through the list.
    EXPECT_EQ(FreqPeriodsToSelection(SelectionToFreqPeriods(0x5A5)), 0x5A5u);
}


struct PeriodDialogTest : ::testing::Test {
    std::vector<std::string> boxes;
    std::vector<uint32_t> savedList;
    // Routes every message box into boxes, answered IDOK, so tests can count them without
    // blocking. The list is saved here and restored in TearDown.
    void SetUp() override {
        EnsurePlatform();
        ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) +
                                                       "/resources/DlgConfig.xml"));
        SetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT) {
            boxes.push_back(caption + ":" + text);
            return IDOK;
        });
        savedList = GetDataCenter()->GetFreqPeriods();
        // Makes the day and minute edits start at "10" and "3"; TearDown puts these counts back
        // after each test.
        SetUserPeriodCounts(10, 3);
    }
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        GetDataCenter()->GetFreqPeriods() = savedList;
        SetUserPeriodCounts(10, 3);
    }
};

// Reposts itself until the dialog window and both edits exist, then runs fn once. The shared
// running flag makes a task still queued after DoModal returns do nothing with dlg.
void WhenShown(CDlgMostUsedPeriod* dlg, std::shared_ptr<bool> running,
               std::function<void(CDlgMostUsedPeriod*)> fn) {
    platform::PostTask([dlg, running, fn] {
        if (!*running) return;
        if (dlg->m_hWnd && dlg->m_pDays && dlg->m_pMinutes)
            fn(dlg);
        else
            WhenShown(dlg, running, fn);
    });
}

// fn is queued before DoModal, since DoModal runs the dialog until it ends. fn must end the
// dialog, either by clicking IDOK or by calling EndDialog.
int RunModal(CDlgMostUsedPeriod& dlg, std::function<void(CDlgMostUsedPeriod*)> fn) {
    auto running = std::make_shared<bool>(true);
    WhenShown(&dlg, running, std::move(fn));
    const int result = int(dlg.DoModal());
    *running = false;
    return result;
}

MyButton* Box(CDlgMostUsedPeriod* d, int id) {
    return dynamic_cast<MyButton*>(d->m_pLayout->GetControl(id).get());
}

void Click(CWnd* w) {
    // ASSERT_NE in a void helper returns only from Click, so the test goes on.
    ASSERT_NE(w, nullptr);
    platform::InjectMouse(w, WM_LBUTTONDOWN, 5, 5);
    platform::InjectMouse(w, WM_LBUTTONUP, 5, 5);
}

TEST_F(PeriodDialogTest, BoxesShowTheListAndClicksRebuildIt) {
    // Key(0, 2) and Key(0, 13) have no box. Key(1, 4) checks box 100 (bit 0), and Key(5, 3) checks
    // box 107 (bit 7); ids 100 to 110 are bits 0 to 10.
    GetDataCenter()->GetFreqPeriods() = {Key(0, 2), Key(1, 4), Key(5, 3), Key(0, 13)};
    std::vector<int> checked;
    std::string days, minutes;
    CDlgMostUsedPeriod dlg;
    const int result = RunModal(dlg, [&](CDlgMostUsedPeriod* d) {
        for (int id = 100; id <= 110; ++id) checked.push_back(Box(d, id) ? Box(d, id)->GetCheck() : -1);
        days = d->m_pDays->GetWindowText();
        minutes = d->m_pMinutes->GetWindowText();
        Click(Box(d, 101));                 // 周线 on
        Click(Box(d, 107));                 // 5分 off
        Click(Box(d, 110));                 // 60分 on
        d->m_pDays->SetWindowText("");      // empty: the count stays
        d->m_pMinutes->SetWindowText("15");
        Click(d->m_pLayout->GetControl(IDOK).get());
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(checked, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(days, "10");
    EXPECT_EQ(minutes, "3");
    // Clicking 101 adds bit 1, 107 drops bit 7 and 110 adds bit 10, leaving bits 0, 1 and 10.
    EXPECT_EQ(dlg.m_nSelection, 1u << 0 | 1u << 1 | 1u << 10);
    EXPECT_EQ(GetUserNDayCount(), 10);
    // The typed 15 reaches the getter, the saved settings and the common variables alike.
    EXPECT_EQ(GetUserMinuteCount(), 15);
    EXPECT_EQ(UserPeriodSettings().minuteCount, 15);
    EXPECT_EQ(GetCommonVar()->m_nMinuteCount, 15);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PeriodDialogTest, DefaultsAndCountsThatAreNoCount) {
    GetDataCenter()->GetFreqPeriods() = {};
    std::vector<int> checked;
    size_t boxesAfterZero = 0, boxesAfterText = 0;
    bool openAfterBadCount = false;
    CDlgMostUsedPeriod dlg;
    const int result = RunModal(dlg, [&](CDlgMostUsedPeriod* d) {
        Click(d->m_pLayout->GetControl(CDlgMostUsedPeriod::kDefaultsId).get());
        // Defaults check boxes 100, 101, 109 and 110, which is kDefaultSelection.
        for (int id = 100; id <= 110; ++id) checked.push_back(Box(d, id)->GetCheck());
        d->m_pDays->SetWindowText("0");
        Click(d->m_pLayout->GetControl(IDOK).get());
        // A day count of 0 brings one message box.
        boxesAfterZero = boxes.size();
        d->m_pDays->SetWindowText("-20");  // counted backwards: a count
        d->m_pMinutes->SetWindowText("99999");
        Click(d->m_pLayout->GetControl(IDOK).get());
        // -20 is taken as a count, so the second box comes from 99999 minutes, and
        // openAfterBadCount shows OK left the dialog open.
        boxesAfterText = boxes.size();
        openAfterBadCount = d->m_hWnd != nullptr;
        // With 7 minutes, OK closes the dialog, keeping -20 days.
        d->m_pMinutes->SetWindowText("7");
        Click(d->m_pLayout->GetControl(IDOK).get());
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(checked, (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(dlg.m_nSelection, CDlgMostUsedPeriod::kDefaultSelection);
    EXPECT_EQ(boxesAfterZero, 1u);
    EXPECT_EQ(boxesAfterText, 2u);
    EXPECT_TRUE(openAfterBadCount);
    EXPECT_EQ(GetUserNDayCount(), -20);
    EXPECT_EQ(GetUserMinuteCount(), 7);
}

TEST_F(PeriodDialogTest, CancelChangesNothing) {
    GetDataCenter()->GetFreqPeriods() = {Key(1, 4)};
    CDlgMostUsedPeriod dlg;
    const int result = RunModal(dlg, [&](CDlgMostUsedPeriod* d) {
        // The typed 30 is dropped on cancel; the 10 comes from SetUp.
        d->m_pDays->SetWindowText("30");
        d->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(GetUserNDayCount(), 10);
    EXPECT_EQ(GetDataCenter()->GetFreqPeriods(), (std::vector<uint32_t>{Key(1, 4)}));
}

}  // namespace
