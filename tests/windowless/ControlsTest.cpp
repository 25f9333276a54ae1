// Control attributes, image attribute strings, layouts, scroll bars, buttons and options.
#include <gtest/gtest.h>

#include <cstring>

#include "WinlessHost.h"
#include "windowless/Button.h"
#include "windowless/Container.h"
#include "windowless/Edit.h"
#include "windowless/ImageAttribute.h"
#include "windowless/Label.h"
#include "windowless/ScrollBar.h"

using namespace WinlessUI;
using wltest::Host;

// A bare name is the file. Pairs separated by one or more blanks parse, but 'b.png'source with no
// blank stops parsing, so source stays zero. A mask parses with or without #, hole is true only
// for 'true', fade defaults to 255, and an unclosed quote leaves source zero. With both file and
// res, the later res value is the image that remains.
TEST(ImageAttribute, ParsesKeysAndStopsAtMalformedPairs) {
    struct Case {
        const char* text;
        const char* file;
        RECT source;
        RECT corner;
        DWORD mask;
        BYTE fade;
        bool hole;
    } cases[] = {
        {"a.png", "a.png", {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 255, false},
        {"file='b.png' source='0,0,16,16' corner='2,3,4,5'", "b.png", {0, 0, 16, 16}, {2, 3, 4, 5}, 0, 255, false},
        {"file='b.png'  source='1,2,3,4'", "b.png", {1, 2, 3, 4}, {0, 0, 0, 0}, 0, 255, false},
        {"file='b.png'source='1,2,3,4'", "b.png", {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 255, false},
        {"file='c.bmp' mask='#FFFF00FF' fade='128' hole='true'", "c.bmp", {}, {}, 0xFFFF00FF, 128, true},
        {"file='c.bmp' mask='FFFF00FF' hole='yes'", "c.bmp", {}, {}, 0xFFFF00FF, 255, false},
        {"file='d.png' source='1,1,1,1", "d.png", {}, {}, 0, 255, false},
        {"file = 'e.png' res='f.png'", "f.png", {}, {}, 0, 255, false},
    };
    for (const Case& c : cases) {
        CImageAttribute a;
        a.SetImage(c.text);
        EXPECT_STREQ(a.m_sImage, c.file) << c.text;
        EXPECT_EQ(a.m_rcSource.left, c.source.left) << c.text;
        EXPECT_EQ(a.m_rcSource.right, c.source.right) << c.text;
        EXPECT_EQ(a.m_rcCorner.top, c.corner.top) << c.text;
        EXPECT_EQ(a.m_rcCorner.bottom, c.corner.bottom) << c.text;
        EXPECT_EQ(a.m_dwMask, c.mask) << c.text;
        EXPECT_EQ(a.m_bFade, c.fade) << c.text;
        EXPECT_EQ(a.m_bHole, c.hole) << c.text;
    }
}

TEST(ControlAttributes, PositionsBordersTooltipsAndLists) {
    CControlUI c;
    // For "-10,5,0,25" the width is 0 - (-10) = 10 and the height 25 - 5 = 20, while the float
    // offset's x stays 0 and its y is 5.
    c.SetAttribute("pos", "-10,5,0,25");
    EXPECT_EQ(c.GetFloatOffset().cx, 0);
    EXPECT_EQ(c.GetFloatOffset().cy, 5);
    EXPECT_EQ(c.GetFixedWidth(), 10);
    EXPECT_EQ(c.GetFixedHeight(), 20);

    // A single value sets the border size and clears the per-side values (left becomes 0); four
    // values then set the sides again but leave the size at 2.
    c.SetAttribute("bordersize", "1,0,1,0");
    c.SetAttribute("bordersize", "2");
    EXPECT_EQ(c.GetBorderSize(), 2);
    EXPECT_EQ(c.GetBorderSides().left, 0);
    c.SetAttribute("bordersize", "1,0,1,0");
    EXPECT_EQ(c.GetBorderSize(), 2);
    EXPECT_EQ(c.GetBorderSides().right, 1);

    // "<n>" in a tooltip becomes CR LF, and leading blanks before a colour are skipped.
    c.SetAttribute("tooltip", "a<n>b");
    EXPECT_EQ(c.GetToolTip().ToStd(), "a\r\nb");
    c.SetAttribute("bkcolor", "  #FF102030");
    EXPECT_EQ(c.GetBkColor(), 0xFF102030u);
    c.SetAttribute("visible", "TRUE");  // only the exact "true" is true
    EXPECT_FALSE(c.IsVisible());
    c.SetAttribute("Name", "ignored");  // names are case-sensitive
    EXPECT_EQ(c.GetName().ToStd(), "");

    // Attribute text needs exactly one blank between pairs: with two blanks, parsing stops after
    // name and text stays empty.
    CControlUI list;
    list.ApplyAttributeText("name=\"one\" text=\"two\"");
    EXPECT_EQ(list.GetName().ToStd(), "one");
    EXPECT_EQ(list.GetText().ToStd(), "two");
    CControlUI twoBlanks;
    twoBlanks.ApplyAttributeText("name=\"one\"  text=\"two\"");
    EXPECT_EQ(twoBlanks.GetName().ToStd(), "one");
    EXPECT_EQ(twoBlanks.GetText().ToStd(), "");
}

// In 300 pixels, "a" takes its fixed 100 and "b" and "c" share the other 200, giving c a top of
// 200; children take the full width of 200.
TEST(Layouts, VerticalSharesTheRestAndClampsToMaximum) {
    Host host(200, 300);
    ASSERT_NE(host.Load("<Window><VerticalLayout name=\"v\">"
                        "<Control name=\"a\" height=\"100\"/><Control name=\"b\"/><Control name=\"c\"/>"
                        "</VerticalLayout></Window>"),
              nullptr);
    EXPECT_EQ(host.Find("a")->GetHeight(), 100);
    EXPECT_EQ(host.Find("b")->GetHeight(), 100);
    EXPECT_EQ(host.Find("c")->GetPos().top, 200);
    EXPECT_EQ(host.Find("c")->GetWidth(), 200);

    Host odd(100, 101);
    ASSERT_NE(odd.Load("<Window><VerticalLayout><Control name=\"a\"/><Control name=\"b\" maxheight=\"60\" "
                       "height=\"80\"/><Control name=\"c\"/></VerticalLayout></Window>"),
              nullptr);
    // A maxheight of 60 caps the height of 80; the others share (101 - 60) / 2 = 20 each, so "c"
    // ends at 20 + 60 + 20 = 100.
    EXPECT_EQ(odd.Find("b")->GetHeight(), 60);
    EXPECT_EQ(odd.Find("a")->GetHeight(), 20);  // (101 - 60) / 2, the last pixel stays empty
    EXPECT_EQ(odd.Find("c")->GetPos().bottom, 100);
}

TEST(Layouts, HorizontalAndFloatPlacement) {
    Host host(200, 100);
    ASSERT_NE(host.Load("<Window><HorizontalLayout childpadding=\"10\" inset=\"5,5,5,5\">"
                        "<Control name=\"a\" width=\"50\"/><Control name=\"b\"/>"
                        "<Control name=\"f\" float=\"true\" pos=\"-30,5,-10,25\"/>"
                        "</HorizontalLayout></Window>"),
              nullptr);
    // The inset of 5 puts "a" at 5; it ends at 55, and the padding of 10 starts "b" at 65. "b"
    // stretches to 200 - 5 = 195 and down to 100 - 5 = 95.
    EXPECT_EQ(host.Find("a")->GetPos().left, 5);
    EXPECT_EQ(host.Find("b")->GetPos().left, 65);
    EXPECT_EQ(host.Find("b")->GetPos().right, 195);
    EXPECT_EQ(host.Find("b")->GetPos().bottom, 95);
    // The float's negative x values count from the layout's right edge: 200 - 30 = 170 and 200 -
    // 10 = 190, while its top of 5 is taken as given.
    EXPECT_EQ(host.Find("f")->GetPos().left, 170);
    EXPECT_EQ(host.Find("f")->GetPos().right, 190);
    EXPECT_EQ(host.Find("f")->GetPos().top, 5);
}

TEST(ScrollBar, ThumbGeometry) {
    struct Case {
        int length, range, pos;
        RECT thumb;
    } cases[] = {
        {100, 100, 0, {0, 16, 16, 50}},    // 100 * 68 / 200 = 34
        {100, 100, 100, {0, 50, 16, 84}},  // moved to end at button 2
        {100, 0, 0, {0, 16, 16, 84}},      // fills the track
        {40, 100, 0, {0, 0, 0, 0}},        // shorter than two buttons and a thickness
    };
    // With 16-pixel buttons at each end, a 100-pixel bar has a 68-pixel track. At pos 100 the
    // 34-pixel thumb ends at the second button's top (84) and so starts at 50. A range of 0 fills
    // 16 to 84, and a bar of 40 is shorter than 16 + 16 + 16 = 48, so it has no thumb.
    for (const Case& c : cases) {
        CScrollBarUI bar;
        bar.SetScrollRange(c.range);
        bar.SetScrollPos(c.pos);
        bar.SetPos(RECT{0, 0, 16, c.length});
        RECT t = bar.GetThumbRect();
        EXPECT_EQ(t.top, c.thumb.top) << c.length << "/" << c.range;
        EXPECT_EQ(t.bottom, c.thumb.bottom) << c.length << "/" << c.range;
    }
    CScrollBarUI bar;
    bar.SetPos(RECT{0, 0, 16, 40});
    EXPECT_EQ(bar.GetButton1Rect().bottom, 16);  // half-length buttons: min(16, 40 / 2)
    // The position is clamped to 0 through the range (100 here), and shrinking the range to 30
    // pulls a position of 100 down to 30.
    bar.SetScrollPos(-5);
    EXPECT_EQ(bar.GetScrollPos(), 0);
    bar.SetScrollPos(101);
    EXPECT_EQ(bar.GetScrollPos(), 100);
    bar.SetScrollRange(30);
    EXPECT_EQ(bar.GetScrollPos(), 30);
}

TEST(ScrollBar, StandAloneBarStepsAndRepeats) {
    Host host(100, 200);
    ASSERT_NE(host.Load("<Window><VerticalLayout><ScrollBar name=\"s\" range=\"100\" linesize=\"3\"/>"
                        "</VerticalLayout></Window>"),
              nullptr);
    auto* bar = static_cast<CScrollBarUI*>(host.Find("s"));
    POINT down = wltest::Centre(bar);
    // Presses 4 pixels inside the second button, which steps once by the linesize of 3 and sends
    // one scroll notification.
    down.y = bar->GetButton2Rect().top + 4;
    host.Send(WM_MOUSEMOVE, 0, down.x, down.y);
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON, down.x, down.y);
    EXPECT_EQ(bar->GetScrollPos(), 3);
    EXPECT_EQ(host.recorder.Count("scroll:s"), 1);
    // The repeat timer: nothing on the first five ticks, a step from the sixth on.
    UIEvent tick;
    tick.Type = UIEVENT_TIMER;
    tick.wParam = 10;
    tick.ptMouse = down;
    // Ticks of timer 10 at the same point do nothing five times, then step 3 more on the sixth;
    // the timer stays registered while the button is held and is gone (-1) after release.
    for (int i = 0; i < 5; ++i) bar->HandleEvent(tick);
    EXPECT_EQ(bar->GetScrollPos(), 3);
    bar->HandleEvent(tick);
    EXPECT_EQ(bar->GetScrollPos(), 6);
    EXPECT_GE(host.pm.GetNativeTimerId(bar, 10), 0);
    host.Send(WM_LBUTTONUP, 0, down.x, down.y);
    EXPECT_EQ(host.pm.GetNativeTimerId(bar, 10), -1);
}

TEST(ScrollBar, ContainerShowsAndHidesItsBar) {
    Host host(100, 200);
    ASSERT_NE(host.Load("<Window><VerticalLayout name=\"v\" vscrollbar=\"true\">"
                        "<Control name=\"tall\" height=\"300\"/></VerticalLayout></Window>"),
              nullptr);
    auto* v = static_cast<CContainerUI*>(host.Find("v"));
    ASSERT_NE(v->GetVerticalScrollBar(), nullptr);
    EXPECT_TRUE(v->GetVerticalScrollBar()->IsVisible());
    // The 300-pixel child in a 200-pixel container gives a scroll range of 300 - 200 = 100.
    EXPECT_EQ(v->GetVerticalScrollBar()->GetScrollRange(), 100);
    // the wheel towards the user scrolls down
    host.Send(WM_MOUSEMOVE, 0, 20, 20);
    POINT screen{20, 20};
    host.wnd.ClientToScreen(&screen);
    ::SendMessage(host.wnd.GetSafeHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
    EXPECT_GT(v->GetScrollPos().cy, 0);
    EXPECT_LT(host.Find("tall")->GetPos().top, 0);
    // Once the child shrinks to 150 and fits, the bar is hidden and its position reset to 0.
    host.Find("tall")->SetFixedHeight(150);
    host.Layout();
    EXPECT_FALSE(v->GetVerticalScrollBar()->IsVisible());
    EXPECT_EQ(v->GetVerticalScrollBar()->GetScrollPos(), 0);
}

TEST(Button, ClickNeedsPressAndReleaseInside) {
    Host host(300, 100);
    ASSERT_NE(host.Load("<Window><HorizontalLayout><Button name=\"b\" width=\"100\"/><Control name=\"x\"/>"
                        "</HorizontalLayout></Window>"),
              nullptr);
    auto* b = static_cast<CButtonUI*>(host.Find("b"));
    host.Send(WM_MOUSEMOVE, 0, 50, 50);
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON, 50, 50);
    EXPECT_TRUE(b->GetButtonState() & UISTATE_PUSHED);
    // The pressed state follows the pointer while the button is held: cleared outside, set again
    // on return.
    host.Send(WM_MOUSEMOVE, MK_LBUTTON, 200, 50);  // out: still captured, not pushed
    EXPECT_FALSE(b->GetButtonState() & UISTATE_PUSHED);
    host.Send(WM_MOUSEMOVE, MK_LBUTTON, 60, 50);  // back in
    EXPECT_TRUE(b->GetButtonState() & UISTATE_PUSHED);
    host.Send(WM_MOUSEMOVE, MK_LBUTTON, 200, 50);
    // Releasing outside the button sends no click, although the press began inside.
    host.Send(WM_LBUTTONUP, 0, 200, 50);
    EXPECT_EQ(host.recorder.Count("click:b"), 0);
    host.Click(50, 50);
    EXPECT_EQ(host.recorder.Count("click:b"), 1);
    // Space on the focused button activates it.
    b->SetFocus();
    ::SendMessage(host.wnd.GetSafeHwnd(), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(host.recorder.Count("click:b"), 2);
}

TEST(Option, GroupsAndCheckBoxes) {
    Host host(300, 100);
    ASSERT_NE(host.Load("<Window><HorizontalLayout>"
                        "<Option name=\"o1\" group=\"g\" selected=\"true\"/><Option name=\"o2\" group=\"g\"/>"
                        "<Option name=\"o3\" group=\"g\"/><CheckBox name=\"c\"/>"
                        "</HorizontalLayout></Window>"),
              nullptr);
    auto* o1 = static_cast<COptionUI*>(host.Find("o1"));
    auto* o2 = static_cast<COptionUI*>(host.Find("o2"));
    auto* o3 = static_cast<COptionUI*>(host.Find("o3"));
    auto* c = static_cast<COptionUI*>(host.Find("c"));
    ASSERT_NE(host.pm.GetGroup("g"), nullptr);
    EXPECT_EQ(host.pm.GetGroup("g")->GetSize(), 3);
    host.recorder.log.clear();
    POINT p2 = wltest::Centre(o2);
    host.Click(p2.x, p2.y);
    EXPECT_TRUE(o2->IsSelected());
    EXPECT_FALSE(o1->IsSelected());
    EXPECT_FALSE(o3->IsSelected());
    // Clicking "o2" produces this exact sequence: focus leaves "o1", reaches "o2", then the click
    // and the selection change follow, and the group's other options are cleared.
    EXPECT_EQ(host.recorder.log, (std::vector<std::string>{"killfocus:o1", "setfocus:o2", "click:o2", "selectchanged:o2"}));
    host.Click(p2.x, p2.y);  // clicking the selected one keeps it and reports again
    EXPECT_TRUE(o2->IsSelected());
    EXPECT_EQ(host.recorder.Count("selectchanged:o2"), 2);
    POINT pc = wltest::Centre(c);
    // The check box is in no group, so each click toggles it and reports a selection change.
    host.Click(pc.x, pc.y);
    EXPECT_TRUE(c->IsSelected());
    host.Click(pc.x, pc.y);
    EXPECT_FALSE(c->IsSelected());
    EXPECT_EQ(host.recorder.Count("selectchanged:c"), 2);
    // Leaving the group shrinks it from 3 members to 2.
    o3->SetGroup(nullptr);
    EXPECT_EQ(host.pm.GetGroup("g")->GetSize(), 2);
}

TEST(Layouts, SplitterResizesWithinMinimumAndMaximum) {
    Host host(200, 300);
    ASSERT_NE(host.Load("<Window><VerticalLayout>"
                        "<VerticalLayout name=\"top\" height=\"100\" sepheight=\"4\" sepimm=\"true\" minheight=\"50\" "
                        "maxheight=\"150\"/><Control name=\"rest\"/></VerticalLayout></Window>"),
              nullptr);
    CControlUI* top = host.Find("top");
    // With a separator, the layout reports UIFLAG_SETCURSOR as its behaviour flags.
    EXPECT_EQ(top->GetBehaviourFlags(), UIFLAG_SETCURSOR);
    EXPECT_EQ(top->GetHeight(), 100);
    // The 4-pixel separator is the bottom of the 100-high "top" layout (rows 96 to 99); pressing
    // at 98 and moving 30 down makes it 130.
    host.Send(WM_MOUSEMOVE, 0, 100, 98);
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON, 100, 98);
    host.Send(WM_MOUSEMOVE, MK_LBUTTON, 100, 128);
    host.Layout();
    EXPECT_EQ(top->GetHeight(), 130);
    // A drag that would make "top" 298 high stops at its maxheight of 150, and "rest" then starts
    // at 150.
    host.Send(WM_MOUSEMOVE, MK_LBUTTON, 100, 298);  // past the maximum
    host.Layout();
    EXPECT_EQ(top->GetHeight(), 150);
    host.Send(WM_LBUTTONUP, 0, 100, 298);
    host.Layout();
    EXPECT_EQ(host.Find("rest")->GetPos().top, 150);
}

TEST(Layouts, RelativeFloatFollowsTheParentsGrowth) {
    Host host(200, 100);
    ASSERT_NE(host.Load("<Window><VerticalLayout name=\"v\">"
                        "<Control name=\"r\" float=\"true\" pos=\"10,10,30,30\" relativepos=\"100,0,0,100\"/>"
                        "</VerticalLayout></Window>"),
              nullptr);
    CControlUI* r = host.Find("r");
    EXPECT_EQ(r->GetPos().left, 10);
    // The window grows from 200 by 100 to 260 by 140; with these relativepos values the left edge
    // moves 10 to 70 and the bottom 30 to 70.
    host.wnd.SetWindowPos(nullptr, 0, 0, 260, 140, SWP_NOMOVE | SWP_NOZORDER);
    host.Layout();
    EXPECT_EQ(r->GetPos().left, 70);     // moved by all of the 60 pixels of growth
    EXPECT_EQ(r->GetPos().bottom, 70);   // grown by all of the 40
}

namespace {
// Container that answers the "ITabLayout" interface query with itself and records each SelectItem
// index instead of switching pages.
class FakeTabs : public CContainerUI, public ITabLayoutUI {
public:
    std::vector<int> selected;
    void* GetInterface(const char* name) override {
        if (strcmp(name, "ITabLayout") == 0) return static_cast<ITabLayoutUI*>(this);
        return CContainerUI::GetInterface(name);
    }
    bool SelectItem(int index) override {
        selected.push_back(index);
        return true;
    }
};
}  // namespace

TEST(Button, BoundTabIsSwitchedAfterTheClick) {
    Host host(300, 100);
    ASSERT_NE(host.Load("<Window><HorizontalLayout name=\"row\"><Button name=\"b\" width=\"100\" "
                        "bindtabindex=\"2\" bindtablayoutname=\"tabs\"/></HorizontalLayout></Window>"),
              nullptr);
    // Added under "row" after loading, so the button finds "tabs" by name at click time rather
    // than at load time.
    auto* tabs = new FakeTabs;
    tabs->SetName("tabs");
    static_cast<CContainerUI*>(host.Find("row"))->Add(tabs);
    host.Layout();
    host.Click(50, 50);
    EXPECT_EQ(host.recorder.Count("click:b"), 1);
    // The click selects page 2 on the bound layout exactly once.
    EXPECT_EQ(tabs->selected, (std::vector<int>{2}));
}
