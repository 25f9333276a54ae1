// Stock-selection training before the board: the set-up page's checks and the settings it
// writes, the page driven like a user, and the verdict dialog's lines and look.
#include <gtest/gtest.h>

#include "PageScrollChecks.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/TestPlatform.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Gdi.h"
#include "platform/Input.h"
#include "platform/Services.h"
#include "training_ui/SelStockTraining.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"

namespace {

// Each case feeds a period text and a rise text through the same call as the page's Start. The
// period text is checked before the rise, so with both empty only the period message shows. Only
// whole periods of at least one pass, and the rise is kept in tenths of a percent: "2.55" gives 25
// and "10" gives 100.
TEST(SelStockSettingsTest, TextsAreCheckedInOrderAndWritten) {
    struct Case {
        const char* periods;
        const char* rise;
        const char* message;
        // periodsOut and riseOut are the settings expected after the call; they are 0 in every
        // rejected case, because a rejection writes nothing over the reset.
        int periodsOut, riseOut;
    } cases[] = {
        {"", "", "期数没有设置!!!", 0, 0},
        {"5", "", "涨跌幅没有设置!!!", 0, 0},
        {"-5", "3", "期数输入有误!!!", 0, 0},
        {"5", "3a", "涨跌幅输入有误!!!", 0, 0},
        {"1.5", "2.55", "", 1, 25},  // whole periods; tenths, the rest dropped
        {"0", "2", "期数输入有误!!!", 0, 0},  // no period to judge
        {"0.5", "2", "期数输入有误!!!", 0, 0},
        {"3", "2.3", "", 3, 23},  // 2.3 × 10 is 22.99... in binary: still 23
        {"12", "10", "", 12, 100},
    };
    for (const Case& c : cases) {
        // Reset before each case so that an earlier accepted case cannot leave values this case
        // would wrongly match.
        GetSelStockSettings() = {};
        std::string message;
        const bool ok = ApplySelStockInput(c.periods, c.rise, true, false, message);
        SCOPED_TRACE(testing::Message() << "'" << c.periods << "' '" << c.rise << "'");
        EXPECT_EQ(message, c.message);
        // Success and an empty message must agree: no text is accepted with a warning.
        EXPECT_EQ(ok, message.empty());
        EXPECT_EQ(GetSelStockSettings().periods, c.periodsOut);
        EXPECT_EQ(GetSelStockSettings().riseTenths, c.riseOut);
        // The true flag given to the call shows up as hideDate only when the texts pass; a
        // rejected case leaves it false with the rest.
        EXPECT_EQ(GetSelStockSettings().hideDate, ok);
    }
}



// A page in a 420×400 host whose message boxes and layout opener are replaced by recorders. Each
// box is kept as "caption:text" and each opened path is kept, so the tests read what a user would
// have seen.
struct SelStockPageTest : ::testing::Test {
    HostWnd host{420, 400};
    SelStockSetWnd page;
    std::vector<std::string> boxes, opened;
    void SetUp() override {
        GetCommonVar()->LoadColours();
        // Answering IDOK at once keeps a box from blocking the test.
        SetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT) {
            boxes.push_back(caption + ":" + text);
            return IDOK;
        });
        SetTrainingLayoutOpener([this](const std::string& path) { opened.push_back(path); });
        GetSelStockSettings() = {};
        ASSERT_TRUE(page.Create(&host));
        host.ShowWindow(SW_SHOW);
        page.MoveWindow(0, 0, 400, 380);
        platform::ProcessPendingEvents();
    }
    // Both hooks are cleared so that later tests are not recorded through lambdas bound to a
    // destroyed fixture.
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        SetTrainingLayoutOpener(nullptr);
    }
    // An id minus kHideDateId is the index into m_buttons, so the button ids run on from
    // kHideDateId. A press and release at (3, 3), inside the button, make one click.
    void Click(int id) {
        MyButton* b = page.m_buttons[id - SelStockSetWnd::kHideDateId].get();
        b->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        b->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    }
};

TEST_F(SelStockPageTest, StartChecksTheTextsThenWritesTheSettingsAndOpensTheBoard) {
    // Start with both boxes empty raises one box with the period message and opens no layout.
    Click(SelStockSetWnd::kStartId);
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:期数没有设置!!!"}));
    EXPECT_TRUE(opened.empty());
    page.m_pPeriods->SetWindowText("8");
    page.m_pRise->SetWindowText("15");
    // Hide-date is clicked once (on); hide-name twice (on then off), so only hideDate ends set.
    Click(SelStockSetWnd::kHideDateId);
    Click(SelStockSetWnd::kHideNameId);
    Click(SelStockSetWnd::kHideNameId);  // on and off again
    Click(SelStockSetWnd::kStartId);
    // Still one box: the second Start passed its checks without a message.
    EXPECT_EQ(boxes.size(), 1u);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("layout/selstocktraining.xlay"), std::string::npos);
    EXPECT_EQ(GetSelStockSettings().periods, 8);
    // "15" percent is stored as 150 tenths.
    EXPECT_EQ(GetSelStockSettings().riseTenths, 150);
    EXPECT_TRUE(GetSelStockSettings().hideDate);
    EXPECT_FALSE(GetSelStockSettings().hideName);
}

// Typed as a user types: Tab goes from 期数 to 涨幅 (and Shift+Tab back) without leaving a
// tab in the box, so the 期数 that reads "10" is 10.
TEST_F(SelStockPageTest, TabMovesFromPeriodsToRiseAndTypesNothing) {
    page.m_pPeriods->SetFocus();
    platform::InjectText("10", page.m_pPeriods.get());
    // The Tab carries "\t" as text too, so a box that kept it would no longer read "10"; the later
    // text checks prove it was consumed.
    platform::InjectKey(VK_TAB, "\t", 0, false, page.m_pPeriods.get());
    platform::ProcessPendingEvents();
    EXPECT_EQ(CWnd::GetFocus(), page.m_pRise.get());
    platform::InjectText("3", page.m_pRise.get());
    platform::InjectKey(VK_TAB, "\t", MK_SHIFT, false, page.m_pRise.get());
    platform::ProcessPendingEvents();
    EXPECT_EQ(CWnd::GetFocus(), page.m_pPeriods.get());
    // Two more forward Tabs return to 期数: focus cycles between the two boxes and skips the
    // buttons.
    platform::InjectKey(VK_TAB, "\t", 0, false, page.m_pPeriods.get());
    platform::InjectKey(VK_TAB, "\t", 0, false, page.m_pRise.get());
    platform::ProcessPendingEvents();
    EXPECT_EQ(CWnd::GetFocus(), page.m_pPeriods.get()) << "round the two boxes, past the buttons";
    EXPECT_EQ(page.m_pPeriods->GetWindowText(), "10");
    EXPECT_EQ(page.m_pRise->GetWindowText(), "3");
    Click(SelStockSetWnd::kStartId);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front());
    EXPECT_EQ(GetSelStockSettings().periods, 10);
    EXPECT_EQ(GetSelStockSettings().riseTenths, 30);
}

// Clicked into 期数 with the pointer left resting on it, then Tab: the highlighted frame
// goes with the caret to 涨幅 and 期数's frame is drawn plain again on the screen (and back
// with Shift+Tab).
TEST_F(SelStockPageTest, TheHighlightedFrameFollowsTheCaretOnTab) {
    // The frame colours a highlighted box and a plain box are expected to draw in.
    constexpr COLORREF kHigh = RGB(47, 111, 208), kNormal = RGB(60, 75, 90);
    CMyEditCtrl* boxes[2] = {page.m_pPeriods.get(), page.m_pRise.get()};
    // The frame's pixels on the screen: the box's outer ring, in the host's client.
    auto frameCount = [&](const CBitmap& shot, CMyEditCtrl* box, COLORREF colour) {
        CRect rc;
        box->GetWindowRect(&rc);
        host.ScreenToClient(&rc);
        int n = 0;
        for (int x = rc.left; x < rc.right; ++x)
            n += (shot.GetPixel(x, rc.top) == colour) + (shot.GetPixel(x, rc.bottom - 1) == colour);
        for (int y = rc.top + 1; y < rc.bottom - 1; ++y)
            n += (shot.GetPixel(rc.left, y) == colour) + (shot.GetPixel(rc.right - 1, y) == colour);
        return n;
    };
    // A full outline of a w×h box has 2(w+h)−4 pixels; for 100×24 that is 244. Every ring pixel
    // must match for a frame to count as drawn in that colour.
    const int ring = 2 * (boxes[0]->m_rcPlace.Width() + boxes[0]->m_rcPlace.Height()) - 4;
    // For each box, focus and the frame colour must both agree with the box expected to be
    // highlighted.
    auto expectFramed = [&](int highlighted) {
        platform::ProcessPendingEvents();
        CBitmap shot;
        ASSERT_TRUE(platform::CaptureShownWindow(&host, shot));
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "期数" : "涨幅");
            EXPECT_EQ(CWnd::GetFocus() == boxes[i], i == highlighted);
            EXPECT_EQ(frameCount(shot, boxes[i], i == highlighted ? kHigh : kNormal), ring);
        }
    };
    platform::InjectMouse(boxes[0], WM_MOUSEMOVE, 10, 10);
    platform::InjectMouse(boxes[0], WM_LBUTTONDOWN, 10, 10);
    platform::InjectMouse(boxes[0], WM_LBUTTONUP, 10, 10);
    // The hover is sent directly so that the pointer resting on 期数 could hold its highlight; after
    // Tab it must not.
    boxes[0]->SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(10, 10));  // the pointer rests there
    expectFramed(0);
    platform::InjectKey(VK_TAB, "\t", 0, false, boxes[0]);
    expectFramed(1);
    platform::InjectKey(VK_TAB, "\t", MK_SHIFT, false, boxes[1]);
    expectFramed(0);
}

TEST_F(SelStockPageTest, ALowPageScrollsToItsStartButtonByWheelAndBar) {
    MyButton& start = *page.m_buttons[SelStockSetWnd::kStartId - SelStockSetWnd::kHideDateId];
    // Checked at the full height and at a lower one, where the start button needs scrolling to be
    // reached.
    for (const int height : {380, 250}) {
        SCOPED_TRACE(height);
        page.MoveWindow(0, 0, 400, height);
        platform::ProcessPendingEvents();
        ExpectScrollsTo(page, start);
    }
}

TEST_F(SelStockPageTest, LooksLikeAPageWithItsRedStartButton) {
    page.Invalidate();
    page.UpdateWindow();
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&host, shot));
    // The screenshot is saved only when the environment names a directory for it.
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) shot.SavePng(std::string(dir) + "/selstock_page.png");
    // The start button at (105, 490) lies below the window: scrolled into view it is red.
    page.m_nScrollPos = 200;
    page.RepositionControls();
    page.UpdateWindow();
    platform::ProcessPendingEvents();
    ASSERT_TRUE(platform::CaptureWindow(&host, shot));
    // Ten pixels inside the button's corner is its fill; the corner column itself is its black
    // frame.
    EXPECT_EQ(shot.GetPixel(105 + 10, 490 - 200 + 10), RGB(203, 76, 76));
    EXPECT_EQ(shot.GetPixel(105, 490 - 200 + 10), RGB(0, 0, 0));  // its frame
    // The top 60 rows must hold no white pixel once the intro has scrolled away.
    int white = 0;  // the intro text, white on the page, scrolled up out of sight now
    for (int y = 0; y < 60; ++y)
        for (int x = 30; x < 370; ++x) white += shot.GetPixel(x, y) == RGB(255, 255, 255);
    EXPECT_EQ(white, 0);
}

// A pass gives two lines and a failure three. A riseTenths of 150 is written as 15.00%, and a rise
// equal to the threshold counts as passed.
TEST(SelStockVerdict, LinesForPassedAndFailedChoices) {
    GetSelStockSettings() = {};
    GetSelStockSettings().periods = 10;
    GetSelStockSettings().riseTenths = 150;
    CDlgSelStockTip tip;
    tip.m_bPassed = 1;
    tip.m_fRise = 150;  // equal to the threshold: passed, showing the rise
    tip.m_strName = "浦发银行";
    tip.m_strCode = "600000";
    EXPECT_EQ(tip.Lines(), (std::vector<std::string>{"恭喜您！", "浦发银行 (600000) 在10天内，最高涨幅为15.00%，真棒！"}));
    tip.m_bPassed = 0;
    tip.m_fRise = 37;
    // In the failed case the line shows the threshold, not the rise of 37.
    EXPECT_EQ(tip.Lines(), (std::vector<std::string>{"真遗憾！", "浦发银行 (600000) 在10天内，最高涨幅未达到15.00%，",
                                                     "加油！继续努力呦！"}));
    // With no name and no code, the second line still starts with the empty parentheses.
    tip.m_strName.clear();
    tip.m_strCode.clear();
    EXPECT_EQ(tip.Lines()[1].rfind(" () 在10天内", 0), 0u);
}

// The dialog is built from the template read out of the config file, so that file must load first.
TEST(SelStockVerdict, DrawsItsLinesInBlackOnTheLightBox) {
    EnsurePlatform();
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) + "/resources/DlgConfig.xml"));
    GetSelStockSettings().periods = 10;
    CDlgSelStockTip tip;
    tip.m_bPassed = 0;
    ASSERT_TRUE(tip.Create(CDlgTemplate::kTemplateId, nullptr));
    tip.ShowWindow(SW_SHOW);
    tip.Invalidate();
    tip.UpdateWindow();
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&tip, shot));
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) shot.SavePng(std::string(dir) + "/selstock_tip.png");
    EXPECT_GE(shot.GetSize().cx, 436);
    // Two points, one near the top left and one at the right, must show the dialog's second
    // background colour.
    EXPECT_EQ(shot.GetPixel(18, 36), tip.m_clrBk2);
    EXPECT_EQ(shot.GetPixel(420, 120), tip.m_clrBk2);
    // The three text rows start at y 50, 76 and 102, each 16 pixels high. A pixel whose red part
    // is under 80 counts as dark text.
    for (int top : {50, 76, 102}) {
        int dark = 0;
        for (int y = top; y < top + 16; ++y)
            for (int x = 25; x < 300; ++x) dark += GetRValue(shot.GetPixel(x, y)) < 80;
        EXPECT_GT(dark, 10) << top;
    }
    tip.DestroyWindow();
}

}  // namespace
