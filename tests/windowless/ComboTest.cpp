// The combo box: its drop box below or above, its height, Escape restoring the selection,
// keyboard and wheel selection while closed, and its own height.
#include <gtest/gtest.h>

#include <string>

#include "WinlessHost.h"
#include "windowless/Combo.h"
#include "windowless/ListElements.h"

using namespace WinlessUI;
using wltest::Host;

namespace {

// Builds a window with a combo 24 pixels high and a drop box of at most 150, holding `rows` rows
// of 20 pixels each labelled "item 0", "item 1" and so on, with a plain Control after it in the
// same vertical layout.
std::string ComboXml(int rows) {
    std::string s = "<Window><VerticalLayout><Combo name=\"c\" height=\"24\" dropboxsize=\"0,150\">";
    for (int i = 0; i < rows; ++i) s += "<ListLabelElement height=\"20\" text=\"item " + std::to_string(i) + "\"/>";
    return s + "</Combo><Control/></VerticalLayout></Window>";
}

// Listener that records each itemselect notification's wParam and lParam as a pair and counts
// dropdown notifications; the tests add it after any set-up selection, so only selections made
// while it listens are recorded.
struct Selects : INotifyUI {
    std::vector<std::pair<int, int>> seen;
    int dropdowns = 0;
    void Notify(UINotify& msg) override {
        if (msg.sType == "itemselect") seen.emplace_back((int)msg.wParam, (int)msg.lParam);
        if (msg.sType == "dropdown") ++dropdowns;
    }
};

// Screen rectangle of the open drop box's native window, or an all-zero rectangle when there is no
// drop window or it has no native window yet.
RECT PopupRect(CComboUI* combo) {
    RECT rc{0, 0, 0, 0};
    if (combo->GetDropWindow() && combo->GetDropWindow()->GetWnd()) combo->GetDropWindow()->GetWnd()->GetWindowRect(&rc);
    return rc;
}

}  // namespace

// Ten rows of 20 need 200 pixels, more than the 150 allowed, so the box stops at 150; three rows
// need 60 and the expected box is 64.
TEST(Combo, DropBoxHeightFollowsItsRowsUpToTheMaximum) {
    struct Case {
        int rows;
        int height;
    } cases[] = {{10, 150}, {3, 64}};
    for (const Case& c : cases) {
        Host h(300, 200);
        ASSERT_NE(h.Load(ComboXml(c.rows).c_str()), nullptr);
        auto* combo = static_cast<CComboUI*>(h.Find("c"));
        Selects sel;
        h.pm.AddListener(&sel);
        ASSERT_TRUE(combo->Activate());
        ASSERT_NE(combo->GetDropWindow(), nullptr);
        EXPECT_EQ(sel.dropdowns, 1);
        RECT rc = PopupRect(combo);
        RECT owner = combo->GetPos();
        POINT origin{0, 0};
        h.wnd.ClientToScreen(&origin);
        EXPECT_EQ(rc.bottom - rc.top, c.height) << c.rows << " rows";
        EXPECT_EQ(rc.top, owner.bottom + origin.y) << "opens below";
        EXPECT_EQ(rc.right - rc.left, owner.right - owner.left);
        // The rows live in the pop-up while it is open, and come back when it closes.
        EXPECT_EQ(combo->GetItemAt(0)->GetOwnerManager(), combo->GetDropWindow()->GetManager());
        // The close is posted rather than sent, so pending events are pumped twice before the drop
        // window is expected to be gone and the rows to be back under the combo.
        combo->GetDropWindow()->PostToWindow(WM_KILLFOCUS);
        platform::ProcessPendingEvents();
        platform::ProcessPendingEvents();
        EXPECT_EQ(combo->GetDropWindow(), nullptr);
        EXPECT_EQ(combo->GetItemAt(0)->GetOwnerManager(), &h.pm);
        EXPECT_EQ(combo->GetItemAt(0)->GetParent(), combo);
        h.pm.RemoveListener(&sel);
    }
}

TEST(Combo, OpensAboveNearTheBottomOfTheScreen) {
    RECT work{0, 0, 800, 600};
    // Owner 10,100 to 110,124 in a 600-high work area: 124 + 150 = 274 fits, so the box sits
    // directly below the owner.
    RECT below = CComboWnd::PlaceDropBox(RECT{10, 100, 110, 124}, 0, 150, work);
    EXPECT_EQ(below.top, 124);
    EXPECT_EQ(below.bottom, 274);
    // Below would end at 524 + 150 = 674, past 600, so the box ends at the owner's top (500) and
    // starts at 350; the width argument of 200 gives a right edge of 10 + 200 = 210.
    RECT above = CComboWnd::PlaceDropBox(RECT{10, 500, 110, 524}, 200, 150, work);
    EXPECT_EQ(above.bottom, 500);
    EXPECT_EQ(above.top, 350);
    EXPECT_EQ(above.right, 210) << "a drop box width of its own";

    // A real window near the bottom of the work area.
    ::SystemParametersWorkArea(&work);
    Host h(300, 60);
    // Puts the 60-high window at the foot of the work area, so a 150-pixel box cannot fit below
    // the combo.
    h.wnd.SetWindowPos(nullptr, work.left + 10, work.bottom - 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_NE(h.Load(ComboXml(10).c_str()), nullptr);
    auto* combo = static_cast<CComboUI*>(h.Find("c"));
    ASSERT_TRUE(combo->Activate());
    RECT rc = PopupRect(combo);
    POINT origin{0, 0};
    h.wnd.ClientToScreen(&origin);
    EXPECT_EQ(rc.bottom, combo->GetPos().top + origin.y);
    EXPECT_EQ(rc.bottom - rc.top, 150);
}

TEST(Combo, EscapeRestoresTheSelectionMadeBeforeOpening) {
    Host h(300, 200);
    ASSERT_NE(h.Load(ComboXml(5).c_str()), nullptr);
    auto* combo = static_cast<CComboUI*>(h.Find("c"));
    // Selected before the listener is added, so this selection is not among the recorded ones.
    combo->SelectItem(1);
    Selects sel;
    h.pm.AddListener(&sel);
    ASSERT_TRUE(combo->Activate());
    HWND popup = combo->GetDropWindow()->GetHWND();
    ::SendMessage(popup, WM_KEYDOWN, VK_DOWN, 0);
    ::SendMessage(popup, WM_KEYDOWN, VK_DOWN, 0);
    // Two Down keys in the open box move the selection from 1 to 3.
    EXPECT_EQ(combo->GetCurSel(), 3);
    ::SendMessage(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    platform::ProcessPendingEvents();
    platform::ProcessPendingEvents();
    EXPECT_EQ(combo->GetCurSel(), 1);
    // Three selections are recorded: the two arrow moves and the restore; the last pair holds 1
    // and 3.
    ASSERT_EQ(sel.seen.size(), 3u);
    EXPECT_EQ(sel.seen.back(), std::make_pair(1, 3));
    EXPECT_EQ(combo->GetDropWindow(), nullptr);
    EXPECT_STREQ(combo->GetText().GetData(), "item 1");
    h.pm.RemoveListener(&sel);
}

TEST(Combo, ClosedSelectionKeysWheelAndHeight) {
    Host h(300, 200);
    ASSERT_NE(h.Load(ComboXml(4).c_str()), nullptr);
    auto* combo = static_cast<CComboUI*>(h.Find("c"));
    // With four rows, 99 clamps to the last index, 3; -1 returns false yet still clears the
    // selection to -1.
    EXPECT_TRUE(combo->SelectItem(99)) << "past the end selects the last";
    EXPECT_EQ(combo->GetCurSel(), 3);
    EXPECT_FALSE(combo->SelectItem(-1));
    EXPECT_EQ(combo->GetCurSel(), -1);

    POINT pt = wltest::Centre(combo);
    h.wnd.ClientToScreen(&pt);
    ::SendMessage(h.wnd.GetSafeHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(pt.x, pt.y));
    EXPECT_EQ(combo->GetCurSel(), 0);
    ::SendMessage(h.wnd.GetSafeHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(pt.x, pt.y));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(combo->GetDropWindow(), nullptr) << "the wheel does not open it";
    combo->SetFocus();
    ::SendMessage(h.wnd.GetSafeHwnd(), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(combo->GetCurSel(), 3);
    ::SendMessage(h.wnd.GetSafeHwnd(), WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(combo->GetCurSel(), 0);

    // Removing the selected item selects the one before it.
    combo->SelectItem(2);
    // Removing the selected row 2 leaves row 1 selected, and the loop below checks that the
    // remaining rows are renumbered 0, 1, 2.
    combo->RemoveAt(2);
    EXPECT_EQ(combo->GetCurSel(), 1);
    for (int i = 0; i < combo->GetCount(); ++i) EXPECT_EQ(AsListItem(combo->GetItemAt(i))->GetIndex(), i);

    CComboUI bare;
    bare.BindManager(&h.pm, nullptr, false);
    // An empty combo bound to the manager measures as the default font's height plus 12.
    EXPECT_EQ(bare.MeasureSize(SIZE{100, 100}).cy, h.pm.GetDefaultFontInfo()->tm.tmHeight + 12);
}
