// The main menu bar: its tab model, its hit geometry and what it draws.
#include "app/StockMenuBar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/MenuSteps.h"
#include "common/ScratchDir.h"
#include "foundation/Config.h"
#include "platform/Print.h"
#include "platform/CommonDialogs.h"
#include "ui/WebLinks.h"
#include "marketdata/AppInfo.h"
#include "platform/App.h"
#include "platform/Services.h"
#include "ui/CommonVar.h"
#include "ui/SkinResManager.h"

namespace {

// The window the bar sits in: it records the system commands and closes it receives.
class Host : public CWnd {
public:
    // sysCommands keeps the whole wParam of each WM_SYSCOMMAND; commands keeps only the low word
    // of each WM_COMMAND, the command id, so tests can compare it with ids such as SC_CLOSE
    // directly.
    std::vector<WPARAM> sysCommands;
    std::vector<WPARAM> commands;
    // Both recorded messages return 0 without reaching CWnd::WindowProc, so a maximise or close
    // aimed at the host is only noted and the host window stays as it is; every other message
    // takes the default path.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_SYSCOMMAND) {
            sysCommands.push_back(wp);
            return 0;
        }
        if (msg == WM_COMMAND) {
            commands.push_back(LOWORD(wp));
            return 0;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }
};

// OnClose counts calls and does not call the base OnClose, so a close request from the bar can be
// counted while the frame's HWND stays valid for the rest of the test.
class Frame : public CWnd {
public:
    int closes = 0;
    void OnClose() override { ++closes; }
};

// Order matches the skin keys written in SetUp: even indices are the normal colours of Tab1 to
// Tab4, odd indices their hover colours, so tab n below four expects index 2n normal and 2n+1
// hovered.
constexpr COLORREF kTabColours[8] = {RGB(50, 80, 130), RGB(70, 100, 150), RGB(40, 110, 90),
                                     RGB(60, 130, 110), RGB(120, 80, 40), RGB(140, 100, 60),
                                     RGB(90, 60, 120),  RGB(110, 80, 140)};

// Each test gets a fresh scratch directory holding a generated skin, a 1000 by 32 host and a bar
// sized to the host's width; opened collects, in order, every layout path the bar asks to open
// through its hook.
class MenuBarTest : public ::testing::Test {
protected:
    ScratchDir dir;
    Host host;
    CStockMenuBar bar;
    std::vector<std::string> opened;
    std::vector<std::unique_ptr<Frame>> frames;

    void SetUp() override {
        // A skin with the tab colours and a few common colours.
        std::string body = "<FrameTitle>\n";
        // keys[i] is paired with kTabColours[i] in the loop below, so both arrays must keep the
        // same order.
        const char* keys[8] = {"Tab1", "HoverTab1", "Tab2", "HoverTab2",
                               "Tab3", "HoverTab3", "Tab4", "HoverTab4"};
        for (int i = 0; i < 8; ++i)
            body += std::string("<") + keys[i] + " color=\"" + FormatColorText(kTabColours[i]) +
                    "\"/>\n";
        // The common colours the bar draws with; the look test reads background, border and button
        // border back through GetCommonVar.
        body +=
            "</FrameTitle>\n<CommmonColor>\n"
            "<uniBackGround color=\"RGB(20,20,24)\"/>\n<uniWnd_Border color=\"RGB(90,20,20)\"/>\n"
            "<uniText color=\"RGB(235,235,235)\"/>\n<uniMenuBar_ButtonBorder color=\"RGB(100,100,120)\"/>\n"
            "</CommmonColor>\n";
        WriteFile(dir.Path() / "skin" / "Devazedad_skin.xml",
                  "<?xml version=\"1.0\"?>\n<Devazedad_skin>\n" + body + "</Devazedad_skin>\n");
        // The manager is deleted before being pointed at the scratch directory, so a skin chosen
        // by an earlier test does not carry over.
        DeleteSkinResManager();
        GetSkinResManager()->SetSkinDir(dir.Path().string());
        GetSkinResManager()->SelectSkin("skin");
        // Init runs after the skin is selected, so the common colours come from this skin.
        GetCommonVar()->Init();
        GetAppInfo()->SetProgramDir(dir.Path().string());

        // The host is 1000 wide and the bar is sized to the same width, so fixed points such as
        // x=995 land on the rightmost window button and x=700 on empty bar.
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1000, 32),
                                  nullptr, 0));
        CStockMenuBar::Hooks hooks;
        // Only the path is recorded; the second argument is not looked at.
        hooks.openLayout = [this](const std::string& path, const CIndSecuCode*) {
            opened.push_back(path);
        };
        bar.SetHooks(hooks);
        ASSERT_TRUE(bar.Create(&host, WS_CHILD | WS_VISIBLE, 59418));
        bar.SizeMenuBar(CRect(0, 0, 1000, CStockMenuBar::kBarHeight));
    }
    // The bar, a child, is destroyed before its host, and the skin manager is dropped so no later
    // test finds this test's scratch skin.
    void TearDown() override {
        bar.DestroyWindow();
        host.DestroyWindow();
        DeleteSkinResManager();
    }

    // Frames are owned by the fixture so their HWNDs outlive each AddTab; frames[i] is the frame
    // made by the i-th call, which is how tests reach its close count.
    HWND NewFrame() {
        frames.push_back(std::make_unique<Frame>());
        frames.back()->CreateEx(0, nullptr, "frame", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
        return frames.back()->m_hWnd;
    }
    // Press and release go as separate synchronous messages and may be at different points, which
    // lets tests check that only an item both pressed and released acts.
    void Click(CPoint down, CPoint up) {
        bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
        bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    }
    void Click(CPoint pt) { Click(pt, pt); }
    CPoint Centre(int tab) { return bar.GetTabRect(tab).CenterPoint(); }
};

// Items are the two mode tabs plus three window buttons; AddTab appends after the mode tabs, and
// only appended tabs get a close box.
TEST_F(MenuBarTest, ModeTabsComeFirstAndOnlyLaterTabsClose) {
    ASSERT_EQ(bar.GetTabCount(), 2);
    EXPECT_EQ(bar.GetTabText(0), "特训场");
    EXPECT_EQ(bar.GetTabText(1), "分析走势");
    EXPECT_EQ(bar.GetItemCount(), 5);  // and three window buttons
    bar.AddTab("layoutA", NewFrame());
    EXPECT_EQ(bar.GetTabCount(), 3);
    EXPECT_EQ(bar.GetTabText(2), "layoutA");
    EXPECT_FALSE(bar.IsClosableTab(0));
    EXPECT_FALSE(bar.IsClosableTab(1));
    EXPECT_TRUE(bar.IsClosableTab(2));
    EXPECT_TRUE(bar.GetCloseBoxRect(1).IsRectEmpty());
    EXPECT_FALSE(bar.GetCloseBoxRect(2).IsRectEmpty());
    // Tabs, then the window buttons at the right end.
    EXPECT_EQ(bar.HitTestCode(Centre(2)), CStockMenuBar::kHitTab + 2);
    // The window buttons are 40 pixels apart (see the double-click test), so x=995 hits the
    // rightmost one, numbered 3.
    EXPECT_EQ(bar.HitTestCode(CPoint(995, 10)), CStockMenuBar::kHitIcon + 3);
    EXPECT_EQ(bar.HitTestCode(CPoint(700, 10)), -1);
}

// Titles match regardless of case: "LAYOUT" finds "Layout", which had no frame and takes a;
// "layout" finds it again but a is alive, so the new frame is ignored, and a mode tab's title also
// adds nothing.
TEST_F(MenuBarTest, ATitleAlreadyShownInAnyCaseAddsNoTab) {
    HWND a = NewFrame();
    bar.AddTab("Layout", HWND(nullptr));
    bar.AddTab("LAYOUT", a);  // the existing tab takes the frame it lacked
    EXPECT_EQ(bar.GetTabCount(), 3);
    EXPECT_EQ(bar.GetTabFrame(2), a);
    bar.AddTab("layout", NewFrame());  // a tab with a live frame keeps it
    EXPECT_EQ(bar.GetTabFrame(2), a);
    bar.AddTab("分析走势", NewFrame());
    EXPECT_EQ(bar.GetTabCount(), 3);
}

// Seven tabs are more than the four colour pairs in the skin, so the later tabs must reuse them.
TEST_F(MenuBarTest, EveryTabGetsAColourFromTheSkin) {
    for (int i = 0; i < 5; ++i) bar.AddTab("extra" + std::to_string(i), NewFrame());
    ASSERT_EQ(bar.GetTabCount(), 7);
    std::set<COLORREF> skinColours(std::begin(kTabColours), std::end(kTabColours));
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(skinColours.count(bar.GetTabColor(i, false))) << i;
        EXPECT_TRUE(skinColours.count(bar.GetTabColor(i, true))) << i;
    }
    EXPECT_EQ(bar.GetTabColor(0, false), kTabColours[0]);
    EXPECT_EQ(bar.GetTabColor(3, true), kTabColours[7]);
    // Fifth and later tabs take turns with the colours of the layout tabs.
    EXPECT_EQ(bar.GetTabColor(4, false), kTabColours[4]);
    // Tab 4 takes the Tab3 pair (indices 4 and 5), tab 5 the Tab4 pair (6 and 7), and tab 6 the
    // Tab3 pair again, so its hover colour is index 5.
    EXPECT_EQ(bar.GetTabColor(5, false), kTabColours[6]);
    EXPECT_EQ(bar.GetTabColor(6, true), kTabColours[5]);
}

// Tab 2 is A; the X is 8 wide and ends 13 pixels left of the tab's right edge, and its top is 14
// below the tab top when selected and 17 when not.
TEST_F(MenuBarTest, TheCloseBoxIsHitWhereTheXIsDrawn) {
    HWND fa = NewFrame();
    bar.AddTab("A", fa);
    bar.AddTab("B", NewFrame());
    for (int selected : {2, 1}) {  // the X sits lower on a tab that is not selected
        SCOPED_TRACE(selected);
        bar.SelectTabByIndex(selected);
        CRect x = bar.GetCloseBoxRect(2);
        CRect item = bar.GetBarItem(2)->GetRect();
        EXPECT_EQ(x.Width(), 8);
        EXPECT_EQ(x.right, item.right - 13);
        EXPECT_EQ(x.top, item.top + (selected == 2 ? 14 : 17));
        CRect hit = bar.GetCloseBoxHitRect(2);
        EXPECT_TRUE(hit.PtInRect(x.CenterPoint()));
        EXPECT_TRUE(hit.PtInRect(x.TopLeft()));
        EXPECT_TRUE(hit.PtInRect(CPoint(x.right - 1, x.bottom - 1)));
        // Beside the X is the tab, not its close box.
        EXPECT_FALSE(hit.PtInRect(CPoint(x.left - 6, x.top)));
        EXPECT_FALSE(hit.PtInRect(CPoint(x.right + 4, x.top)));
    }
    // Clicking just above the drawn X of a tab that is not selected selects the tab.
    bar.SelectTabByIndex(1);
    CRect item = bar.GetBarItem(2)->GetRect();
    // With tab 2 unselected its X starts at top+17, so top+13 lies above it and outside the hit
    // rectangle: the click selects the tab and the count stays four.
    Click(CPoint(item.right - 12, item.top + 13));
    EXPECT_EQ(bar.GetTabCount(), 4);
    EXPECT_EQ(bar.GetSelectedTab(), 2);
    // Clicking the X closes the tab and asks its frame to close.
    bar.SelectTabByIndex(1);
    // The tab goes at once, but the frame's close is only checked after pumping, so the test does
    // not require it to happen inside the click.
    Click(bar.GetCloseBoxRect(2).CenterPoint());
    EXPECT_EQ(bar.GetTabCount(), 3);
    EXPECT_EQ(bar.GetTabText(2), "B");
    platform::PumpUntil([&] { return frames[0]->closes > 0; }, 2000);
    EXPECT_EQ(frames[0]->closes, 1);
}

// Indices are 0 and 1 for the mode tabs, then A=2, B=3, C=4; removing A shifts C to 3 and the
// selection follows it, removing the selected C leaves B at 2 selected, and index 7 is ignored.
TEST_F(MenuBarTest, RemovingATabKeepsTheSelectionOnTheSameTab) {
    bar.AddTab("A", NewFrame());
    bar.AddTab("B", NewFrame());
    bar.AddTab("C", NewFrame());
    bar.SelectTabByIndex(4);  // C
    bar.RemoveTab(2);         // A
    EXPECT_EQ(bar.GetSelectedTab(), 3);
    EXPECT_EQ(bar.GetTabText(3), "C");
    bar.RemoveTab(3);  // the selected one: its left neighbour
    EXPECT_EQ(bar.GetSelectedTab(), 2);
    EXPECT_EQ(bar.GetTabCount(), 3);
    bar.RemoveTab(7);  // no such tab
    EXPECT_EQ(bar.GetTabCount(), 3);
    bar.SelectTabByIndex(0);
    bar.RemoveTab(2);
    EXPECT_EQ(bar.GetSelectedTab(), 0);
}

// Adding a tab with a mode tab's title hands the frame to that mode tab, index 1.
TEST_F(MenuBarTest, ATabNeverReachesAFrameThatIsGone) {
    HWND analysis = NewFrame();
    bar.AddTab("分析走势", analysis);
    HWND extra = NewFrame();
    bar.AddTab("extra", extra);
    EXPECT_EQ(bar.GetTabFrame(1), analysis);
    frames[0]->DestroyWindow();
    // Once the window is destroyed the tab reports no frame, rather than the stale handle.
    EXPECT_EQ(bar.GetTabFrame(1), nullptr);
    // With its frame gone the tab opens its layout again.
    bar.SelectTabByIndex(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], GetAppInfo()->GetDataPath() + "layout/trend.xlay");
    // A closed layout frame takes its tab with it; a mode tab stays without its frame.
    bar.OnFrameClosed(extra);
    EXPECT_EQ(bar.GetTabCount(), 2);
    bar.AddTab("分析走势", NewFrame());
    bar.OnFrameClosed(frames.back()->m_hWnd);
    EXPECT_EQ(bar.GetTabCount(), 2);
    EXPECT_EQ(bar.GetTabFrame(1), nullptr);
}

// Selecting in code a tab that has no frame asks the hook to open that tab's layout.
TEST_F(MenuBarTest, ClicksSelectOnlyWhatWasPressedAndReleased) {
    bar.SelectTabByIndex(0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], GetAppInfo()->GetDataPath() + "layout/training.xlay");
    Click(Centre(0));  // the selected tab: nothing happens
    EXPECT_EQ(opened.size(), 1u);
    // Press on tab 0, release on tab 1: neither selection nor opening happens.
    Click(Centre(0), Centre(1));  // pressed on one tab, released on another
    EXPECT_EQ(bar.GetSelectedTab(), 0);
    EXPECT_EQ(opened.size(), 1u);
    Click(Centre(1));
    EXPECT_EQ(bar.GetSelectedTab(), 1);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], GetAppInfo()->GetDataPath() + "layout/trend.xlay");
}

// The tab double-click gives nothing; only the empty-bar one produces SC_MAXIMIZE, which is waited
// for by pumping.
TEST_F(MenuBarTest, DoubleClicksOnTheEmptyBarMaximiseButNotOnATab) {
    CPoint tab = Centre(0);
    bar.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(tab.x, tab.y));
    bar.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(600, 10));
    platform::PumpUntil([&] { return !host.sysCommands.empty(); }, 2000);
    ASSERT_EQ(host.sysCommands.size(), 1u);
    EXPECT_EQ(host.sysCommands[0], WPARAM(SC_MAXIMIZE));
    // The window buttons, the close button rightmost, send their commands to the frame.
    Click(CPoint(995, 10));
    Click(CPoint(995 - 2 * 40, 10));
    ASSERT_EQ(host.commands.size(), 2u);
    EXPECT_EQ(host.commands[0], WPARAM(SC_CLOSE));
    EXPECT_EQ(host.commands[1], WPARAM(SC_MINIMIZE));
}

// The shell hook catches pages instead of opening them; the invite link goes to the share hook, so
// only two pages are opened.
TEST_F(MenuBarTest, TheLinksOpenTheirPagesAndTheInviteLinkTheShareHook) {
    std::vector<std::string> urls, shared;
    platform::SetShellOpenHook([&](const std::string& url) { urls.push_back(url); });
    bar.GetHooks().shareDialog = [&](const std::string& link) { shared.push_back(link); };
    bar.GetHooks().accountName = [] { return std::string("trader 1"); };
    ASSERT_FALSE(bar.GetHelpLinkRect().IsRectEmpty());
    // Right to left: menu button, help, training, invite.
    EXPECT_LE(bar.GetHelpLinkRect().right, bar.GetMenuButtonRect().left);
    EXPECT_EQ(bar.GetTrainingLinkRect().right, bar.GetHelpLinkRect().left);
    EXPECT_EQ(bar.GetInviteLinkRect().right, bar.GetTrainingLinkRect().left);
    Click(bar.GetHelpLinkRect().CenterPoint());
    Click(bar.GetTrainingLinkRect().CenterPoint());
    Click(bar.GetInviteLinkRect().CenterPoint());
    platform::SetShellOpenHook(nullptr);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_NE(urls[0].find("help"), std::string::npos);
    ASSERT_EQ(shared.size(), 1u);
    // The account name's space is sent percent-encoded in the from parameter of the shared link.
    EXPECT_NE(shared[0].find("?from=trader%201"), std::string::npos);
    // The links stay where they are however many tabs open.
    CRect before = bar.GetInviteLinkRect();
    // Links are placed from the right end, so adding tabs leaves the invite rectangle unchanged.
    for (int i = 0; i < 3; ++i) bar.AddTab("t" + std::to_string(i), NewFrame());
    EXPECT_EQ(bar.GetInviteLinkRect(), before);
}

// Each click must show exactly one message naming the link, and neither the shell nor the share
// hook may run.
TEST_F(MenuBarTest, ALinkWithoutAPageSaysSoAndOpensNothing) {
    // The settings of a local installation name no web pages.
    WriteFile(dir.Path() / "appconfig.xml",
              "<config><system><web home=\"\" help=\"\" invite=\"\"/></system></config>");
    ASSERT_TRUE(LoadConfig((dir.Path() / "appconfig.xml").string()));
    std::vector<std::string> urls, shared, messages;
    platform::SetShellOpenHook([&](const std::string& url) { urls.push_back(url); });
    SetMessageBoxHook([&](const std::string& text, const std::string&, UINT) {
        messages.push_back(text);
        return IDOK;
    });
    bar.GetHooks().shareDialog = [&](const std::string& link) { shared.push_back(link); };
    bar.GetHooks().accountName = [] { return std::string("trader"); };
    const struct {
        CRect rc;
        const char* name;
    } links[] = {{bar.GetHelpLinkRect(), "使用说明"},
                 {bar.GetTrainingLinkRect(), "培训"},
                 {bar.GetInviteLinkRect(), "邀请好友赢好礼"}};
    for (const auto& l : links) {
        messages.clear();
        Click(l.rc.CenterPoint());
        ASSERT_EQ(messages.size(), 1u) << l.name;
        EXPECT_EQ(messages[0], NoWebPageText(l.name));
        EXPECT_NE(messages[0].find(l.name), std::string::npos);
    }
    platform::SetShellOpenHook(nullptr);
    SetMessageBoxHook(nullptr);
    // The config is reset so later tests see the default pages again.
    ResetConfig();
    EXPECT_TRUE(urls.empty());
    EXPECT_TRUE(shared.empty()) << "no share dialog for an invitation that leads nowhere";
}

TEST_F(MenuBarTest, TheMenuButtonOffersSiteAboutAndHelpToTheFrame) {
    ASSERT_FALSE(bar.GetMenuButtonRect().IsRectEmpty());
    // The key steps are queued before the click, as they are meant to drive the popup menu the
    // click opens; two Downs then Return choose the About command.
    MenuSteps later;
    later.Run({[] { MenuKey(VK_DOWN); }, [] { MenuKey(VK_DOWN); }, [] { MenuKey(VK_RETURN); }});
    Click(bar.GetMenuButtonRect().CenterPoint());
    platform::PumpUntil([&] { return !host.commands.empty(); }, 2000);
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], WPARAM(CStockMenuBar::kCmdAbout));
    // Once a command is chosen no popup menu window is left open.
    EXPECT_EQ(GetOpenPopupMenuWindow(), nullptr);
}

// Under the separator, last but one: the print preview of the active workspace.
TEST_F(MenuBarTest, TheMenuButtonOffersThePrintPreview) {
    MenuSteps later;
    // Two Ups from the freshly opened menu reach the item just above the last.
    later.Run({[] { MenuKey(VK_UP); }, [] { MenuKey(VK_UP); }, [] { MenuKey(VK_RETURN); }});
    Click(bar.GetMenuButtonRect().CenterPoint());
    platform::PumpUntil([&] { return !host.commands.empty(); }, 2000);
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], WPARAM(ID_FILE_PRINT_PREVIEW));
}

}  // namespace

namespace {

// The bar as the program shows it, with the skin it ships; written to
// <build>/screenshots/menubar.png for a look.
TEST(MenuBarLook, TabsLinksAndWindowButtonsOnTheShippedSkin) {
    // This test uses the skin shipped in the source tree rather than a scratch one, so its colours
    // are read back through GetCommonVar and GetTabColor instead of known constants.
    DeleteSkinResManager();
    GetSkinResManager()->SetSkinDir(std::string(TARROW_SOURCE_DIR) + "/resources/Skin");
    ASSERT_TRUE(GetSkinResManager()->SelectSkin("skin"));
    GetCommonVar()->Init();
    Host host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1000, 32),
                              nullptr, 0));
    CStockMenuBar bar;
    // A no-op hook, so selecting the frameless tab 0 opens nothing.
    bar.GetHooks().openLayout = [](const std::string&, const CIndSecuCode*) {};
    ASSERT_TRUE(bar.Create(&host, WS_CHILD | WS_VISIBLE, 59418));
    bar.SizeMenuBar(CRect(0, 0, 1000, CStockMenuBar::kBarHeight));
    Frame frame;
    frame.CreateEx(0, nullptr, "f", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    // A third tab is added so a closable tab with its X appears in the picture.
    bar.AddTab("K线分析", frame.m_hWnd);
    bar.SelectTabByIndex(0);
    // The move at y=20 over tab 1 makes it the hovered tab, whose hover colour is checked below.
    bar.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(bar.GetTabRect(1).CenterPoint().x, 20));

    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&bar, shot));
    std::filesystem::create_directories(std::string(TARROW_BINARY_DIR) + "/screenshots");
    // The picture is saved before any pixel check, so it is kept even when a check fails.
    shot.SavePng(std::string(TARROW_BINARY_DIR) + "/screenshots/menubar.png");
    ASSERT_EQ(shot.GetSize(), CSize(1000, CStockMenuBar::kBarHeight));

    CommonVar* v = GetCommonVar();
    CRect t0 = bar.GetTabRect(0), t1 = bar.GetTabRect(1), t2 = bar.GetTabRect(2);
    // The selected tab reaches the top; the others start lower, over the ground.
    EXPECT_EQ(shot.GetPixel(t0.left + 4, 2), bar.GetTabColor(0, false));
    EXPECT_EQ(shot.GetPixel(t1.left + 4, 2), v->GetColor(CommonColor::uniBackGround));
    EXPECT_EQ(shot.GetPixel(t1.left + 4, t1.top + 3), bar.GetTabColor(1, true));  // hovered
    EXPECT_EQ(shot.GetPixel(t2.left + 4, t2.top + 3), bar.GetTabColor(2, false));
    // The left edge of tab 0 is drawn in the button border colour.
    EXPECT_EQ(shot.GetPixel(t0.left, t0.top + 10), v->GetColor(CommonColor::uniMenuBar_ButtonBorder));
    // The close box's X is black where it is drawn.
    CRect x = bar.GetCloseBoxRect(2);
    EXPECT_EQ(shot.GetPixel(x.left + 4, x.top + 4), RGB(0, 0, 0));
    // The ground and the line along the bottom.
    EXPECT_EQ(shot.GetPixel(bar.GetInviteLinkRect().left - 20, 10), v->GetColor(CommonColor::uniBackGround));
    EXPECT_EQ(shot.GetPixel(bar.GetInviteLinkRect().left - 20, 31), v->GetColor(CommonColor::uniWnd_Border));
    // Red link text in each link rectangle; light text on the tabs.
    for (CRect link : {bar.GetInviteLinkRect(), bar.GetTrainingLinkRect(), bar.GetHelpLinkRect()}) {
        // Counting strongly red pixels, more than 20, finds drawn text without depending on exact
        // glyph pixels.
        int red = 0;
        for (int yy = link.top; yy < link.bottom; ++yy)
            for (int xx = link.left; xx < link.right; ++xx) {
                COLORREF c = shot.GetPixel(xx, yy);
                if (GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60) ++red;
            }
        EXPECT_GT(red, 20);
    }
    // Light pixels, red and green above 200, show the caption of tab 0 was drawn.
    int light = 0;
    for (int yy = t0.top; yy < t0.bottom; ++yy)
        for (int xx = t0.left; xx < t0.right; ++xx)
            if (GetRValue(shot.GetPixel(xx, yy)) > 200 && GetGValue(shot.GetPixel(xx, yy)) > 200) ++light;
    EXPECT_GT(light, 30);
    // The skin manager is dropped so later tests do not inherit the shipped skin.
    bar.DestroyWindow();
    host.DestroyWindow();
    DeleteSkinResManager();
}

}  // namespace
