// Popup menus driven by injected keys, owner drawing, and the menu bar.
#include <gtest/gtest.h>

#include "platform/App.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "platform/Services.h"
#include "platform/SkinMenu.h"
#include "common/MenuSteps.h"

namespace {

struct Owner : CWnd {
    std::vector<UINT> commands;
    std::vector<UINT> initPopups;
    int measured = 0, drawn = 0;
    BOOL OnCommand(WPARAM wp, LPARAM) override {
        commands.push_back(LOWORD(wp));
        return TRUE;
    }
    void OnInitMenuPopup(CMenu* m, UINT, BOOL) override {
        initPopups.push_back(m ? m->GetMenuItemCount() : 0);
    }
    void OnMeasureItem(int, MEASUREITEMSTRUCT* mis) override {
        ++measured;
        mis->itemWidth = 80;
        mis->itemHeight = 30;
    }
    void OnDrawItem(int, DRAWITEMSTRUCT* dis) override {
        ++drawn;
        ASSERT_NE(dis->hDC, nullptr);
        dis->hDC->FillSolidRect(&dis->rcItem,
                                (dis->itemState & ODS_SELECTED) ? RGB(0, 0, 255) : RGB(0, 255, 0));
    }
};

void Key(UINT vk, const char* text = "") {
    MenuKey(vk, text);
}

TEST(PopupMenu, KeysChooseAnItemSkippingSeparatorsAndIntoSubMenus) {
    Owner owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
    CMenu menu, sub;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(sub.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 100, "&Open");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, 101, "Disabled");
    menu.AppendMenu(MF_STRING, 102, "Save");
    sub.AppendMenu(MF_STRING, 200, "日线");
    sub.AppendMenu(MF_STRING, 201, "周线");
    ASSERT_TRUE(menu.AppendMenu(MF_POPUP, (UINT_PTR)sub.Detach(), "周期"));
    EXPECT_EQ(menu.GetMenuItemCount(), 5);
    EXPECT_EQ(menu.GetMenuItemID(1), 0u);
    EXPECT_EQ(menu.GetMenuItemID(4), (UINT)-1);
    ASSERT_NE(menu.GetSubMenu(4), nullptr);
    EXPECT_EQ(menu.GetSubMenu(4)->GetMenuItemID(1), 201u);

    MenuSteps later;
    // Down x3 lands on "Save" (separator skipped, disabled item passed), Enter chooses
    later.Run(
        {[] { Key(VK_DOWN); }, [] { Key(VK_DOWN); }, [] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }});
    UINT id = (UINT)menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner);
    EXPECT_EQ(id, 102u);
    EXPECT_EQ(owner.initPopups, (std::vector<UINT>{5}));
    EXPECT_EQ(GetOpenPopupMenuWindow(), nullptr);

    // Enter on a disabled item chooses nothing; Escape cancels
    later.Run({[] { Key(VK_DOWN); }, [] { Key(VK_DOWN); }, [] { Key(VK_RETURN); },
               [] { Key(VK_ESCAPE); }});
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 0);

    // Up from the top wraps to the sub-menu; Right opens it; Down, Enter picks its second item,
    // which is posted to the owner as WM_COMMAND without TPM_RETURNCMD
    later.Run(
        {[] { Key(VK_UP); }, [] { Key(VK_RIGHT); }, [] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }});
    EXPECT_TRUE(menu.TrackPopupMenu(0, 10, 10, &owner));
    platform::PumpUntil([&] { return !owner.commands.empty(); }, 2000);
    EXPECT_EQ(owner.commands, (std::vector<UINT>{201}));

    // the & letter chooses directly
    later.Run({[] { Key('O', "o"); }});
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 100);

    // checks and states
    EXPECT_EQ(menu.CheckMenuItem(100, MF_CHECKED), (UINT)MF_UNCHECKED);
    EXPECT_EQ(menu.GetMenuState(100, MF_BYCOMMAND) & MF_CHECKED, (UINT)MF_CHECKED);
    EXPECT_EQ(menu.CheckMenuItem(999, MF_CHECKED), 0xFFFFFFFF);
    EXPECT_TRUE(menu.DeleteMenu(4, MF_BYPOSITION));
    EXPECT_EQ(menu.GetMenuItemCount(), 4);
}

TEST(PopupMenu, DestroyingTheOwnerEndsTheMenuAndTheWindowsItOwns) {
    auto* owner = new Owner;
    ASSERT_TRUE(
        owner->CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
    std::vector<std::string> order;
    struct Tip : CWnd {
        std::vector<std::string>* order;
        void OnDestroy() override { order->push_back("tip"); }
    } tip;
    tip.order = &order;
    ASSERT_TRUE(tip.CreateEx(WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP | WS_VISIBLE,
                             CRect(10, 10, 50, 30), owner, 0));
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 100, "打开");
    HWND ownerHandle = owner->m_hWnd;
    MenuSteps later;
    // the owner goes while its menu is open: the menu ends with nothing chosen
    later.Run({[&] {
        order.push_back("owner");
        owner->DestroyWindow();
    }});
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, owner), 0);
    EXPECT_EQ(GetOpenPopupMenuWindow(), nullptr);
    EXPECT_FALSE(IsWindow(ownerHandle));
    EXPECT_EQ(tip.m_hWnd, nullptr);  // an owned window goes with its owner
    EXPECT_EQ(tip.GetParent(), nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"owner", "tip"}));
    delete owner;
}

// A menu opened from a press takes the mouse from the window that captured it on that
// press: the menu's items answer the mouse, and the window hears that it lost the capture.
// A window disabled under a modal dialog loses the capture the same way.
TEST(PopupMenu, TheMenuAndADisabledWindowEndTheCaptureOfThePressBefore) {
    struct Capturer : Owner {
        int lost = 0;
        void OnCaptureChanged(CWnd*) override { ++lost; }
    } owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
    CWnd child;
    ASSERT_TRUE(child.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 100, 100), &owner, 1));
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 100, "修改指标公式");
    menu.AppendMenu(MF_STRING, 101, "设置指标参数");
    owner.SetCapture();  // what a press on the owner did before it opened the menu
    CWnd* captureInMenu = &owner;
    MenuSteps later;
    later.Run({[&] { captureInMenu = CWnd::GetCapture(); },
               [&] {
                   CWnd* open = GetOpenPopupMenuWindow();
                   ASSERT_NE(open, nullptr);
                   CRect rc;
                   open->GetClientRect(&rc);
                   const CPoint first(rc.Width() / 2, rc.Height() / 4);  // the first item
                   platform::InjectMouse(open, WM_MOUSEMOVE, first.x, first.y);
                   platform::InjectMouse(open, WM_LBUTTONDOWN, first.x, first.y);
                   platform::InjectMouse(open, WM_LBUTTONUP, first.x, first.y);
               }});
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 100);
    EXPECT_EQ(captureInMenu, nullptr);
    EXPECT_EQ(owner.lost, 1);

    child.SetCapture();
    owner.EnableWindow(FALSE);  // as a modal dialog disables its owner
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    owner.EnableWindow(TRUE);
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(300, 0, 400, 100), nullptr, 0));
    child.SetCapture();
    other.EnableWindow(FALSE);  // another window: the capture stays
    EXPECT_EQ(CWnd::GetCapture(), &child);
    ReleaseCapture();
    other.DestroyWindow();
    owner.DestroyWindow();
}

TEST(PopupMenu, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
    Owner owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
    CSkinMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(menu.AppendOwnerDraw(0, 300, 0x1234));
    ASSERT_TRUE(menu.AppendMenuA(MF_STRING, 301, "文字", -1));
    CBitmap strip;
    ASSERT_TRUE(strip.LoadBitmap(301));
    CImageList icons;
    icons.Create(4, 4, ILC_COLOR32 | ILC_MASK, 0, 0);
    icons.Add(&strip, RGB(0, 0, 255));
    menu.SetImageList(&icons);
    ASSERT_TRUE(menu.AppendMenuA(MF_STRING, 302, "图标", 1));
    MenuSteps later;
    bool checked = false;
    later.Run({[] {},
               [&] {
                   CWnd* w = GetOpenPopupMenuWindow();
                   ASSERT_NE(w, nullptr);
                   w->UpdateWindow();
                   CBitmap shot;
                   ASSERT_TRUE(platform::CaptureWindow(w, shot));
                   // the owner painted the first item green (not selected yet)
                   EXPECT_EQ(shot.GetPixel(20, 10), RGB(0, 255, 0));
                   // the third item (below 30 + 24 pixels) shows icon 1 at its left
                   EXPECT_EQ(shot.GetPixel(6, 60), RGB(0, 255, 0));
                   EXPECT_EQ(shot.GetPixel(7, 61), RGB(252, 252, 252));  // its masked middle
                   checked = true;
               },
               [] { Key(VK_ESCAPE); }});
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 5, 5, &owner), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(owner.measured, 1);
    EXPECT_GE(owner.drawn, 1);
}

// A window that notes the mouse buttons it hears.
struct ClickNoter : Owner {
    std::vector<UINT> buttons;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONDBLCLK) buttons.push_back(msg);
        return Owner::WindowProc(msg, wp, lp);
    }
};

// The mouse as the window system delivers it while a menu is open (the toolkit hands all of
// it to the innermost open menu, wherever the pointer is). A press anywhere outside the open
// menus closes them all, a sub-menu and its parent together; the press and its release go no
// further, as with the system's own menus. A press in a menu, in the parent of an open
// sub-menu too, still chooses there; Escape closes a level at a time.
TEST(PopupMenu, APressOutsideTheOpenMenusClosesThemAllAndGoesNoFurther) {
    ClickNoter pane, list;
    ASSERT_TRUE(pane.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 300), nullptr, 0));
    ASSERT_TRUE(list.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(400, 0, 600, 200), nullptr, 0));
    CMenu menu, sub;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(sub.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 100, "修改指标公式");
    menu.AppendMenu(MF_STRING, 101, "设置指标参数");
    sub.AppendMenu(MF_STRING, 200, "MA");
    sub.AppendMenu(MF_STRING, 201, "MACD");
    ASSERT_TRUE(menu.AppendMenu(MF_POPUP, (UINT_PTR)sub.Detach(), "常用指标"));
    // items are 24 pixels high from y = 2: the first's middle is at 14, the second's at 38
    struct Press {
        CWnd* (*where)(ClickNoter& pane, ClickNoter& list, CWnd* root, CWnd* open);
        UINT down, up;
        int x, y;
        bool injected = false;  // the program's own input (InjectMouse), not the system's
    };
    const auto onPane = [](ClickNoter& p, ClickNoter&, CWnd*, CWnd*) -> CWnd* { return &p; };
    const auto onList = [](ClickNoter&, ClickNoter& l, CWnd*, CWnd*) -> CWnd* { return &l; };
    const auto onRoot = [](ClickNoter&, ClickNoter&, CWnd* root, CWnd*) { return root; };
    const auto onOpen = [](ClickNoter&, ClickNoter&, CWnd*, CWnd* open) { return open; };
    struct Case {
        const char* what;
        bool subOpen;  // the sub-menu is open (Up, Right) before the press
        Press press;   // none (where null): Escape, twice with the sub-menu open
        UINT chosen;
    } cases[] = {
        {"left press on the pane that opened it", false, {onPane, WM_LBUTTONDOWN, WM_LBUTTONUP, 250, 250}, 0},
        {"left press on another window", false, {onList, WM_LBUTTONDOWN, WM_LBUTTONUP, 100, 100}, 0},
        {"injected left press on another window", false, {onList, WM_LBUTTONDOWN, WM_LBUTTONUP, 100, 100, true}, 0},
        {"right press on the pane", false, {onPane, WM_RBUTTONDOWN, WM_RBUTTONUP, 250, 250}, 0},
        {"left press on the pane, sub-menu open", true, {onPane, WM_LBUTTONDOWN, WM_LBUTTONUP, 250, 250}, 0},
        {"right press on another window, sub-menu open", true, {onList, WM_RBUTTONDOWN, WM_RBUTTONUP, 50, 150}, 0},
        {"click on the menu's first item", false, {onRoot, WM_LBUTTONDOWN, WM_LBUTTONUP, 40, 14}, 100},
        {"click on the sub-menu's second item", true, {onOpen, WM_LBUTTONDOWN, WM_LBUTTONUP, 40, 38}, 201},
        {"click on the parent's second item, sub-menu open", true, {onRoot, WM_LBUTTONDOWN, WM_LBUTTONUP, 40, 38}, 101},
        {"Escape, sub-menu open", true, {nullptr, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane.buttons.clear();
        list.buttons.clear();
        CWnd* root = nullptr;
        CWnd* open = nullptr;
        CWnd* afterOneEscape = nullptr;
        std::vector<std::function<void()>> steps{[&] { root = GetOpenPopupMenuWindow(); }};
        if (c.subOpen) {
            steps.push_back([] { Key(VK_UP); });
            steps.push_back([] { Key(VK_RIGHT); });
        }
        steps.push_back([&] { open = GetOpenPopupMenuWindow(); });
        if (c.press.where) {
            // the pointer comes over the place, the button goes down; it comes up once the
            // menu has had its chance to close
            const auto mouse = [&c, &pane, &list, &root, &open](UINT msg) {
                CWnd* at = c.press.where(pane, list, root, open);
                if (c.press.injected)
                    platform::InjectMouse(at, msg, c.press.x, c.press.y);
                else
                    platform::DeliverSystemMouse(at, msg, c.press.x, c.press.y);
            };
            steps.push_back([mouse, &c] {
                mouse(WM_MOUSEMOVE);
                mouse(c.press.down);
            });
            steps.push_back([mouse, &c] { mouse(c.press.up); });
        } else {
            steps.push_back([] { Key(VK_ESCAPE); });
            steps.push_back([&] { afterOneEscape = GetOpenPopupMenuWindow(); });
            steps.push_back([] { Key(VK_ESCAPE); });
        }
        MenuSteps later;
        later.Run(steps);
        EXPECT_EQ((UINT)menu.TrackPopupMenu(TPM_RETURNCMD, 10, 10, &pane), c.chosen);
        EXPECT_EQ(GetOpenPopupMenuWindow(), nullptr);
        // the steps left after the menu closed (the release) run as the program goes on
        EXPECT_TRUE(platform::PumpUntil([&] { return later.steps.empty(); }, 2000));
        platform::ProcessPendingEvents();
        ASSERT_NE(root, nullptr);
        if (c.subOpen) {
            EXPECT_NE(open, root);
        } else {
            EXPECT_EQ(open, root);
        }
        if (!c.press.where) {
            EXPECT_EQ(afterOneEscape, root);
        }
        EXPECT_TRUE(pane.buttons.empty());
        EXPECT_TRUE(list.buttons.empty());
        EXPECT_TRUE(pane.commands.empty());
    }
    // with the menu gone the windows take the mouse again
    platform::DeliverSystemMouse(&list, WM_LBUTTONDOWN, 100, 100);
    platform::DeliverSystemMouse(&list, WM_LBUTTONUP, 100, 100);
    EXPECT_EQ(list.buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST(MenuBar, ItemsLayOutAndAChosenCommandReachesTheFrame) {
    Owner frame;
    ASSERT_TRUE(
        frame.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    CSkinMenuBar::InitCommonResource();
    CSkinMenuBar bar;
    bar.SetCallBack(nullptr);
    ASSERT_TRUE(bar.Create(&frame, WS_CHILD | WS_VISIBLE, 59392));
    bar.SizeMenuBar(CRect(0, 0, 400, 26));
    CMenu top, file;
    top.CreateMenu();
    file.CreatePopupMenu();
    file.AppendMenu(MF_STRING, 500, "退出");
    top.AppendMenu(MF_POPUP, (UINT_PTR)file.Detach(), "文件");
    top.AppendMenu(MF_STRING, 501, "帮助");
    ASSERT_TRUE(bar.LoadMenuBar(&top));
    bar.AddItem(std::make_unique<CSkinIconBarItem>(502, &bar, "图标"));
    ASSERT_EQ(bar.GetItemCount(), 3);
    EXPECT_NE(dynamic_cast<CSkinMenuBarItem*>(bar.GetBarItem(0)), nullptr);
    EXPECT_NE(bar.GetIconBarItem(502), nullptr);
    CRect r0 = bar.GetBarItem(0)->GetRect(), r1 = bar.GetBarItem(1)->GetRect();
    EXPECT_EQ(r0.right, r1.left);
    EXPECT_EQ(bar.HitTest(r1.CenterPoint()), 101);
    EXPECT_EQ(bar.HitTest(bar.GetIconBarItem(502)->GetRect().CenterPoint()), 202);
    EXPECT_EQ(bar.HitTest(CPoint(300, 5)), -1);
    // a plain item is a command at once; a popup item opens its menu
    platform::InjectMouse(&bar, WM_LBUTTONDOWN, r1.CenterPoint().x, 5);
    MenuSteps later;
    later.Run({[] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }});
    platform::InjectMouse(&bar, WM_LBUTTONDOWN, r0.CenterPoint().x, 5);
    EXPECT_EQ(frame.commands, (std::vector<UINT>{501, 500}));
    // a callback that takes the command keeps it from the frame
    std::vector<std::pair<int, std::string>> seen;
    bar.SetCallBack([&](int id, const std::string& text) {
        seen.emplace_back(id, text);
        return 1;
    });
    platform::InjectMouse(&bar, WM_LBUTTONDOWN, r1.CenterPoint().x, 5);
    EXPECT_EQ(frame.commands.size(), 2u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(501, std::string("帮助")));
}

}  // namespace
