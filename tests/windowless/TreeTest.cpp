// The tree view: rows in display order, indentation, expanding and collapsing, check
// propagation, and adding and removing nodes.
#include <gtest/gtest.h>

#include <string>

#include "WinlessHost.h"
#include "windowless/Tree.h"

using namespace WinlessUI;
using wltest::Host;

namespace {

// Three levels under p (p, then c holding g, then c2) and one leaf q beside p; the view turns on
// check boxes and sets a text colour that its nodes take up.
const char* kTree =
    "<Window><TreeView name=\"tv\" visiblecheckbtn=\"true\" itemtextcolor=\"#FF112233\">"
    "<TreeNode name=\"p\" text=\"parent\"><TreeNode name=\"c\" text=\"child\"><TreeNode name=\"g\" text=\"grand\"/>"
    "</TreeNode><TreeNode name=\"c2\" text=\"child2\"/></TreeNode><TreeNode name=\"q\" text=\"other\"/>"
    "</TreeView></Window>";

// The static cast is not checked, so it is only for names that kTree declares as TreeNode.
CTreeNodeUI* Node(Host& h, const char* name) { return static_cast<CTreeNodeUI*>(h.Find(name)); }

// Builds one token per row in row order: the name, then + if visible or - if hidden, then a space.
// For example, p shown with c hidden gives "p+ c- ".
std::string Order(CTreeViewUI* tv) {
    std::string s;
    for (int i = 0; i < tv->GetCount(); ++i) s += tv->GetItemAt(i)->GetName().ToStd() + (tv->GetItemAt(i)->IsVisible() ? "+" : "-") + " ";
    return s;
}

// Reports its class name in lower case, so that Add can be shown to accept a tree node whose class
// name differs only in case.
struct LowerCaseNode : CTreeNodeUI {
    const char* GetClassName() const override { return "treenodeui"; }
};

}  // namespace

TEST(TreeView, RowsIndentationAndFolders) {
    Host h(300, 300);
    auto* tv = static_cast<CTreeViewUI*>(h.Load(kTree));
    ASSERT_NE(tv, nullptr);
    // Every node is a row of one flat list in depth-first order; only the top-level rows show,
    // because nodes start collapsed.
    EXPECT_EQ(Order(tv), "p+ c- g- c2- q+ ");
    EXPECT_FALSE(tv->GetHeader()->IsVisible());
    // The indent grows by 16 a level: 18 for c at depth one, 34 for g at depth two.
    EXPECT_EQ(Node(h, "c")->GetDottedLine()->GetFixedWidth(), 18);
    EXPECT_EQ(Node(h, "g")->GetDottedLine()->GetFixedWidth(), 34);
    EXPECT_TRUE(Node(h, "p")->GetFolderButton()->IsVisible());
    EXPECT_FALSE(Node(h, "q")->GetFolderButton()->IsVisible()) << "leaves show no folder button";
    EXPECT_EQ(Node(h, "g")->GetItemButton()->GetTextColor(), 0xFF112233u) << "the view colours the node texts";
    EXPECT_EQ(tv->GetListInfo()->dwTextColor, 0xFF000000u) << "... not the list info";
    EXPECT_EQ(Node(h, "g")->GetParentNode(), Node(h, "c"));
    // Counts rows from the top of the view: p 0, c 1, g 2, c2 3.
    EXPECT_EQ(Node(h, "c2")->GetIndexInTree(), 3);
    // The last row of p's subtree is c2, not the deepest node g.
    EXPECT_EQ(Node(h, "p")->GetLastDescendant(), Node(h, "c2"));

    // Opening the parent shows every descendant, also those under a collapsed node.
    Node(h, "p")->GetFolderButton()->SetSelected(true);
    EXPECT_EQ(Order(tv), "p+ c+ g+ c2+ q+ ");
    EXPECT_TRUE(Node(h, "g")->GetCheckBox()->IsVisible()) << "the view's check boxes, set after its nodes";
    // A double click toggles it closed again.
    ::SendMessage(h.wnd.GetSafeHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON,
                  MAKELPARAM(Node(h, "p")->GetPos().right - 5, wltest::Centre(Node(h, "p")).y));
    EXPECT_EQ(Order(tv), "p+ c- g- c2- q+ ");
    EXPECT_FALSE(Node(h, "p")->GetFolderButton()->IsSelected());
}

TEST(TreeView, ChecksPropagateDownAndUp) {
    Host h(300, 300);
    auto* tv = static_cast<CTreeViewUI*>(h.Load(kTree));
    ASSERT_NE(tv, nullptr);
    // Reads a node's check box selection.
    auto checked = [&](const char* n) { return Node(h, n)->GetCheckBox()->IsSelected(); };
    Node(h, "g")->GetCheckBox()->SetSelected(true);
    EXPECT_TRUE(checked("c")) << "its only child checked: the parent follows";
    EXPECT_FALSE(checked("p")) << "one of two children: unchanged";
    Node(h, "c2")->GetCheckBox()->SetSelected(true);
    EXPECT_TRUE(checked("p")) << "the last unchecked child checks the parent";
    // c has g as its only child, so c follows g to unchecked. p still has c2 checked and stays as
    // it was.
    Node(h, "g")->GetCheckBox()->SetSelected(false);
    EXPECT_FALSE(checked("c")) << "the only checked child unchecked";
    EXPECT_TRUE(checked("p")) << "mixed children leave the parent";
    Node(h, "p")->GetCheckBox()->SetSelected(true);
    EXPECT_TRUE(checked("c"));
    EXPECT_TRUE(checked("g")) << "a checked parent checks its whole subtree";
    // Unchecking p clears its whole subtree. q lies outside p and was never checked.
    Node(h, "p")->GetCheckBox()->SetSelected(false);
    EXPECT_FALSE(checked("g"));
    EXPECT_FALSE(checked("c2"));
    EXPECT_FALSE(checked("q"));
}

TEST(TreeView, AddingInsertingAndRemovingNodes) {
    Host h(300, 300);
    auto* tv = static_cast<CTreeViewUI*>(h.Load(kTree));
    ASSERT_NE(tv, nullptr);
    // A child added under a collapsed leaf is hidden and gives the leaf a folder.
    auto* n = new CTreeNodeUI;
    n->SetName("n");
    ASSERT_TRUE(Node(h, "q")->AddChildNode(n));
    // n's row comes straight after q and stays hidden, because q is collapsed.
    EXPECT_EQ(Order(tv), "p+ c- g- c2- q+ n- ");
    EXPECT_TRUE(Node(h, "q")->GetFolderButton()->IsVisible());
    // Inserted before a sibling.
    auto* m = new CTreeNodeUI;
    m->SetName("m");
    // Index 1 places m between c and c2 among p's children, but in the rows it follows c's whole
    // subtree, so it comes after g.
    ASSERT_TRUE(Node(h, "p")->AddChildNodeAt(m, 1));
    EXPECT_EQ(Order(tv), "p+ c- g- m- c2- q+ n- ");
    EXPECT_EQ(Node(h, "p")->GetChildNode(1), m);
    // Appended at the end of a subtree.
    auto* e = new CTreeNodeUI;
    e->SetName("e");
    // 9 is past p's three children, so e is appended after p's last descendant c2.
    ASSERT_TRUE(Node(h, "p")->AddChildNodeAt(e, 9));
    EXPECT_EQ(Order(tv), "p+ c- g- m- c2- e- q+ n- ");
    // After each insert, every row's list index is renumbered to match its position.
    for (int i = 0; i < tv->GetCount(); ++i) EXPECT_EQ(AsListItem(tv->GetItemAt(i))->GetIndex(), i);

    // Class names are compared without case; other rows are refused.
    auto* lower = new LowerCaseNode;
    lower->SetName("lower");
    EXPECT_TRUE(tv->Add(lower));
    CListLabelElementUI label;
    // A list label is not a tree node, so Add returns false.
    EXPECT_FALSE(tv->Add(&label));

    // A leaf goes by index; a node with children takes them along.
    EXPECT_TRUE(tv->RemoveAt(tv->GetItemIndex(Node(h, "g"))));
    EXPECT_FALSE(Node(h, "c")->HasChildNodes());
    EXPECT_FALSE(tv->RemoveAt(99));
    // Removing c through its parent also takes the rows under c.
    EXPECT_TRUE(Node(h, "p")->RemoveAt(Node(h, "c")));
    EXPECT_EQ(Order(tv), "p+ m- c2- e- q+ n- lower+ ");
    // Removing p also removes m, c2 and e, which sit under p.
    EXPECT_TRUE(tv->Remove(Node(h, "p")));
    EXPECT_EQ(Order(tv), "q+ n- lower+ ");
    EXPECT_FALSE(Node(h, "q")->RemoveAt(Node(h, "lower"))) << "not its child";
}
