// The element bar: two-pass layout in three groups, radio groups, states from the owner's
// 0x8068 answers, drop-downs; the chart's title-bar content.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <map>
#include <utility>
#include <vector>

#include "ChartTestSupport.h"
#include "chart/ChartActions.h"
#include "chart/ChartElementBar.h"
#include "common/TestPlatform.h"
#include "marketdata/DataCenter.h"
#include "ui/CommonVar.h"
#include "ui/element/ElementBar.h"
#include "ui/element/ElementWnd.h"

using namespace chart_test;

namespace {

// An owner that answers 0x8068 from a table (1 for ids it does not know) and records
// the commands and releases the bar sends it.
class OwnerElement : public CElementWnd {
public:
    // Answers to kBarMsgState by command id. The tests use 3 for an item the owner reports pressed
    // or checked, 1 for one it does not, and 0 for a menu entry, which then shows disabled.
    std::map<UINT, int> states;
    // Every WM_COMMAND and kBarMsgReleased the bar sends, in order. Tests clear it before a case
    // and count it to prove that a click sent exactly one message or none.
    std::vector<std::pair<UINT, UINT>> sent;  // (message, id)
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // A state query carries the item's command id in wParam. Ids missing from the table answer
        // 1, which the bar shows as not pressed, so a test lists only the ids it wants pressed or
        // checked.
        if (msg == kBarMsgState) {
            auto it = states.find(static_cast<UINT>(wParam));
            return it == states.end() ? 1 : it->second;
        }
        if (msg == WM_COMMAND || msg == kBarMsgReleased) {
            // Only the low word of wParam is kept as the id, so the recorded pair compares
            // directly with the command id the item was given.
            sent.emplace_back(msg, static_cast<UINT>(LOWORD(wParam)));
            return 0;
        }
        // Every other message goes to the base window, so the owner is still created and painted
        // as usual.
        return CElementWnd::WindowProc(msg, wParam, lParam);
    }
};

// Items whose width is their value, so layouts do not depend on the font.
class FixedItem : public CElementMenuItem {
public:
    using CElementMenuItem::CElementMenuItem;
    // The width is stored in m_nWidth as well as returned. Separators measure 0 whatever value
    // they were given, so the last argument of AppendItem in these tests is the item's width in
    // pixels.
    int Measure(CDC*, CFont*, int, int) override { return m_nWidth = IsSeparator() ? 0 : m_nValue; }
};

class TestBar : public CElementBarMenu {
public:
    // Items the bar makes through this hook are FixedItems, which lets each layout case state
    // exact pixel edges.
    std::shared_ptr<CElementMenuItem> CreateItem(UINT flags, UINT id, const std::string& text, int value) override {
        return std::make_shared<FixedItem>(flags, id, text, value);
    }
    // The drop-down is answered by the test instead of a person.
    UINT answer = 0;
    int opened = 0;
    // Replaces the modal drop-down: it counts how often it is opened and returns answer as the
    // chosen command, with 0 meaning it was closed without a choice.
    UINT TrackDropDown(CElementMenuItem& item, CPoint) override {
        ++opened;
        return answer;
    }
};

class BarFixture : public ::testing::Test {
protected:
    // The bar is created as a child of the owner with an empty rectangle and id (UINT)-1.
    // m_pOwnerElement is set before creation, so every state query and command from the bar
    // reaches this owner.
    void SetUp() override {
        EnsureChartEnvironment();
        host.Create(600, 100);
        ASSERT_TRUE(owner.Create(&host));
        bar.m_pOwnerElement = &owner;
        ASSERT_TRUE(bar.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), &owner, (UINT)-1));
    }
    void TearDown() override {
        // Destroyed child first, then the owner, then the host: the reverse of creation.
        bar.DestroyWindow();
        owner.DestroyWindow();
        host.DestroyWindow();
    }
    // Sizes the bar, lays it out and paints it into an image; the items' hit areas follow.
    void Paint(int width) {
        bar.MoveWindow(0, 0, width, 26);
        // Layout fixes the group widths and centre offset for this width. The draw that follows
        // gives each item its m_rcMain and m_rcArrow, which HitTest and ClickAt use, and reads
        // item states from the owner, so tests that check states must paint first.
        bar.Layout(width);
        Snapshot shot(width, 26);
        bar.m_rcBar = CRect(0, 0, width, 26);
        bar.DrawBar(&shot.dc);
    }
    HostWnd host;
    OwnerElement owner;
    TestBar bar;
};

// Short names for the two flags the case tables use: a separator and the start of a radio group.
constexpr UINT S = kBarItemSeparator;
constexpr UINT G = kBarItemGroupStart;

}  // namespace

TEST_F(BarFixture, LayoutTwoPassesThreeGroupsAndCentring) {
    struct Case {
        const char* what;
        int width;
        std::vector<std::pair<UINT, int>> items;  // flags, width (separators: width ignored)
        std::vector<int> lefts;                    // drawn left edge, -1 not drawn
        // Total widths of the items shown in the left, middle and right groups, which the first
        // two separators divide.
        std::array<int, 3> groups;
        // Expected m_nCenterOffset, which is half the width left over after all three groups.
        int offset;
    };
    // First case traced: groups of 40+30, 20 and 50+10 leave 300-150=150 free, so the offset is
    // 75. The middle item starts at 70+75=145, and the right group starts at 300-60=240 with its
    // second item at 290. In the second case 60 fits, 50 would reach 110 and is hidden, 30 still
    // fits at 60..90, and the 20 after the separator would reach 110 and is hidden. The offset is
    // (100-90)/2=5.
    const Case cases[] = {
        {"wider than the content: left flush left, middle after half the free space, right flush right",
         300,
         {{0, 40}, {0, 30}, {S, 0}, {0, 20}, {S, 0}, {0, 50}, {0, 10}},
         {0, 40, -1, 145, -1, 240, 290},
         {70, 20, 60},
         75},
        {"narrower: what does not fit is hidden, a later narrow item still shows",
         100,
         {{0, 60}, {0, 50}, {0, 30}, {S, 0}, {0, 20}},
         {0, -1, 60, -1, -1},
         {90, 0, 0},
         5},
        {"a third separator hides everything after it",
         400,
         {{0, 10}, {S, 0}, {0, 10}, {S, 0}, {0, 10}, {S, 0}, {0, 10}},
         {0, -1, 195, -1, 390, -1, -1},
         {10, 10, 10},
         185},
        {"two separators, empty middle group: the rest is right-aligned",
         200,
         {{0, 30}, {S, 0}, {S, 0}, {0, 40}},
         {0, -1, -1, 160},
         {30, 0, 40},
         65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty bar, so the indexes in the tables are positions counted
        // from 0.
        bar.RemoveAllItems();
        for (const auto& [flags, width] : c.items) bar.AppendItem(flags, 0, "x", width);
        Paint(c.width);
        EXPECT_EQ(bar.m_aGroupWidth[0], c.groups[0]);
        EXPECT_EQ(bar.m_aGroupWidth[1], c.groups[1]);
        EXPECT_EQ(bar.m_aGroupWidth[2], c.groups[2]);
        EXPECT_EQ(bar.m_nCenterOffset, c.offset);
        for (size_t i = 0; i < c.lefts.size(); ++i) {
            SCOPED_TRACE(i);
            const CElementMenuItem& item = *bar.GetItem(static_cast<int>(i));
            // A hidden item or a separator is left with an empty m_rcMain, not a rectangle outside
            // the bar.
            if (c.lefts[i] < 0)
                EXPECT_TRUE(item.m_rcMain.IsRectEmpty());
            else
                EXPECT_EQ(item.m_rcMain.left, c.lefts[i]);
        }
    }
    // Indexes past the end or below 0 return null instead of an item.
    EXPECT_EQ(bar.GetItem(99), nullptr);
    EXPECT_EQ(bar.GetItem(-1), nullptr);
}

TEST_F(BarFixture, RadioGroupsRunBetweenGroupStartsAndWrap) {
    struct Case {
        const char* what;
        std::vector<UINT> flags;
        std::vector<int> pressedBefore;
        int click;
        std::vector<int> pressedAfter;
        UINT message;
    };
    // The chart's bar: five periods, two separators, settings, draw-line, pan.
    const std::vector<UINT> chartBar = {G, 0, 0, 0, 0, S, S, G, G, G};
    // The picker: eight groups, separators, eraser in the first group, bin and gear alone.
    const std::vector<UINT> picker = {G, 0, 0, 0, 0, 0, 0, 0, S, S, 0, G, G};
    // The group-start case traced: starts at 1 and 3 make the groups {1,2} and {3,4}, and item 0,
    // which comes before the first start, joins {3,4}. Clicking 0 presses it and clears 4, while 1
    // stays pressed.
    const Case cases[] = {
        {"a period clears the other periods only", chartBar, {0, 1, 0, 0, 1, 0, 0, 0, 1, 1}, 2,
         {0, 0, 1, 0, 0, 0, 0, 0, 1, 1}, WM_COMMAND},
        {"a pressed period clicked again is released", chartBar, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 2,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kBarMsgReleased},
        {"draw-line toggles alone", chartBar, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 8, {1, 0, 0, 0, 0, 0, 0, 0, 1, 1},
         WM_COMMAND},
        {"pan, the last item, wraps to itself", chartBar, {1, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 9,
         {1, 0, 0, 0, 0, 0, 0, 0, 1, 1}, WM_COMMAND},
        {"the eraser releases every tool", picker, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 10,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}, WM_COMMAND},
        {"a tool releases the eraser", picker, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 3,
         {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, WM_COMMAND},
        {"items before the first group start belong to the last group", {0, G, 0, G, 0}, {0, 1, 0, 0, 1}, 0,
         {1, 1, 0, 0, 0}, WM_COMMAND},
        {"no group start at all: one group", {0, 0, 0}, {1, 0, 1}, 1, {0, 1, 0}, WM_COMMAND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bar.RemoveAllItems();
        owner.sent.clear();
        for (size_t i = 0; i < c.flags.size(); ++i) {
            // Separators get id 0 and every other item gets 100 plus its position, so the id the
            // owner records shows which item the click reached.
            auto item = bar.AppendItem(c.flags[i], c.flags[i] == S ? 0 : 100 + static_cast<UINT>(i), "x", 10);
            item->m_bPressed = c.pressedBefore[i];
        }
        // One click must change the pressed flags of its own group only and send exactly one
        // message. That message is WM_COMMAND when the clicked item ends up pressed, and
        // kBarMsgReleased when an item that was already pressed is clicked again.
        bar.OnItemClick(c.click);
        std::vector<int> after;
        for (const auto& item : bar.m_aItems) after.push_back(item->m_bPressed);
        EXPECT_EQ(after, c.pressedAfter);
        ASSERT_EQ(owner.sent.size(), 1u);
        EXPECT_EQ(owner.sent[0].first, c.message);
        EXPECT_EQ(owner.sent[0].second, 100u + static_cast<UINT>(c.click));
    }
}

TEST_F(BarFixture, StatesComeFromTheOwnerAndADropDownShowsItsCheckedEntry) {
    auto plain = bar.AppendItem(G, 39988, "日线", 40);
    auto list = bar.AppendItem(0, 39989, "周线", 40);
    // Children make this item a drop-down. Its button then shows the checked child the owner
    // reports, taking that child's id and text.
    list->AddChild(bar, 0, 39981, "每笔", 101);
    list->AddChild(bar, S, 0, "", 0);
    list->AddChild(bar, 0, 39990, "月线", 101);
    struct Case {
        std::map<UINT, int> states;
        int plainPressed;
        UINT listId;
        const char* listText;
        int listPressed;
    };
    // With state 3 the plain item is pressed, and with 1 it is not. With no child checked and its
    // own id unknown, the list keeps 周线 and is not pressed. A checked 月线 gives the button that id
    // and text and presses it. With 每笔 and 月线 both checked, the earlier child, 每笔, wins.
    const Case cases[] = {
        {{{39988, 3}}, 1, 39989, "周线", 0},
        {{{39988, 1}, {39990, 3}}, 0, 39990, "月线", 1},
        // Nothing checked: the button keeps what it showed last, un-pressed.
        {{}, 0, 39990, "月线", 0},
        {{{39981, 3}, {39990, 3}}, 0, 39981, "每笔", 1},
    };
    for (const Case& c : cases) {
        // States are read only when the bar paints, so each case repaints after the owner's table
        // is replaced.
        owner.states = c.states;
        Paint(300);
        EXPECT_EQ(plain->m_bPressed, c.plainPressed);
        EXPECT_EQ(list->m_nCommandId, c.listId);
        EXPECT_EQ(list->m_strText, c.listText);
        EXPECT_EQ(list->m_bPressed, c.listPressed);
    }
    owner.states = {{39988, 3}};
    Paint(300);
    // ResetItem clears the pressed flag of the item with that command id, here the one the paint
    // above just pressed. An id that no item has changes nothing.
    bar.ResetItem(39988);
    EXPECT_EQ(plain->m_bPressed, 0);
    bar.ResetItem(12345);  // unknown: nothing
}

TEST_F(BarFixture, ClicksOnZonesAndDropDowns) {
    auto a = bar.AppendItem(G, 501, "a", 40);
    auto b = bar.AppendItem(0, 502, "b", 60);
    // Giving b a child makes it a drop-down with an arrow zone, which a does not have.
    b->AddChild(bar, 0, 601, "c", 101);
    bar.AppendItem(0, 0, "silent", 30);
    owner.states = {};
    Paint(300);
    ASSERT_FALSE(b->m_rcArrow.IsRectEmpty());
    // The arrow lies inside b's own 60-pixel width, with its right end at left+59, so the main and
    // arrow zones share one item's span.
    EXPECT_EQ(b->m_rcArrow.right, b->m_rcMain.left + 60 - 1);
    EXPECT_EQ(bar.HitTest(b->m_rcMain.CenterPoint()), 1);
    // A point in the arrow gives 1001 rather than the item's index 1. This is how a click reaches
    // the drop-down instead of the button.
    EXPECT_EQ(bar.HitTest(CPoint(b->m_rcArrow.right - 2, 10)), 1001);
    // All three items fit in the left group (40+60+30=130), so x=299 is empty bar and hits
    // nothing.
    EXPECT_EQ(bar.HitTest(CPoint(299, 10)), -1);

    bar.ClickAt(a->m_rcMain.CenterPoint());
    ASSERT_EQ(owner.sent.size(), 1u);
    EXPECT_EQ(owner.sent[0], std::make_pair(static_cast<UINT>(WM_COMMAND), 501u));
    // An item without a command sends nothing.
    bar.ClickAt(bar.GetItem(2)->m_rcMain.CenterPoint());
    EXPECT_EQ(owner.sent.size(), 1u);
    // The arrow opens the drop-down; closing it without a choice sends nothing.
    bar.answer = 0;
    bar.ClickAt(CPoint(b->m_rcArrow.right - 2, 10));
    // The drop-down is handled only once pending events run. Only then can the test see the open
    // count, the messages sent and m_bPopupOpen back at 0.
    platform::ProcessPendingEvents();
    EXPECT_EQ(bar.opened, 1);
    EXPECT_EQ(owner.sent.size(), 1u);
    EXPECT_EQ(bar.m_bPopupOpen, 0);
    // A choice is posted to the owner as a command.
    bar.answer = 601;
    // With answer 601, the owner receives the chosen child's id rather than b's own 502.
    bar.ClickAt(CPoint(b->m_rcArrow.right - 2, 10));
    platform::ProcessPendingEvents();
    ASSERT_EQ(owner.sent.size(), 2u);
    EXPECT_EQ(owner.sent[1], std::make_pair(static_cast<UINT>(WM_COMMAND), 601u));
    // Without an owner window clicks do nothing.
    bar.m_pOwnerElement = nullptr;
    bar.ClickAt(a->m_rcMain.CenterPoint());
    EXPECT_EQ(owner.sent.size(), 2u);
}

TEST_F(BarFixture, DropDownMenusCarryChecksDisabledEntriesAndSubMenus) {
    auto settings = bar.AppendItem(G, 45602, "设置", 101);
    // A child with id (UINT)-1 and children of its own becomes a sub-menu rather than a command.
    auto style = settings->AddChild(bar, 0, static_cast<UINT>(-1), "线型", 0);
    style->AddChild(bar, 0, 39941, "k线", 101);
    style->AddChild(bar, 0, 39942, "美国线", 101);
    settings->AddChild(bar, S, 0, "", 0);
    settings->AddChild(bar, 0, 700, "禁用", 101);
    // A child flagged as a group start is left out of the menu. The count below is therefore 3:
    // the sub-menu, the separator and entry 700.
    settings->AddChild(bar, G, 701, "not a menu entry", 101);
    // State 3 checks 美国线 and state 0 greys out entry 700. 39941 is not in the table, answers 1 and
    // stays unchecked.
    owner.states = {{39942, 3}, {700, 0}};
    CSkinMenu1 menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    // AppendToMenu is given the owner, so each entry asks it for its state while the menu is
    // built.
    for (const auto& child : settings->m_aChildren) child->AppendToMenu(&menu, &owner);
    ASSERT_EQ(menu.GetMenuItemCount(), 3);
    CMenu* sub = menu.GetSubMenu(0);
    ASSERT_NE(sub, nullptr);
    std::string text;
    menu.GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, "线型");
    ASSERT_EQ(sub->GetMenuItemCount(), 2);
    EXPECT_EQ(sub->GetMenuItemID(0), 39941u);
    EXPECT_FALSE(sub->GetMenuState(0, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(sub->GetMenuState(1, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(menu.GetMenuState(1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(menu.GetMenuItemID(2), 700u);
    EXPECT_TRUE(menu.GetMenuState(2, MF_BYPOSITION) & (MF_DISABLED | MF_GRAYED));
    menu.DestroyMenu();
}

// ---- the chart's title bar ----

namespace {
struct Expected {
    UINT flags;
    UINT id;
    const char* text;
    int value;
};
// Besides flags, id, text and value, each item's m_nIndex must equal its position in the vector
// that holds it.
void ExpectItems(const std::vector<std::shared_ptr<CElementMenuItem>>& items, const std::vector<Expected>& want) {
    ASSERT_EQ(items.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->m_nFlags, want[i].flags);
        EXPECT_EQ(items[i]->m_nCommandId, want[i].id);
        EXPECT_EQ(items[i]->m_strText, want[i].text);
        EXPECT_EQ(items[i]->m_nValue, want[i].value);
        EXPECT_EQ(items[i]->m_nIndex, static_cast<int>(i));
    }
}
}  // namespace

TEST(ChartTitleBar, DefaultPeriodButtonsSettingsAndModes) {
    EnsureChartEnvironment();
    CElementBarMenu bar;
    // An empty list of common periods gives the default bar: five period buttons, two separators,
    // then settings, draw-line and pan, each starting a group of one, ten items in all.
    chart::FillChartTitleBar(bar, {});
    ExpectItems(bar.m_aItems, {{G, 39982, "分时", 101},
                               {0, 39988, "日线", 102},
                               {0, 39987, "60分", 102},
                               {0, 39986, "30分", 102},
                               {0, 39989, "周线", 103},
                               {S, 0, "", 0},
                               {S, 0, "", 0},
                               {G, 45602, "设置", 101},
                               {G, 45600, "画线", 101},
                               {G, 45601, "平移", 101}});
    // The drop-down hangs on the last period button. It leaves out the periods of the other four
    // buttons but keeps 周线, the button's own.
    ExpectItems(bar.m_aItems[4]->m_aChildren, {{0, 39981, "每笔", 101},
                                               {S, 0, "", 0},
                                               {0, 39983, "1分", 101},
                                               {0, 39984, "5分", 101},
                                               {0, 39985, "15分", 101},
                                               {S, 0, "", 0},
                                               {0, 39989, "周线", 101},
                                               {0, 39990, "月线", 101},
                                               {0, 39991, "季线", 101},
                                               {0, 39992, "半年线", 101},
                                               {0, 39993, "年线", 101},
                                               {S, 0, "", 0},
                                               {0, 39998, "设置常用周期...", 101}});
    const auto& settings = bar.m_aItems[7]->m_aChildren;
    // The three settings entries carry id (UINT)-1 and value 0 and each opens a sub-menu.
    ExpectItems(settings, {{0, static_cast<UINT>(-1), "线型", 0},
                           {0, static_cast<UINT>(-1), "除权", 0},
                           {0, static_cast<UINT>(-1), "坐标类型", 0}});
    ExpectItems(settings[0]->m_aChildren, {{0, 39941, "k线", 101},
                                           {0, 39942, "美国线", 101},
                                           {0, 39943, "价格线", 101},
                                           {0, 39945, "宝塔线", 101},
                                           {0, 39946, "压缩线", 101}});
    ExpectItems(settings[1]->m_aChildren,
                {{0, 50123, "上除权", 101}, {0, 50124, "下除权", 101}, {0, 50122, "不除权", 101}});
    ExpectItems(settings[2]->m_aChildren, {{0, 50125, "普通坐标", 101},
                                           {0, 50126, "百分比坐标", 101},
                                           {0, 50127, "对数坐标", 101},
                                           {0, 50129, "等比对数坐标", 101}});
    // A list that names no period falls back to the defaults too.
    chart::FillChartTitleBar(bar, {(7u << 16) | 4, 99});
    EXPECT_EQ(bar.m_aItems[0]->m_nCommandId, 39982u);
}

TEST(ChartTitleBar, CommonPeriodsBecomeButtonsAndTheRestTheDropDown) {
    EnsureChartEnvironment();
    CElementBarMenu bar;
    // Day, week, an unknown key, 5 minutes.
    chart::AddPeriodItems(bar, {(1u << 16) | 4, (2u << 16) | 4, (7u << 16) | 4, (5u << 16) | 3});
    ExpectItems(bar.m_aItems, {{G, 39988, "日线", 101}, {0, 39989, "周线", 102}, {0, 39984, "5分", 103}});
    // The last button, 5分, carries the drop-down. The drop-down leaves out 日线 and 周线, which are
    // the other buttons, but keeps 5分 itself.
    ExpectItems(bar.m_aItems[2]->m_aChildren, {{0, 39982, "分时", 101},
                                               {S, 0, "", 0},
                                               {0, 39981, "每笔", 101},
                                               {S, 0, "", 0},
                                               {0, 39983, "1分", 101},
                                               {0, 39984, "5分", 101},
                                               {0, 39985, "15分", 101},
                                               {0, 39986, "30分", 101},
                                               {0, 39987, "60分", 101},
                                               {0, 39994, "多分钟", 101},
                                               {S, 0, "", 0},
                                               {0, 39990, "月线", 101},
                                               {0, 39991, "季线", 101},
                                               {0, 39992, "半年线", 101},
                                               {0, 39993, "年线", 101},
                                               {0, 39995, "多日线", 101},
                                               {S, 0, "", 0},
                                               {0, 39998, "设置常用周期...", 101}});
}

TEST(ChartTitleBar, TheChartAnswersTheBarAndAChosenMonthShowsOnTheLastButton) {
    EnsureChartEnvironment();
    HostWnd host;
    host.Create(900, 600);
    TestChartWnd wnd;
    ASSERT_TRUE(wnd.Create(&host));
    // Clearing the common periods makes the chart build the default ten-item bar checked below.
    GetDataCenter()->GetFreqPeriods().clear();
    wnd.m_bShowPicMenuBar = 1;
    wnd.Layer().FillBars(DayBars(200));
    wnd.OnDataChanged();
    host.ShowWindow(SW_SHOW);
    wnd.MoveWindow(0, 0, 800, 500);
    platform::ProcessPendingEvents();
    ASSERT_TRUE(wnd.m_elementBar.m_hWnd);
    // The bar window exists only after the chart has been shown and sized with m_bShowPicMenuBar
    // set and pending events have run.
    EXPECT_EQ(wnd.m_elementBar.m_aItems.size(), 10u);
    // The band above the chart is the title bar's.
    CRect barRect;
    wnd.m_elementBar.GetWindowRect(&barRect);
    EXPECT_EQ(barRect.Height(), 26);
    // The chart's content begins directly under the 26-pixel bar.
    EXPECT_EQ(wnd.m_rcContent.top, 26);
    CElementBarMenu& bar = wnd.m_elementBar;
    // Lays the bar out for the chart's width and paints it off-screen. The chart answers the state
    // queries during this paint.
    auto repaint = [&] {
        bar.Layout(800);
        Snapshot shot(800, 26);
        bar.DrawBar(&shot.dc);
    };
    repaint();
    auto day = bar.GetItem(1);
    auto last = bar.GetItem(4);
    EXPECT_EQ(day->m_bPressed, 1);  // a day chart
    EXPECT_EQ(last->m_bPressed, 0);
    // "月线" chosen from the drop-down of the last button: the bar's own next paint shows it.
    wnd.SendMessage(WM_COMMAND, 39990, 0);
    bar.UpdateWindow();
    EXPECT_EQ(last->m_strText, "月线");
    EXPECT_EQ(day->m_bPressed, 0);
    repaint();
    EXPECT_EQ(wnd.GetDataLayer()->GetPeriod(), 3);
    EXPECT_EQ(day->m_bPressed, 0);
    EXPECT_EQ(last->m_nCommandId, 39990u);
    EXPECT_EQ(last->m_strText, "月线");
    EXPECT_EQ(last->m_bPressed, 1);
    // Clicking the pressed button releases it; the chart still reports the month, so the
    // next paint shows it pressed again.
    bar.OnItemClick(4);
    EXPECT_EQ(last->m_bPressed, 0);
    repaint();
    EXPECT_EQ(last->m_bPressed, 1);
    // The settings: line style and axis type answered by the chart.
    wnd.SendMessage(WM_COMMAND, 39943, 0);
    // After 39943 the chart answers 3 for that line style and 1 for 39941.
    EXPECT_EQ(wnd.SendMessage(kBarMsgState, 39943, 0), 3);
    EXPECT_EQ(wnd.SendMessage(kBarMsgState, 39941, 0), 1);
    // Draw-line mode: the picker appears under the title bar and goes away on release.
    bar.OnItemClick(8);
    EXPECT_EQ(wnd.m_bDrawLineMode, 1);
    CRect picker;
    wnd.m_drawToolBar.GetWindowRect(&picker);
    EXPECT_EQ(picker.Height(), 26);
    bar.OnItemClick(8);
    EXPECT_EQ(wnd.m_bDrawLineMode, 0);
    // Off: the band is given back to the chart.
    wnd.m_bShowPicMenuBar = 0;
    // Recreating the bar with the flag off leaves it with no items, and the relayout gives its
    // band back, so content starts at 0.
    wnd.RecreateElementBar();
    wnd.RecalcLayout();
    EXPECT_TRUE(bar.m_aItems.empty());
    EXPECT_EQ(wnd.m_rcContent.top, 0);
    wnd.DestroyWindow();
    host.DestroyWindow();
}

// A new security rebuilds the title bar from scratch, its last button reading "周线" again:
// the rebuilt bar's own paint asks the chart and shows the period it still draws.
TEST(ChartTitleBar, APeriodFromTheDropDownStaysOnItsButtonAfterANewSecurity) {
    EnsureChartEnvironment();
    HostWnd host;
    host.Create(900, 600);
    TestChartWnd wnd;
    ASSERT_TRUE(wnd.Create(&host));
    GetDataCenter()->GetFreqPeriods().clear();
    wnd.m_bShowPicMenuBar = 1;
    // A first code is set, so each SetSecurity below switches to a different security.
    wnd.GetDataLayer()->SetCode(CIndSecuCode(1, "600519"));
    wnd.Layer().FillBars(DayBars(200));
    wnd.OnDataChanged();
    host.ShowWindow(SW_SHOW);
    wnd.MoveWindow(0, 0, 800, 500);
    platform::ProcessPendingEvents();
    CElementBarMenu& bar = wnd.m_elementBar;
    wnd.SendMessage(WM_COMMAND, 39983, 0);  // "1分" from the last button's drop-down
    platform::ProcessPendingEvents();
    // 39983 leaves data type 3 and period 1 in the data layer, and both must survive each switch
    // below.
    ASSERT_EQ(wnd.GetDataLayer()->GetDataType(), 3);
    ASSERT_EQ(bar.GetItem(4)->m_strText, "1分");
    for (const char* code : {"600036", "000001"}) {
        // Holding the shared_ptr keeps the old item alive, so the addresses compared after the
        // switch can match only if the item was not replaced.
        const auto before = bar.GetItem(4);  // held, so the new item cannot take its place
        ASSERT_EQ(wnd.SetSecurity(CIndSecuCode(1, code), nullptr), 1) << code;
        platform::ProcessPendingEvents();
        EXPECT_NE(bar.GetItem(4), before) << "the bar is rebuilt: " << code;
        EXPECT_EQ(wnd.GetDataLayer()->GetDataType(), 3) << code;
        EXPECT_EQ(wnd.GetDataLayer()->GetPeriod(), 1) << code;
        auto last = bar.GetItem(4);
        EXPECT_EQ(last->m_strText, "1分") << code;
        EXPECT_EQ(last->m_nCommandId, 39983u) << code;
        // The rebuilt bar shows the drop-down period, pressed, on its last button, because its
        // paint asks the chart instead of keeping the default text.
        EXPECT_EQ(last->m_bPressed, 1) << code;
        EXPECT_EQ(bar.GetItem(1)->m_bPressed, 0) << "日线 is not pressed: " << code;
    }
    wnd.DestroyWindow();
    host.DestroyWindow();
}

// "9/" typed on the chart gives the n-minute bars the drop-down's "多分钟" opens, and the last
// button names them, before and after a new security rebuilds the bar.
TEST(ChartTitleBar, TheLastButtonFollowsTheChartsPeriod) {
    EnsureChartEnvironment();
    HostWnd host;
    host.Create(900, 600);
    TestChartWnd wnd;
    ASSERT_TRUE(wnd.Create(&host));
    // The common periods of a new home: 日线, 60分, 30分 and 周线, the rest in the drop-down.
    GetDataCenter()->GetFreqPeriods() = {(1u << 16) | 4, (60u << 16) | 3, (30u << 16) | 3, (2u << 16) | 4};
    struct Restore {
        // Runs when the test ends, also after an early return from a failed ASSERT, so later tests
        // see an empty list again.
        ~Restore() { GetDataCenter()->GetFreqPeriods().clear(); }
    } restore;
    wnd.m_bShowPicMenuBar = 1;
    wnd.Layer().FillBars(DayBars(200));
    wnd.OnDataChanged();
    host.ShowWindow(SW_SHOW);
    wnd.MoveWindow(0, 0, 800, 500);
    platform::ProcessPendingEvents();
    CElementBarMenu& bar = wnd.m_elementBar;
    auto repaint = [&] {
        bar.Layout(800);
        Snapshot shot(800, 26);
        bar.DrawBar(&shot.dc);
    };
    // The configured count of minutes for the n-minute bars. It must be positive so those bars can
    // be told apart from other periods.
    const int16_t minutes = GetCommonVar()->m_nMinuteCount;
    ASSERT_GT(minutes, 0);
    wnd.SendMessage(WM_COMMAND, 39990, 0);  // 月线
    repaint();
    ASSERT_EQ(bar.GetItem(3)->m_strText, "月线");
    // The typed text is handled at once and returns 1 when it is taken.
    ASSERT_EQ(wnd.OnTypedText(1, "9/"), 1);
    {
        // Laid out for the text it reads now, before any paint: the arrow keeps clear of it.
        auto button = bar.GetItem(3);
        EXPECT_EQ(button->m_strText, "多分钟");
        CClientDC dc(&bar);
        CElementMenuItem probe(0, 0, "多分钟", 0);
        // The button is measured again when its text changes. Its width therefore equals a fresh
        // measure of 多分钟 in the bar's font at height 26, even before any paint.
        EXPECT_EQ(button->m_nWidth, probe.Measure(&dc, bar.GetBarFont(), 26));
    }
    repaint();
    EXPECT_EQ(wnd.GetDataLayer()->GetDataType(), 3);
    // After the paint the chart draws minute bars whose period is that count.
    EXPECT_EQ(wnd.GetDataLayer()->GetPeriod(), minutes) << "bars of the configured count of minutes";
    auto last = bar.GetItem(3);
    EXPECT_EQ(last->m_nCommandId, 39994u);
    EXPECT_EQ(last->m_strText, "多分钟");
    EXPECT_EQ(last->m_bPressed, 1);
    ASSERT_EQ(wnd.SetSecurity(CIndSecuCode(1, "600036"), nullptr), 1);
    platform::ProcessPendingEvents();
    last = bar.GetItem(3);
    {
        CClientDC dc(&bar);
        CElementMenuItem probe(0, 0, "多分钟", 0);
        // The bar rebuilt for the new security also measures its last button for 多分钟, not for a
        // default text.
        EXPECT_EQ(last->m_nWidth, probe.Measure(&dc, bar.GetBarFont(), 26)) << "the rebuilt bar too";
    }
    repaint();
    EXPECT_EQ(wnd.GetDataLayer()->GetPeriod(), minutes);
    EXPECT_EQ(last->m_strText, "多分钟");
    EXPECT_EQ(last->m_bPressed, 1);
    wnd.DestroyWindow();
    host.DestroyWindow();
}

TEST(ChartTitleBar, TheAnalysisLayoutShowsTheChartsBars) {
    EnsureChartEnvironment();
    tinyxml2::XMLDocument doc;
    // The analysis layout installed with the program, loaded as it is shipped.
    ASSERT_EQ(doc.LoadFile((platform::InstalledResourcesDir() + "/layout/trend.xlay").c_str()), tinyxml2::XML_SUCCESS);
    // The chart's element node, wherever the split tree puts it.
    const tinyxml2::XMLElement* chartNode = nullptr;
    // A depth-first search with an explicit stack. It stops at the first Element whose wndtype is
    // CKlineChartWnd, however deep the split tree nests it.
    std::vector<const tinyxml2::XMLElement*> open = {doc.RootElement()};
    while (!open.empty() && !chartNode) {
        const tinyxml2::XMLElement* e = open.back();
        open.pop_back();
        // The two-argument Attribute returns non-null only when the attribute exists and equals
        // the given value.
        if (e->Name() == std::string("Element") && e->Attribute("wndtype", "CKlineChartWnd")) chartNode = e;
        for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) open.push_back(c);
    }
    ASSERT_NE(chartNode, nullptr);
    HostWnd host;
    host.Create(900, 600);
    TestChartWnd wnd;
    ASSERT_TRUE(wnd.Create(&host));
    // The node's attributes, not the test, turn on the title bar and the indicator bar checked
    // below.
    wnd.LoadFromXml(chartNode);
    host.ShowWindow(SW_SHOW);
    wnd.MoveWindow(0, 0, 800, 500);
    platform::ProcessPendingEvents();
    EXPECT_EQ(wnd.m_bShowPicMenuBar, 1);
    EXPECT_EQ(wnd.m_bShowBarInd, 1);
    EXPECT_EQ(wnd.m_elementBar.m_aItems.size(), 10u);
    EXPECT_FALSE(wnd.m_indicatorBar.m_aItems.empty());
    // Only a lower bound is checked, since the bar and any border above it both come before the
    // content.
    EXPECT_GT(wnd.m_rcContent.top, 26 - 1);  // below the title bar (and the top border)
    wnd.DestroyWindow();
    host.DestroyWindow();
}
