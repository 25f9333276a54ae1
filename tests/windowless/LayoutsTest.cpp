// Tab, tile and child layouts: selection rules and their notification, the grid, and a
// layout filled from another file of the skin archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WinlessHost.h"
#include "ZipFixture.h"
#include "windowless/Button.h"
#include "windowless/Layouts.h"

using namespace WinlessUI;
using wltest::Host;

namespace {

// Records each "tabselect" notification as (new index, old index), taken from wParam and lParam.
struct TabSelects : INotifyUI {
    std::vector<std::pair<int, int>> seen;  // new, old
    void Notify(UINotify& msg) override {
        if (msg.sType == "tabselect") seen.emplace_back((int)msg.wParam, (int)msg.lParam);
    }
};

// Allocates the control with new for handing to a layout's Add or AddAt; it is never deleted here.
CControlUI* Named(const char* name, bool visible = true) {
    auto* c = new CControlUI;
    c->SetName(name);
    c->SetVisible(visible);
    return c;
}

// One character per child, '1' if visible, e.g. "010" when the middle of three is selected.
std::string Shown(CTabLayoutUI* tab) {
    std::string s;
    for (int i = 0; i < tab->GetCount(); ++i) s += tab->GetItemAt(i)->IsVisible() ? '1' : '0';
    return s;
}

}  // namespace

TEST(TabLayout, AddInsertAndRemoveKeepOneSelection) {
    struct Case {
        const char* what;
        void (*act)(CTabLayoutUI*);
        int sel;
        const char* shown;
    } cases[] = {
        {"three added: the first is selected", [](CTabLayoutUI*) {}, 0, "100"},
        {"a hidden first child is not selected",
         [](CTabLayoutUI* t) {
             // Clears a, b and c, so the hidden "h" becomes the first child and the selection
             // skips it to "v" at 1.
             t->RemoveAll();
             t->Add(Named("h", false));
             t->Add(Named("v"));
         },
         1, "01"},
        {"removing the selection selects the first left",
         [](CTabLayoutUI* t) {
             // With c selected and removed, a and b are left, and the selection falls back to 0.
             t->SelectTabAt(2);
             t->Remove(t->GetItemAt(2));
         },
         0, "10"},
        {"removing a child before the selection moves it down",
         [](CTabLayoutUI* t) {
             // Removing a while c is selected slides c down to index 1, and it stays selected.
             t->SelectTabAt(2);
             t->Remove(t->GetItemAt(0));
         },
         1, "01"},
        {"inserting before the selection moves it up, the child keeps its visibility",
         [](CTabLayoutUI* t) { t->AddAt(Named("x"), 0); }, 1, "1100"},
        {"inserting after the selection hides the child", [](CTabLayoutUI* t) { t->AddAt(Named("x"), 3); }, 0,
         "1000"},
        {"removing every child one by one leaves no selection",
         [](CTabLayoutUI* t) {
             while (t->GetCount() > 0) t->Remove(t->GetItemAt(0));
         },
         -1, ""},
        {"RemoveAll leaves no selection", [](CTabLayoutUI* t) { t->RemoveAll(); }, -1, ""},
        {"removing null or a stranger changes nothing",
         [](CTabLayoutUI* t) {
             // Null and a control that was never added are both refused, and so is selecting the
             // stranger; the selection stays at 0.
             EXPECT_FALSE(t->Remove(nullptr));
             CControlUI stranger;
             EXPECT_FALSE(t->Remove(&stranger));
             EXPECT_FALSE(t->SelectTab(&stranger));
         },
         0, "100"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh host whose root is an empty TabLayout, filled with a, b and c, so
        // every case starts from "100".
        Host host;
        auto* root = static_cast<CTabLayoutUI*>(host.Load("<Window><TabLayout name=\"tabs\"/></Window>"));
        ASSERT_NE(root, nullptr);
        for (const char* n : {"a", "b", "c"}) root->Add(Named(n));
        c.act(root);
        EXPECT_EQ(root->GetCurSel(), c.sel) << c.what;
        EXPECT_EQ(Shown(root), c.shown) << c.what;
    }
}

TEST(TabLayout, SelectingNotifiesAndLaysOutOnlyTheSelection) {
    Host host(300, 200);
    TabSelects selects;
    host.pm.AddListener(&selects);
    // selectedid="2" selects the third child as the markup is loaded.
    auto* tabs = static_cast<CTabLayoutUI*>(
        host.Load("<Window><TabLayout name=\"tabs\" inset=\"5,5,5,5\" selectedid=\"2\">"
                  "<Control name=\"a\"/><Control name=\"b\"/><Control name=\"c\" padding=\"10,10,0,0\" width=\"50\"/>"
                  "</TabLayout></Window>"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_STREQ(tabs->GetClassName(), "TabLayoutUI");
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_EQ(Shown(tabs), "001");
    // c sits at the inset of 5 plus its padding of 10. Its right edge is 15 + 50, and its bottom
    // is the window height less the inset, 200 - 5.
    RECT c = host.Find("c")->GetPos();
    EXPECT_EQ(c.left, 15);
    EXPECT_EQ(c.top, 15);
    EXPECT_EQ(c.right, 65);  // its own width
    EXPECT_EQ(c.bottom, 195);
    selects.seen.clear();  // the attribute was applied before the manager listened

    // Selecting the current tab returns true without notifying. Indices 3 and -1 are out of range
    // and return false.
    EXPECT_TRUE(tabs->SelectTabAt(2));  // the selection already: no notification
    EXPECT_FALSE(tabs->SelectTabAt(3));
    EXPECT_FALSE(tabs->SelectTabAt(-1));
    EXPECT_TRUE(selects.seen.empty());
    EXPECT_TRUE(tabs->SelectTab(host.Find("a")));
    // Selecting a reports new index 0 and old index 2.
    EXPECT_EQ(selects.seen, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(Shown(tabs), "100");
    RECT a = host.Find("a")->GetPos();
    EXPECT_EQ(a.left, 5);
    // a has no width of its own, so it fills the width between the insets, from 5 to 300 - 5.
    EXPECT_EQ(a.right, 295);
    // The listener is removed before selects goes out of scope.
    host.pm.RemoveListener(&selects);
}

TEST(TabLayout, BoundButtonSwitchesTheTab) {
    Host host(300, 100);
    ASSERT_NE(host.Load("<Window><VerticalLayout><Button name=\"go\" height=\"30\" bindtabindex=\"1\" "
                        "bindtablayoutname=\"tabs\"/><TabLayout name=\"tabs\"><Control name=\"p0\"/>"
                        "<Control name=\"p1\"/></TabLayout></VerticalLayout></Window>"),
              nullptr);
    auto* tabs = static_cast<CTabLayoutUI*>(host.Find("tabs"));
    ASSERT_EQ(tabs->GetCurSel(), 0);
    // (50, 15) lands inside the 30-high button, whose bound index 1 selects p1.
    host.Click(50, 15);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_EQ(Shown(tabs), "01");
    // The switch sends exactly one tabselect notification, under the layout's name.
    EXPECT_EQ(host.recorder.Count("tabselect:tabs"), 1);
}

// Item width 100 in 300 gives 3 columns; in 250 it gives 2 columns of 250 / 2 = 125. "columns=0"
// after "columns=2" keeps 2. With childpadding 10, each column is (200 - 10) / 2 = 95 wide, the
// second starts at 105, and rows step by 40 + 10.
TEST(TileLayout, ColumnsRowsAndCentring) {
    struct Case {
        const char* what;
        int width;
        const char* attrs;
        int children;
        int columns;
        std::vector<RECT> expect;  // positions of children 0.. (only those listed)
    } cases[] = {
        {"tile width 100 in 300: three columns", 300, "itemsize=\"100,50\"", 3, 3,
         {{0, 0, 100, 40}, {100, 0, 200, 40}, {200, 0, 300, 40}}},
        {"tile width 100 in 250: two columns of 125", 250, "itemsize=\"100,50\"", 2, 2,
         {{0, 0, 125, 40}, {125, 0, 250, 40}}},
        {"columns 0 keeps the count", 200, "columns=\"2\" columns=\"0\"", 2, 2, {{0, 0, 100, 40}, {100, 0, 200, 40}}},
        {"the fifth of two columns starts a third row at the left", 200, "columns=\"2\" childpadding=\"10\"", 5, 2,
         {{0, 0, 95, 40}, {105, 0, 200, 40}, {0, 50, 95, 90}, {105, 50, 200, 90}, {0, 100, 95, 140}}},
    };
    for (const Case& c : cases) {
        Host host(c.width, 300);
        std::string xml = "<Window><TileLayout name=\"t\" " + std::string(c.attrs) + ">";
        // Every child is 40 high, and its rectangle keeps that height rather than the item size's
        // 50.
        for (int i = 0; i < c.children; ++i) xml += "<Control height=\"40\"/>";
        xml += "</TileLayout></Window>";
        auto* tile = static_cast<CTileLayoutUI*>(host.Load(xml.c_str()));
        ASSERT_NE(tile, nullptr) << c.what;
        EXPECT_EQ(tile->GetColumns(), c.columns) << c.what;
        for (size_t i = 0; i < c.expect.size(); ++i) {
            RECT r = tile->GetItemAt((int)i)->GetPos();
            EXPECT_EQ(r.left, c.expect[i].left) << c.what << " child " << i;
            EXPECT_EQ(r.top, c.expect[i].top) << c.what << " child " << i;
            EXPECT_EQ(r.right, c.expect[i].right) << c.what << " child " << i;
            EXPECT_EQ(r.bottom, c.expect[i].bottom) << c.what << " child " << i;
        }
    }
}

// Two columns in 200 are 100 wide each, and the first row is as high as its tallest child, 60. The
// small child is centred at (100 - 40) / 2 = 30 and (60 - 20) / 2 = 20. The third child starts the
// next row at 60, with no padding.
TEST(TileLayout, RowIsAsHighAsItsTallestAndSmallChildrenAreCentred) {
    Host host(200, 300);
    auto* tile = static_cast<CTileLayoutUI*>(
        host.Load("<Window><TileLayout columns=\"2\"><Control height=\"20\" width=\"40\"/><Control height=\"60\"/>"
                  "<Control height=\"10\"/></TileLayout></Window>"));
    ASSERT_NE(tile, nullptr);
    RECT small = tile->GetItemAt(0)->GetPos();
    EXPECT_EQ(small.left, 30);  // 40 wide in a 100-wide column
    EXPECT_EQ(small.top, 20);   // 20 high in a 60-high row
    EXPECT_EQ(small.right, 70);
    EXPECT_EQ(tile->GetItemAt(2)->GetPos().top, 60);  // the second row starts below the tallest
}

TEST(ChildLayout, FillsItselfFromAnotherArchiveFile) {
    CUIPaintManager::ResetSharedArchiveForTests();
    // panel.xml is whole, broken.xml stops mid-tag, and missing.xml is not in the zip at all. The
    // zip is static so its bytes outlive the archive's use.
    static std::string zip = ziptest::Build(
        {{"Skin/panel.xml", "<Window><HorizontalLayout name=\"panel\"><Button name=\"inner\" width=\"40\"/>"
                            "</HorizontalLayout></Window>"},
         {"Skin/broken.xml", "<Window><HorizontalLayout"}});
    CUIPaintManager::UseArchiveInMemory((const unsigned char*)zip.data(), (unsigned)zip.size());
    Host host(200, 100);
    ASSERT_NE(host.Load("<Window><VerticalLayout><ChildLayout name=\"good\" xmlfile=\"Skin/panel.xml\"/>"
                        "<ChildLayout name=\"bad\" xmlfile=\"Skin/broken.xml\"/>"
                        "<ChildLayout name=\"none\" xmlfile=\"Skin/missing.xml\"/></VerticalLayout></Window>"),
              nullptr);
    auto* good = static_cast<CChildLayoutUI*>(host.Find("good"));
    ASSERT_NE(good, nullptr);
    // The good ChildLayout holds the one HorizontalLayout built from panel.xml.
    ASSERT_EQ(good->GetCount(), 1);
    // Find on the host reaches the inner button, so the built subtree joins the window's controls
    // and manager.
    CControlUI* inner = host.Find("inner");
    ASSERT_NE(inner, nullptr);  // the built tree belongs to the window
    EXPECT_EQ(inner->GetOwnerManager(), &host.pm);
    EXPECT_EQ(inner->GetWidth(), 40);
    // An unparsable file or a missing one leaves its ChildLayout empty without failing the
    // window's load.
    EXPECT_EQ(static_cast<CContainerUI*>(host.Find("bad"))->GetCount(), 0);
    EXPECT_EQ(static_cast<CContainerUI*>(host.Find("none"))->GetCount(), 0);
    // (20, 25) falls in the first of the three stacked ChildLayouts, inside the 40-wide button.
    host.Click(20, 25);
    EXPECT_EQ(host.recorder.Count("click:inner"), 1);
    CUIPaintManager::ResetSharedArchiveForTests();
}
