// The list, its header and its rows: column rectangles, selection bookkeeping, keyboard and
// wheel navigation, header dragging and scaling, row backgrounds and links in cells.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "WinlessHost.h"
#include "platform/Gdi.h"
#include "windowless/List.h"
#include "windowless/ListElements.h"
#include "windowless/ScrollBar.h"

using namespace WinlessUI;
using wltest::Host;
using wltest::Surface;

namespace {

struct Seen : INotifyUI {
    std::vector<std::string> types;
    std::vector<std::pair<WPARAM, LPARAM>> params;
    void Notify(UINotify& msg) override {
        types.push_back(msg.sType.ToStd());
        params.emplace_back(msg.wParam, msg.lParam);
    }
    int Count(const char* type) const {
        int n = 0;
        for (auto& t : types) n += t == type;
        return n;
    }
    std::pair<WPARAM, LPARAM> Last(const char* type) const {
        for (size_t i = types.size(); i-- > 0;)
            if (types[i] == type) return params[i];
        return {WPARAM(-99), LPARAM(-99)};
    }
};

// Builds n self-closing row elements named r0, r1, … with texts "row 0", "row 1", …; for example,
// Rows(2) gives r0 with "row 0" and r1 with "row 1". The tag defaults to text rows, and callers
// pass "ListLabelElement" for label rows.
std::string Rows(int n, const char* element = "ListTextElement") {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<" + std::string(element) + " name=\"r" + std::to_string(i) + "\" text=\"row " + std::to_string(i) + "\"/>";
    return s;
}

// The default header has three columns 100, 120 and 80 wide in a 24-high header, so the column
// edges fall at 0, 100, 220 and 300. Passing "" as the header gives a list with no header items at
// all.
std::string ListXml(const std::string& listAttrs, const std::string& body, const char* header =
    "<ListHeader height=\"24\"><ListHeaderItem name=\"h0\" text=\"A\" width=\"100\"/>"
    "<ListHeaderItem name=\"h1\" text=\"B\" width=\"120\"/><ListHeaderItem name=\"h2\" text=\"C\" width=\"80\"/></ListHeader>") {
    return "<Window><List name=\"list\" " + listAttrs + ">" + header + body + "</List></Window>";
}

// Answers null when the host cannot load the markup; otherwise it casts whatever
// GetInterface("List") hands back from the root.
CListUI* LoadList(Host& h, const std::string& xml) {
    CControlUI* root = h.Load(xml.c_str());
    return root ? static_cast<CListUI*>(root->GetInterface("List")) : nullptr;
}

// The height the tests expect of a default-font row: the font's tmHeight plus 8.
int RowHeight(Host& h) { return h.pm.GetDefaultFontInfo()->tm.tmHeight + 8; }

// The point is the centre of the list's inner part, turned into screen coordinates because
// WM_MOUSEWHEEL carries screen coordinates. A delta of -120 is one notch down and 120 one notch
// up. `over` must answer to the "List" interface.
void Wheel(Host& h, CControlUI* over, bool down) {
    POINT pt = wltest::Centre(static_cast<CListUI*>(over->GetInterface("List"))->GetList());
    h.wnd.ClientToScreen(&pt);
    ::SendMessage(h.wnd.GetSafeHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, down ? -120 : 120), MAKELPARAM(pt.x, pt.y));
}

// Sends the key to the host window, so it reaches whichever control has the focus; the tests give
// a row the focus first.
void Key(Host& h, UINT vk) { ::SendMessage(h.wnd.GetSafeHwnd(), WM_KEYDOWN, vk, 0); }

}  // namespace

TEST(List, HeaderGivesColumnRectanglesAndRowsStackBelowIt) {
    Host h(400, 300);
    CListUI* list = LoadList(h, ListXml("", Rows(3)));
    ASSERT_NE(list, nullptr);
    ListInfoUI* info = list->GetListInfo();
    EXPECT_EQ(info->nColumns, 3);
    // Column 1 starts where the 100-wide column 0 ends and ends 120 further on, at 220.
    EXPECT_EQ(info->rcColumn[1].left, 100);
    EXPECT_EQ(info->rcColumn[1].right, 220);
    EXPECT_EQ(info->rcColumn[2].right, 300);
    EXPECT_EQ(list->GetCount(), 3);
    const int rh = RowHeight(h);
    for (int i = 0; i < 3; ++i) {
        RECT rc = list->GetItemAt(i)->GetPos();
        EXPECT_EQ(rc.top, 24 + i * rh) << i;
        // The list is 400 wide and the columns together only 300, so rows take the list's 400.
        EXPECT_EQ(rc.right - rc.left, 400) << "rows span the wider of the columns and the list";
        EXPECT_EQ(AsListItem(list->GetItemAt(i))->GetIndex(), i);
    }

    // A hidden header still hands out its columns; the rows start at the top.
    Host h2(400, 300);
    CListUI* hidden = LoadList(h2, ListXml("header=\"hidden\"", Rows(2)));
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->GetListInfo()->rcColumn[1].left, 100);
    EXPECT_EQ(hidden->GetListInfo()->rcColumn[1].right, 220);
    EXPECT_EQ(hidden->GetItemAt(0)->GetPos().top, 0);

    // Forty header items: only 32 columns are kept.
    std::string many = "<ListHeader>";
    for (int i = 0; i < 40; ++i) many += "<ListHeaderItem width=\"10\"/>";
    many += "</ListHeader>";
    Host h3(600, 100);
    CListUI* wide = LoadList(h3, ListXml("", "", many.c_str()));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->GetHeader()->GetCount(), 40);
    EXPECT_EQ(wide->GetListInfo()->nColumns, kMaxListColumns);
    // Each of the first 31 items is widened from its 10 to 16, so column 31 starts at 31 × 16 =
    // 496.
    EXPECT_EQ(wide->GetListInfo()->rcColumn[31].left, 31 * 16) << "items are at least 16 wide";
}

TEST(List, SelectionFollowsInsertsRemovalsAndHiding) {
    Host h(400, 300);
    CListUI* list = LoadList(h, ListXml("", Rows(5, "ListLabelElement")));
    ASSERT_NE(list, nullptr);
    Seen seen;
    h.pm.AddListener(&seen);

    EXPECT_TRUE(list->SelectItem(2));
    EXPECT_EQ(seen.Count("itemselect"), 1);
    // The first selection reports the pair (2, -1).
    EXPECT_EQ(seen.Last("itemselect"), std::make_pair(WPARAM(2), LPARAM(-1)));
    EXPECT_TRUE(list->SelectItem(2)) << "the current row again";
    EXPECT_EQ(seen.Count("itemselect"), 1) << "... sends nothing";

    // Removing a row before the selection shifts it without a notification.
    list->RemoveAt(0);
    // Row 0 goes, so the selected row moves from index 2 to 1, and every row's own index is
    // renumbered to match.
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(seen.Count("itemselect"), 1);
    EXPECT_EQ(AsListItem(list->GetItemAt(1))->GetIndex(), 1);
    EXPECT_TRUE(AsListItem(list->GetItemAt(1))->IsSelected());

    // Inserting before it shifts it up.
    auto* fresh = new CListLabelElementUI;
    fresh->SetText("new");
    // After the insertion at 0, the selected row moves from 1 to 2.
    ASSERT_TRUE(list->AddAt(fresh, 0));
    EXPECT_EQ(list->GetCurSel(), 2);
    // Every row's stored index must equal its position after the insertion.
    for (int i = 0; i < list->GetCount(); ++i) EXPECT_EQ(AsListItem(list->GetItemAt(i))->GetIndex(), i);

    // Removing the selected row selects its neighbour before it, with a notification.
    list->RemoveAt(2);
    // Index 2 was the selected row; its predecessor, index 1, becomes the selection, and this
    // change counts as a second itemselect.
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(seen.Count("itemselect"), 2);
    EXPECT_TRUE(AsListItem(list->GetItemAt(1))->IsSelected());

    // Moving rows keeps the selection on its row.
    CControlUI* selected = list->GetItemAt(1);
    // The selected row moves from position 1 to 3, and the current selection follows it to 3.
    ASSERT_TRUE(list->SetItemIndex(selected, 3));
    EXPECT_EQ(list->GetCurSel(), 3);
    EXPECT_EQ(list->GetItemAt(3), selected);

    // Hiding the selected row clears the selection.
    selected->SetVisible(false);
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_FALSE(AsListItem(selected)->IsSelected());

    // -1 clears and answers false; a disabled row refuses.
    list->SelectItem(0);
    // SelectItem(-1) both clears the selection and answers false.
    EXPECT_FALSE(list->SelectItem(-1));
    EXPECT_EQ(list->GetCurSel(), -1);
    list->GetItemAt(0)->SetEnabled(false);
    EXPECT_FALSE(list->SelectItem(0));
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_FALSE(list->ExpandItem(1)) << "plain rows do not expand";
    h.pm.RemoveListener(&seen);
}

TEST(List, KeyboardAndWheelNavigation) {
    Host h(300, 200);
    CListUI* list = LoadList(h, ListXml("vscrollbar=\"true\"", Rows(30)));
    ASSERT_NE(list, nullptr);
    h.Layout();
    const int rh = RowHeight(h);
    // Thirty rows cannot fit in a 200-high list, so the bar must show before the scroll checks
    // mean anything.
    ASSERT_TRUE(list->GetVerticalScrollBar()->IsVisible());

    // The focus must sit inside the list for the WM_KEYDOWN messages below to reach it.
    list->GetItemAt(0)->SetFocus();
    Key(h, VK_DOWN);
    // With nothing selected, the first Down lands on row 0, not row 1.
    EXPECT_EQ(list->GetCurSel(), 0) << "from no selection Down finds the first row";
    Key(h, VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(h.pm.GetFocusControl(), list->GetItemAt(1)) << "the selected row takes the focus";
    Key(h, VK_END);
    EXPECT_EQ(list->GetCurSel(), 29);
    RECT band = list->GetList()->GetPos();
    EXPECT_LE(list->GetItemAt(29)->GetPos().bottom, band.bottom) << "the last row was scrolled into view";
    EXPECT_GT(list->GetScrollPos().cy, 0);
    Key(h, VK_HOME);
    EXPECT_EQ(list->GetCurSel(), 0);
    // Home brings the scroll position back to 0 along with selecting row 0.
    EXPECT_EQ(list->GetScrollPos().cy, 0);
    Key(h, VK_UP);
    EXPECT_EQ(list->GetCurSel(), 0) << "Up at the top stays";

    // Without scroll-select the wheel scrolls one line.
    Wheel(h, list, true);
    // One notch down scrolls exactly one row height.
    EXPECT_EQ(list->GetScrollPos().cy, rh);
    EXPECT_EQ(list->GetCurSel(), 0);
    Wheel(h, list, false);
    EXPECT_EQ(list->GetScrollPos().cy, 0);

    // With it the wheel moves the selection.
    list->SetSelectOnScroll(true);
    // With select-on-scroll, a notch moves the selection by one row. Row 1 is already in view, so
    // the scroll position stays 0.
    Wheel(h, list, true);
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(list->GetScrollPos().cy, 0);
    for (int i = 0; i < 12; ++i) Wheel(h, list, true);
    // One notch plus twelve more moves the selection from 0 to 13, and the list scrolls just
    // enough to keep row 13 inside the band.
    EXPECT_EQ(list->GetCurSel(), 13);
    EXPECT_LE(list->GetItemAt(13)->GetPos().bottom, band.bottom);
    EXPECT_GE(list->GetItemAt(13)->GetPos().top, band.top);
}

TEST(List, HorizontalScrollMovesHeaderAndRowsTogether) {
    Host h(200, 200);
    CListUI* list = LoadList(h, ListXml("hscrollbar=\"true\"", Rows(3)));
    ASSERT_NE(list, nullptr);
    h.Layout();
    ASSERT_TRUE(list->GetHorizontalScrollBar()->IsVisible());
    // The columns span 300 and the list is 200 wide, so the horizontal range is 300 − 200 = 100.
    EXPECT_EQ(list->GetScrollRange().cx, 100);
    list->SetScrollPos(SIZE{40, 0});
    // A scroll of 40 moves the header items, the column rectangles (100 − 40 = 60) and the rows by
    // the same amount.
    EXPECT_EQ(h.Find("h0")->GetPos().left, -40);
    EXPECT_EQ(list->GetListInfo()->rcColumn[1].left, 60);
    EXPECT_EQ(list->GetItemAt(0)->GetPos().left, -40);
    // A new layout keeps them scrolled alike.
    list->SetPos(list->GetPos());
    // Laying the list out again keeps the header scrolled: h1 starts at 100 − 40 = 60, matching
    // column 1.
    EXPECT_EQ(h.Find("h1")->GetPos().left, 60);
    EXPECT_EQ(list->GetListInfo()->rcColumn[1].left, 60);
    EXPECT_EQ(list->GetItemAt(0)->GetPos().left, -40);
}

TEST(ListHeader, SeparatorDragResizesTheColumnDownToItsMinimum) {
    Host h(400, 200);
    CListUI* list = LoadList(h, ListXml("", Rows(1)));
    ASSERT_NE(list, nullptr);
    Seen seen;
    h.pm.AddListener(&seen);
    auto* h0 = static_cast<CListHeaderItemUI*>(h.Find("h0"));
    // 3 pixels left of the 4-pixel separator at 96..100 still grabs it.
    h.Send(WM_MOUSEMOVE, 0, 93, 10);
    // The press lands inside h0's separator zone, so it starts a drag instead of sending
    // headerclick.
    h.Send(WM_LBUTTONDOWN, MK_LBUTTON, 93, 10);
    EXPECT_EQ(seen.Count("headerclick"), 0);
    // Dragging 40 pixels left moves h0's right edge from 100 to 60.
    h.Send(WM_MOUSEMOVE, MK_LBUTTON, 53, 10);
    h.Layout();
    EXPECT_EQ(h0->GetPos().right, 60);
    EXPECT_EQ(list->GetListInfo()->rcColumn[1].left, 60) << "the columns follow";
    h.Send(WM_MOUSEMOVE, MK_LBUTTON, 10, 10);  // would be 17
    h.Send(WM_MOUSEMOVE, MK_LBUTTON, 5, 10);   // would be 12: refused
    h.Send(WM_LBUTTONUP, 0, 5, 10);
    h.Layout();
    // Moving to x = 10 gives 100 − 83 = 17 and is accepted. Moving to x = 5 would give 12 and is
    // refused, so the width stays at 17.
    EXPECT_EQ(h0->GetFixedWidth(), 17);
    EXPECT_EQ(list->GetListInfo()->rcColumn[0].right, 17);

    // A press away from the separator is a click.
    h.Click(150, 10);
    // x = 150 lies inside h1 (100..220), well away from its separator, so it counts as a click.
    EXPECT_EQ(seen.Count("headerclick"), 1);
    // Without a separator zone every press is a click and nothing drags.
    auto* h1 = static_cast<CListHeaderItemUI*>(h.Find("h1"));
    h1->SetSepWidth(0);
    // With a zero separator width, h1 reports no behaviour flags.
    EXPECT_EQ(h1->GetBehaviourFlags(), 0u);
    RECT r1 = h1->GetPos();
    // The rightmost pixel of h1, which would be in the separator zone otherwise, now gives an
    // ordinary click.
    h.Click(r1.right - 1, 10);
    EXPECT_EQ(seen.Count("headerclick"), 2);
    // The click left h1 without the captured state, so no drag began.
    EXPECT_EQ(h1->GetButtonState() & UISTATE_CAPTURED, 0u);
    h.pm.RemoveListener(&seen);
}

TEST(ListHeader, ScaledWidthsAndDefaultHeight) {
    Host h(500, 100);
    CListUI* list = LoadList(h,
                             "<Window><List vscrollbar=\"true\"><ListHeader scaleheader=\"true\">"
                             "<ListHeaderItem name=\"a\" scale=\"20\"/><ListHeaderItem name=\"b\" scale=\"50\"/>"
                             "</ListHeader>" + Rows(20) + "</List></Window>");
    ASSERT_NE(list, nullptr);
    h.Layout();
    // Sets the list's position again after the layout that showed the vertical bar, and the widths
    // are then read from that second pass.
    list->SetPos(list->GetPos());
    ASSERT_TRUE(list->GetVerticalScrollBar()->IsVisible());
    // (500 − 16) × 20 % = 96.8, which the width truncates to 96; b gets 484 × 50 % = 242.
    EXPECT_EQ(h.Find("a")->GetWidth(), 96) << "20 % of 500 less the 16-pixel bar";
    EXPECT_EQ(h.Find("b")->GetWidth(), 242);
    // Header items given no height get the font height plus 14.
    EXPECT_EQ(h.Find("a")->GetHeight(), h.pm.GetDefaultFontInfo()->tm.tmHeight + 14);
}

TEST(ListElements, AlternateRowsStateColoursAndLines) {
    Host h(200, 200);
    // The header argument is "", so there are no header items and the rows start at the top.
    CListUI* list = LoadList(h, ListXml("itemaltbk=\"true\" itembkcolor=\"#FFFF0000\" itemhotbkcolor=\"#FF00FF00\" "
                                        "itemselectedbkcolor=\"#FF0000FF\" itemlinecolor=\"#FF000000\"",
                                        Rows(6, "ListLabelElement"), ""));
    ASSERT_NE(list, nullptr);
    const int rh = RowHeight(h);
    // Paints the list afresh on a new surface each time and reads the pixel at x = 2, dy pixels
    // below the row's top.
    auto colourAt = [&](int row, int dy) {
        Surface s(200, 200);
        s.Paint(list);
        return s.dc.GetPixel(2, list->GetItemAt(row)->GetPos().top + dy);
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(colourAt(i, 2), i % 2 == 0 ? RGB(255, 0, 0) : RGB(255, 255, 255)) << "row " << i;
    // The last pixel line of row 1 is the black item line.
    EXPECT_EQ(colourAt(1, rh - 1), RGB(0, 0, 0)) << "the separator line";
    // Hovering three pixels into row 1 makes it the hot row.
    h.Send(WM_MOUSEMOVE, 0, 5, list->GetItemAt(1)->GetPos().top + 3);
    EXPECT_EQ(colourAt(1, 2), RGB(0, 255, 0)) << "hot wins on an odd row";
    list->SelectItem(3);
    EXPECT_EQ(colourAt(3, 2), RGB(0, 0, 255)) << "selected wins";
}

TEST(ListElements, LabelRowClickComesAfterTheSelection) {
    Host h(200, 200);
    CListUI* list = LoadList(h, ListXml("", Rows(3, "ListLabelElement")));
    ASSERT_NE(list, nullptr);
    Seen seen;
    h.pm.AddListener(&seen);
    // Clicks at x = 10 on the vertical centre of row 1.
    h.Click(10, wltest::Centre(list->GetItemAt(1)).y);
    ASSERT_EQ(seen.Count("itemselect"), 1);
    ASSERT_EQ(seen.Count("itemclick"), 1);
    // Records the position of the last itemselect and the last itemclick in arrival order, so the
    // test can compare them.
    int select = -1, click = -1;
    for (int i = 0; i < (int)seen.types.size(); ++i) {
        if (seen.types[i] == "itemselect") select = i;
        if (seen.types[i] == "itemclick") click = i;
    }
    EXPECT_LT(select, click);
    EXPECT_EQ(list->GetCurSel(), 1);
    ::SendMessage(h.wnd.GetSafeHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, wltest::Centre(list->GetItemAt(1)).y));
    // A double-click on the same row sends one itemactivate.
    EXPECT_EQ(seen.Count("itemactivate"), 1);
    h.pm.RemoveListener(&seen);
}

namespace {
// Each cell gets `links` links, each "{a target}x{/a}". For example, row 1, column 0 yields the
// targets r1c0l0 through r1c0l3.
struct LinkCells : IListTextCallback {
    int links = 4;
    CUIString GetItemText(CControlUI*, int row, int column) override {
        std::string s;
        for (int i = 0; i < links; ++i)
            s += "{a r" + std::to_string(row) + "c" + std::to_string(column) + "l" + std::to_string(i) + "}x{/a} ";
        return CUIString(s);
    }
};
}  // namespace

TEST(ListElements, TextRowCellsFromTheCallbackWithAtMostEightLinks) {
    Host h(400, 200);
    CListUI* list = LoadList(h, ListXml("itemshowhtml=\"true\"", Rows(2)));
    ASSERT_NE(list, nullptr);
    LinkCells cells;
    // Once the callback is set, it supplies the text of every cell in every row.
    list->SetCellTextSource(&cells);
    Surface s(400, 200);
    s.Paint(list);
    auto* row = static_cast<CListTextElementUI*>(list->GetItemAt(1)->GetInterface("ListTextElement"));
    ASSERT_NE(row, nullptr);
    // Three columns × 4 links give 12 drawn, and the row keeps only 8.
    EXPECT_EQ(row->GetLinkCount(), 8) << "12 links drawn, 8 kept";
    EXPECT_STREQ(row->GetLinkContent(0)->GetData(), "r1c0l0");
    // Column 0 fills link slots 0..3, so slot 4 is the first link of column 1.
    EXPECT_STREQ(row->GetLinkContent(4)->GetData(), "r1c1l0") << "the second column's links follow";
    // UIFLAG_SETCURSOR is reported while the row holds links; it is gone once the row keeps none.
    EXPECT_EQ(row->GetBehaviourFlags(), UIFLAG_WANTRETURN | UIFLAG_SETCURSOR);
    RECT link = row->GetLinkRect(4);
    // Link 4 must lie inside column 1, which spans 100..220.
    EXPECT_GE(link.left, 100);
    EXPECT_LT(link.right, 220);

    Seen seen;
    h.pm.AddListener(&seen);
    h.Click((link.left + link.right) / 2, (link.top + link.bottom) / 2);
    EXPECT_EQ(seen.Count("link"), 1);
    // The link notification carries the link's slot in wParam.
    EXPECT_EQ(seen.Last("link").first, WPARAM(4));
    h.pm.RemoveListener(&seen);

    // Plain rows keep no links; without a callback the row's own texts are drawn.
    list->SetCellTextSource(nullptr);
    // Writes column 1's own text, which is drawn now that no callback overrides it.
    row->SetText(1, "own");
    EXPECT_STREQ(row->GetText(1).GetData(), "own");
    s.Paint(list);
    EXPECT_EQ(row->GetLinkCount(), 0);
    EXPECT_EQ(row->GetBehaviourFlags(), UIFLAG_WANTRETURN);
}

namespace {

// Counts the cells a paint asks for, by row.
struct CellLog : IListTextCallback {
    // Per-row count of GetItemText calls; it must be sized with assign before a paint, or nothing
    // is counted.
    std::vector<int> asked;  // per row
    CUIString GetItemText(CControlUI*, int row, int column) override {
        // Calls for rows outside the vector are answered but not counted.
        if (row >= 0 && row < (int)asked.size()) ++asked[size_t(row)];
        return CUIString(("r" + std::to_string(row) + "c" + std::to_string(column)).c_str());
    }
    // The rows asked for, as [first, last]; {-1, -1} for none, {-2, -2} when not contiguous
    // or not every column was asked once.
    std::pair<int, int> Span(int columns) const {
        // With 3 columns, counts {0, 3, 3, 0} give {1, 2}. Counts {3, 0, 3} give {-2, -2} because
        // the rows are not contiguous, and {2, 3} give {-2, -2} because row 0 was not asked for
        // every column.
        int first = -1, last = -1;
        for (int r = 0; r < (int)asked.size(); ++r) {
            if (asked[size_t(r)] == 0) continue;
            if (asked[size_t(r)] != columns || (last >= 0 && r != last + 1)) return {-2, -2};
            if (first < 0) first = r;
            last = r;
        }
        return {first, last};
    }
};

}  // namespace

TEST(List, ScrollingALongListPaintsOnlyItsVisibleRowsWhereTheyAre) {
    constexpr int kRows = 2000;
    Host h(300, 200);
    CListUI* list = LoadList(h, ListXml("vscrollbar=\"true\"", Rows(kRows)));
    ASSERT_NE(list, nullptr);
    CellLog cells;
    list->SetCellTextSource(&cells);
    h.Layout();
    const int rh = RowHeight(h);
    const RECT band = list->GetList()->GetPos();
    // Resets every row's count to 0, then paints the whole root onto a fresh surface.
    auto paint = [&] {
        cells.asked.assign(kRows, 0);
        Surface s(300, 200);
        s.Paint(h.pm.GetRoot());
    };
    // Every row where the layout put it, scrolled by pos: the rows moved out of sight too.
    auto rowsInPlace = [&](int pos, int hidden = -1) {
        // Returns the first row whose rectangle differs from where stacking from band.top − pos
        // puts it. The skipped hidden row does not advance y.
        int y = band.top - pos;
        for (int i = 0; i < kRows; ++i) {
            if (i == hidden) continue;
            const RECT& rc = list->GetItemAt(i)->GetPos();
            if (rc.top != y || rc.bottom != y + rh) return i;
            y += rh;
        }
        return -1;
    };
    // Gives the first row as pos / rh and the last as the row holding the band's last pixel, plus
    // `skipped` for rows hidden above it. For example, rh = 20, pos = 30 and a band 100 high give
    // rows 1..(30 + 99) / 20 = 6.
    auto visible = [&](int pos, int skipped = 0) {
        const int first = pos / rh;
        const int last = (pos + int(band.bottom - band.top) - 1) / rh + skipped;
        return std::pair<int, int>{first, last};
    };

    paint();
    // Every row in view must be asked for exactly its three columns, and no other row at all.
    EXPECT_EQ(cells.Span(3), visible(0));

    // Pairs a name with a CListUI member-function pointer, called below as (list->*step.scroll)().
    struct Step {
        const char* name;
        void (CListUI::*scroll)();
    } steps[] = {
        {"page down", &CListUI::PageDown}, {"page down again", &CListUI::PageDown}, {"line down", &CListUI::LineDown},
        {"line up", &CListUI::LineUp},     {"to the bottom", &CListUI::ScrollToBottom}, {"page up", &CListUI::PageUp},
        {"to the top", &CListUI::ScrollToTop},
    };
    for (const Step& step : steps) {
        (list->*step.scroll)();
        const int pos = list->GetScrollPos().cy;
        // After each scroll, every row, including those out of sight, must already be where the
        // scroll puts it.
        EXPECT_EQ(rowsInPlace(pos), -1) << step.name << ": the first row out of place";
        paint();
        EXPECT_EQ(cells.Span(3), visible(pos)) << step.name;
    }
    // Row 100's top now sits exactly at the band's top.
    list->SetScrollPos(SIZE{0, 100 * rh});
    ASSERT_EQ(list->GetScrollPos().cy, 100 * rh);

    // A row hidden since the last layout: the paint before the next layout still asks for
    // no row outside the band, and the layout closes the gap.
    auto paintedOutside = [&] {
        // Returns the first row that was asked for yet lies wholly above or below the band, or -1.
        for (int r = 0; r < list->GetCount(); ++r) {
            if (cells.asked[size_t(r)] == 0) continue;
            const RECT& rc = list->GetItemAt(r)->GetPos();
            if (rc.bottom <= band.top || rc.top >= band.bottom) return r;
        }
        return -1;
    };
    // Row 101 is hidden without a layout, so for now its rectangle still holds its old place.
    list->GetItemAt(101)->SetVisible(false);
    paint();
    EXPECT_EQ(cells.asked[100], 3);
    EXPECT_EQ(cells.asked[101], 0);
    EXPECT_EQ(paintedOutside(), -1);
    h.Layout();
    // After the layout, the rows close up over 101.
    EXPECT_EQ(rowsInPlace(list->GetScrollPos().cy, 101), -1);
    paint();
    EXPECT_EQ(cells.asked[101], 0);
    EXPECT_EQ(cells.asked[100], 3);
    // With row 101 hidden, the last row in view is one index further on.
    EXPECT_EQ(cells.asked[size_t(visible(100 * rh, 1).second)], 3) << "one more row comes into the band";

    // Rows added and removed since the last layout: only rows inside the band are painted.
    list->RemoveAt(100);
    // The removal at 100 and the insertion at 0 cancel for indices above 100, so index 102 is the
    // same shown row as before.
    list->AddAt(new CListTextElementUI, 0);
    paint();
    EXPECT_EQ(paintedOutside(), -1);
    EXPECT_GT(cells.asked[102], 0);
}

namespace {

// Where the rows of a list must be if every scroll moved every row, worked out from the
// first layout alone: the shown rows stacked from the band's top less the scroll, and a
// row hidden staying where it was when it was hidden.
struct RowModel {
    // Band, row height and row width are taken from the first layout and never updated afterwards.
    RECT band{};
    int rowHeight = 0, width = 0;
    std::vector<bool> hidden;
    std::vector<RECT> frozen;  // of hidden rows
    // A hidden row returns its frozen rectangle; a shown row stacks after the shown rows before
    // it. For example, with band.top = 0, rh = 20, row 2 hidden and a scroll of 30, row 5 has 4
    // shown rows before it, so its top is −30 + 80 = 50.
    RECT Expected(int row, SIZE scroll) const {
        if (hidden[size_t(row)]) return frozen[size_t(row)];
        int shown = 0;
        for (int i = 0; i < row; ++i) shown += hidden[size_t(i)] ? 0 : 1;
        const int top = int(band.top) - scroll.cy + shown * rowHeight, left = int(band.left) - scroll.cx;
        return RECT{left, top, left + width, top + rowHeight};
    }
    // The shown row under a point of the band, -1 for none.
    int Under(POINT pt, SIZE scroll) const {
        // Scans linearly for the first shown row whose half-open rectangle holds the point.
        for (int i = 0; i < int(hidden.size()); ++i) {
            if (hidden[size_t(i)]) continue;
            RECT rc = Expected(i, scroll);
            if (pt.y >= rc.top && pt.y < rc.bottom && pt.x >= rc.left && pt.x < rc.right) return i;
        }
        return -1;
    }
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A row of the plainest kind, counting the moves it is given.
struct CountedRow : CControlUI {
    // The counter is shared by every CountedRow, so the test resets it before the calls it
    // measures.
    static inline int moves = 0;
    void Offset(int dx, int dy) override {
        ++moves;
        CControlUI::Offset(dx, dy);
    }
    // Every row measures 20 high, whatever space it is offered.
    SIZE MeasureSize(SIZE) override { return SIZE{0, 20}; }
};

}  // namespace

// Scrolls at random, vertically and sideways, with rows hidden between them, and reads the
// rows' rectangles (all of them, a few, or none for several scrolls), finds the control under
// points of the band and paints: each answer is what moving every row at every scroll
// gives.
TEST(List, ScrolledRowsAreWhereMovingEveryRowWouldPutThem) {
    constexpr int kRows = 600;
    Host h(200, 200);
    CListUI* list = LoadList(h, ListXml("vscrollbar=\"true\" hscrollbar=\"true\"", Rows(kRows)));
    ASSERT_NE(list, nullptr);
    CellLog cells;
    list->SetCellTextSource(&cells);
    h.Layout();
    ASSERT_TRUE(list->GetHorizontalScrollBar()->IsVisible());
    ASSERT_TRUE(list->GetVerticalScrollBar()->IsVisible());
    RowModel model;
    model.band = list->GetList()->GetPos();
    model.rowHeight = RowHeight(h);
    model.width = list->GetItemAt(0)->GetWidth();
    model.hidden.assign(kRows, false);
    model.frozen.assign(kRows, RECT{});
    // The model's stacking assumes that rows start one row height apart from the band's top.
    ASSERT_EQ(list->GetItemAt(1)->GetPos().top, model.band.top + model.rowHeight);
    // The band less both scroll bars; sampled points and painted rows are judged against this
    // area.
    RECT inner = model.band;
    inner.right -= list->GetVerticalScrollBar()->GetFixedWidth();
    inner.bottom -= list->GetHorizontalScrollBar()->GetFixedHeight();

    // With a fixed seed, every run makes the same sequence of moves.
    uint32_t seed = 2024;
    // Steps a linear congruential sequence and answers 0..n−1 from the bits above the lowest
    // eight.
    auto next = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(n));
    };
    auto firstOutOfPlace = [&](const std::vector<int>& rows) {
        const SIZE scroll = list->GetScrollPos();
        for (int r : rows)
            if (!SameRect(list->GetItemAt(r)->GetPos(), model.Expected(r, scroll))) return r;
        return -1;
    };
    for (int step = 0; step < 300; ++step) {
        const SIZE range = list->GetScrollRange();
        // Picks one of eight actions; the default case covers case 7, a free Scroll.
        switch (next(8)) {
            // Adding 1 makes each range end itself a reachable position.
            case 0: list->SetScrollPos(SIZE{next(int(range.cx) + 1), next(int(range.cy) + 1)}); break;
            case 1: list->PageDown(); break;
            case 2: list->PageUp(); break;
            case 3: list->LineDown(); break;
            case 4: list->LineRight(); break;
            case 5: (next(2) ? list->ScrollToBottom() : list->ScrollToTop()); break;
            case 6: {
                // Hidden where it stands now; the layout closes the gap.
                const int r = next(kRows);
                if (model.hidden[size_t(r)]) break;
                // Freezes the row where the model has it now, since that rectangle is what it
                // keeps once hidden.
                model.frozen[size_t(r)] = model.Expected(r, list->GetScrollPos());
                model.hidden[size_t(r)] = true;
                list->GetItemAt(r)->SetVisible(false);
                h.Layout();
                break;
            }
            // Scrolls by −30..30 sideways and −150..150 vertically.
            default: list->Scroll(next(61) - 30, next(301) - 150); break;
        }
        const SIZE scroll = list->GetScrollPos();
        SCOPED_TRACE("step " + std::to_string(step) + " at " + std::to_string(scroll.cx) + "," +
                     std::to_string(scroll.cy));
        switch (next(4)) {
            case 0: {
                std::vector<int> all(kRows);
                // 7919 shares no factor with 600 (2³·3·5²), so i × 7919 % 600 visits each row
                // exactly once.
                for (int i = 0; i < kRows; ++i) all[size_t(i)] = (i * 7919) % kRows;  // in no particular order
                ASSERT_EQ(firstOutOfPlace(all), -1);
                break;
            }
            case 1: ASSERT_EQ(firstOutOfPlace({next(kRows), next(kRows), next(kRows)}), -1); break;
            case 2: {
                for (int k = 0; k < 6; ++k) {
                    POINT pt{inner.left + next(int(inner.right - inner.left)),
                             inner.top + next(int(inner.bottom - inner.top))};
                    const int want = model.Under(pt, scroll);
                    CControlUI* got = h.pm.FindControlAt(pt);
                    // A point that is not over a shown row must hit the list's inner container.
                    ASSERT_EQ(got, want >= 0 ? list->GetItemAt(want) : list->GetList())
                        << "at " << pt.x << "," << pt.y << " the model has row " << want;
                }
                break;
            }
            default: break;  // the rows lag further behind
        }
        // Every 25th step, painting must ask for exactly the shown rows that meet the inner area.
        if (step % 25 == 0) {
            cells.asked.assign(kRows, 0);
            Surface s(200, 200);
            s.Paint(h.pm.GetRoot());
            for (int r = 0; r < kRows; ++r) {
                RECT rc = model.Expected(r, scroll), cut;
                const bool shows = !model.hidden[size_t(r)] && IntersectRect(&cut, rc, inner);
                ASSERT_EQ(cells.asked[size_t(r)] > 0, shows) << "row " << r;
            }
        }
    }
    // Rows untouched for many steps must still be in place at the end.
    ASSERT_EQ(firstOutOfPlace({0, kRows / 2, kRows - 1}), -1);
}

// A row with controls of its own moves at each scroll, its controls with it; a plain row
// moves only when it is in sight or read.
TEST(List, AScrollMovesTheRowsInSightAndRowsWithControls) {
    std::string rows;
    for (int i = 0; i < 40; ++i)
        rows += "<ListContainerElement height=\"20\"><Button name=\"b" + std::to_string(i) + "\"/></ListContainerElement>";
    Host h(200, 200);
    CListUI* list = LoadList(h, ListXml("vscrollbar=\"true\"", rows));
    ASSERT_NE(list, nullptr);
    h.Layout();
    const RECT band = list->GetList()->GetPos();
    list->SetScrollPos(SIZE{0, 300});
    ASSERT_EQ(list->GetScrollPos().cy, 300);
    list->LineDown();
    const int pos = list->GetScrollPos().cy;
    ASSERT_GT(pos, 300);
    for (int i : {0, 14, 16, 39}) {
        CControlUI* button = h.Find(("b" + std::to_string(i)).c_str());
        // Each button's top follows its row: band.top − pos + 20 × i, for rows far out of sight as
        // well as near it.
        EXPECT_EQ(button->GetPos().top, band.top - pos + 20 * i) << "button of row " << i;
    }
    POINT pt{20, int(band.top) + 5};
    // The row under a point is the offset into the band plus the scroll, in 20-pixel rows. For
    // example, pos = 320 and 5 pixels into the band give row 325 / 20 = 16.
    const int under = (pt.y - int(band.top) + pos) / 20;
    EXPECT_EQ(h.pm.FindControlAt(pt), h.Find(("b" + std::to_string(under)).c_str()));

    constexpr int kPlain = 5000;
    CListUI* plain = new CListUI;
    plain->EnableScrollBar(true, false);
    for (int i = 0; i < kPlain; ++i) plain->Add(new CountedRow);
    Host h2(200, 200);
    // The second host gets the list built in code as its root.
    h2.pm.AttachRoot(plain);
    h2.Layout();
    // The count starts after the layout, so only the three scrolls are measured.
    CountedRow::moves = 0;
    plain->PageDown();
    plain->PageDown();
    plain->PageUp();
    // Each scroll moves the rows in sight and the few its two bisections over the rows read
    // (log2 5000 < 13 each); moving every row would make it 15,000.
    const int inSight = 200 / 20 + 1;
    // The bound works out to 3 × (11 + 26 + 1) = 114 moves.
    EXPECT_LE(CountedRow::moves, 3 * (inSight + 2 * 13 + 1));
    // Reading the last row puts it where the scroll says, though it was out of sight for every
    // scroll.
    EXPECT_EQ(plain->GetItemAt(kPlain - 1)->GetPos().top,
              plain->GetList()->GetPos().top + 20 * (kPlain - 1) - plain->GetScrollPos().cy);
}

namespace {

// Cells of figures and words no other test shows, some wider than their column.
struct FreshCells : IListTextCallback {
    // Column 0 formats a word string with row-dependent figures; other columns give 880000 + row ×
    // 31, a point and the column. For example, row 2, column 1 gives "880062.1". snprintf cuts
    // anything past 63 bytes.
    CUIString GetItemText(CControlUI*, int row, int column) override {
        char text[64];
        if (column == 0)
            std::snprintf(text, sizeof text, "成交 %d 手，换手 %d.%02d%%", 7000 + row * 13, row % 9, row * 7 % 100);
        else
            std::snprintf(text, sizeof text, "%d.%d", 880000 + row * 31, column);
        return CUIString(text);
    }
};

}  // namespace

// Paged down into rows never shown, the list shows what the toolkit's own text drawing
// shows for each page: on the rows' first paint (their texts new) and on the second.
TEST(List, PagesOfRowsNeverShownLookAsTheToolkitDrawsThem) {
    // The destructor turns the drawing shortcuts back on when the test ends, even after an early
    // return.
    struct ShortcutsOn {
        ~ShortcutsOn() { platform::SetDrawingShortcuts(true); }
    } restore;
    Host h(300, 200);
    CListUI* list = LoadList(h, ListXml("vscrollbar=\"true\"", Rows(400)));
    ASSERT_NE(list, nullptr);
    FreshCells cells;
    list->SetCellTextSource(&cells);
    h.Layout();
    for (int page = 0; page < 6; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        list->PageDown();
        // Draws the reference picture with the drawing shortcuts off.
        platform::SetDrawingShortcuts(false);
        Surface plain(300, 200);
        plain.Paint(h.pm.GetRoot());
        const std::vector<COLORREF> want = plain.Pixels();
        platform::SetDrawingShortcuts(true);
        // Paints twice with the shortcuts on: first with the rows' texts new, then again.
        for (int paint = 0; paint < 2; ++paint) {
            Surface fast(300, 200);
            fast.Paint(h.pm.GetRoot());
            const std::vector<COLORREF> got = fast.Pixels();
            int differ = 0;
            // Counts the pixels that differ from the reference; a single one fails the page.
            for (size_t i = 0; i < want.size(); ++i) differ += want[i] != got[i];
            EXPECT_EQ(differ, 0) << "paint " << paint;
        }
    }
}
