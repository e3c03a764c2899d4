// The tree view: a skin's nested nodes as rows in display order with their
// indentation, expanding and collapsing by double click, check boxes that
// spread to descendants, and subtrees added and removed at run time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tesva/control/control_test_support.h"
#include "tesva/control/list_header.h"
#include "tesva/control/tree_view.h"

using namespace Tesva;
using namespace controltest;

namespace {

// a
//   a1
//     a1x
//   a2
// b (with a label in its row)
const wchar_t kTree[] =
    L"<TreeView name=\"tree\" %ls>"
    L"<TreeNode name=\"a\" text=\"A\">"
    L"<TreeNode name=\"a1\" text=\"A1\"><TreeNode name=\"a1x\" text=\"A1X\"/></TreeNode>"
    L"<TreeNode name=\"a2\" text=\"A2\"/>"
    L"</TreeNode>"
    L"<TreeNode name=\"b\" text=\"B\"><Label name=\"extra\" text=\"E\"/></TreeNode>"
    L"</TreeView>";

std::wstring TreeXml(const wchar_t* treeAttrs = L"") {
  wchar_t buf[1024];
  _snwprintf(buf, 1023, kTree, treeAttrs);
  buf[1023] = 0;
  return buf;
}

CTreeViewUI* TreeOf(WindowTree& t) { return static_cast<CTreeViewUI*>(t[L"tree"]->GetInterface(L"TreeView")); }
CTreeNodeUI* NodeOf(WindowTree& t, const wchar_t* name) {
  return static_cast<CTreeNodeUI*>(t[name]->GetInterface(L"TreeNode"));
}

// The rows' names in order, visible ones only when asked.
std::wstring Rows(CTreeViewUI* tree, bool visibleOnly = false) {
  std::wstring s;
  for (int i = 0; i < tree->GetCount(); ++i) {
    CControlUI* row = tree->GetItemAt(i);
    if (visibleOnly && !row->IsVisible()) continue;
    s += row->GetName().GetData();
    s += L" ";
  }
  return s;
}

}  // namespace

TEST(TreeView, NestedNodesBecomeRowsInDisplayOrderIndentedByLevel) {
  WindowTree t(TreeXml().c_str(), RECT{0, 0, 300, 200});
  CTreeViewUI* tree = TreeOf(t);
  ASSERT_NE(tree, nullptr);
  EXPECT_STREQ(tree->GetClass(), L"TreeViewUI");
  EXPECT_EQ(tree->GetListType(), 2u);
  EXPECT_FALSE(tree->GetHeader()->IsVisible());
  EXPECT_EQ(Rows(tree), L"a a1 a1x a2 b ");

  struct Case {
    const wchar_t* name;
    int level;
    int dotted;
    bool dottedVisible;
    const wchar_t* parent;
  } cases[] = {
      // a1x was adopted before its parent was: its dotted line counts from
      // a1's width at that moment.
      {L"a", 0, 2, false, nullptr}, {L"a1", 1, 18, true, L"a"}, {L"a1x", 2, 18, true, L"a1"},
      {L"a2", 1, 18, true, L"a"},   {L"b", 0, 2, false, nullptr},
  };
  for (const Case& c : cases) {
    CTreeNodeUI* n = NodeOf(t, c.name);
    EXPECT_STREQ(n->GetClass(), L"TreeNodeUI");
    EXPECT_EQ(n->GetTreeView(), tree) << c.name;
    EXPECT_EQ(n->GetTreeLevel(), c.level) << c.name;
    EXPECT_EQ(n->GetDottedLine()->GetFixedWidth(), c.dotted) << c.name;
    EXPECT_EQ(n->GetDottedLine()->IsVisible(), c.dottedVisible) << c.name;
    EXPECT_EQ(n->GetFolderButton()->GetPadding().left, c.level * 18) << c.name;  // folder button width 18
    EXPECT_EQ(n->GetParentNode(), c.parent ? NodeOf(t, c.parent) : nullptr) << c.name;
  }
  EXPECT_EQ(NodeOf(t, L"a")->GetItemText(), L"A");
  EXPECT_EQ(NodeOf(t, L"a")->GetChildCount(), 2);
  EXPECT_EQ(NodeOf(t, L"a")->GetLastNode(), NodeOf(t, L"a2"));
  EXPECT_EQ(NodeOf(t, L"a1")->GetLastNode(), NodeOf(t, L"a1x"));
  EXPECT_EQ(NodeOf(t, L"a1x")->GetTreeIndex(), 2);
  EXPECT_EQ(NodeOf(t, L"a")->GetChildNode(5), nullptr);
  EXPECT_EQ(NodeOf(t, L"a")->GetRowLayout()->GetCount(), 4);  // dotted line, folder, check box, item button
  // Other controls inside a node join its row.
  EXPECT_EQ(NodeOf(t, L"b")->GetRowLayout()->GetCount(), 5);
  EXPECT_EQ(t[L"extra"]->GetParent(), NodeOf(t, L"b")->GetRowLayout());
  EXPECT_FALSE(NodeOf(t, L"b")->HasChildren());

  // A folder button without width indents by 16 per level.
  WindowTree narrow(L"<TreeView name=\"tree\"><TreeNode name=\"p\"><TreeNode name=\"c\" folderattr=\"width=&quot;0&quot;\"/>"
                    L"</TreeNode></TreeView>",
                    RECT{0, 0, 300, 200});
  EXPECT_EQ(NodeOf(narrow, L"c")->GetFolderButton()->GetPadding().left, 16);
}

TEST(TreeView, DoubleClickCollapsesAndExpandsKeepingCollapsedChildrenClosed) {
  WindowTree t(TreeXml().c_str(), RECT{0, 0, 300, 200});
  CTreeViewUI* tree = TreeOf(t);
  CTreeNodeUI* a = NodeOf(t, L"a");
  CTreeNodeUI* a1 = NodeOf(t, L"a1");

  // Collapse a1 first, then a.
  Send(a1, UIEVENT_DBLCLICK);
  EXPECT_TRUE(a1->GetFolderButton()->IsSelected());
  EXPECT_FALSE(a1->GetVisibleTag());
  EXPECT_EQ(Rows(tree, true), L"a a1 a2 b ");
  Send(a, UIEVENT_DBLCLICK);
  EXPECT_TRUE(a->GetFolderButton()->IsSelected());
  EXPECT_EQ(Rows(tree, true), L"a b ");

  // Expanding a shows its children, but not a1's, which stays collapsed.
  Send(a, UIEVENT_DBLCLICK);
  EXPECT_FALSE(a->GetFolderButton()->IsSelected());
  EXPECT_TRUE(a->GetVisibleTag());
  EXPECT_EQ(Rows(tree, true), L"a a1 a2 b ");
  Send(a1, UIEVENT_DBLCLICK);
  EXPECT_EQ(Rows(tree, true), L"a a1 a1x a2 b ");

  // A disabled node ignores the double click.
  a->SetEnabled(false);
  Send(a, UIEVENT_DBLCLICK);
  EXPECT_EQ(Rows(tree, true), L"a a1 a1x a2 b ");

  // Collapsing everything from the tree view.
  tree->SetItemExpand(false);
  EXPECT_EQ(Rows(tree, true), L"a b ");
}

TEST(TreeView, CheckingANodeChecksAllItsDescendants) {
  WindowTree t(TreeXml(L"visiblecheckbtn=\"true\"").c_str(), RECT{0, 0, 300, 200});
  CTreeNodeUI* a = NodeOf(t, L"a");
  EXPECT_TRUE(a->GetCheckBox()->IsVisible());
  a->CheckBoxSelected(true);
  for (const wchar_t* name : {L"a", L"a1", L"a1x", L"a2"}) EXPECT_TRUE(NodeOf(t, name)->IsCheckBoxSelected()) << name;
  EXPECT_FALSE(NodeOf(t, L"b")->IsCheckBoxSelected());
  NodeOf(t, L"a1")->CheckBoxSelected(false);
  EXPECT_FALSE(NodeOf(t, L"a1x")->IsCheckBoxSelected());
  EXPECT_TRUE(NodeOf(t, L"a2")->IsCheckBoxSelected());
}

TEST(TreeView, SubtreeAddedAtRunTimeFollowsThePreviousLastDescendant) {
  WindowTree t(TreeXml().c_str(), RECT{0, 0, 300, 200});
  CTreeViewUI* tree = TreeOf(t);
  auto* n = new CTreeNodeUI;
  n->SetName(L"n");
  auto* nx = new CTreeNodeUI;
  nx->SetName(L"nx");
  EXPECT_TRUE(n->AddChildNode(nx));  // not in a tree yet: only recorded
  EXPECT_EQ(nx->GetParentNode(), n);
  EXPECT_TRUE(NodeOf(t, L"a")->AddChildNode(n));
  EXPECT_EQ(Rows(tree), L"a a1 a1x a2 n nx b ");
  EXPECT_EQ(nx->GetTreeLevel(), 2);
  EXPECT_EQ(nx->GetFolderButton()->GetPadding().left, 36);
  // The deeper node of the added subtree knows its tree too, so its own
  // children become rows.
  EXPECT_EQ(nx->GetTreeView(), tree);
  auto* nxx = new CTreeNodeUI;
  nxx->SetName(L"nxx");
  EXPECT_TRUE(nx->AddChildNode(nxx));
  EXPECT_EQ(Rows(tree), L"a a1 a1x a2 n nx nxx b ");

  // Inserting before a child; and a plain control is not a child node.
  auto* m = new CTreeNodeUI;
  m->SetName(L"m");
  EXPECT_TRUE(NodeOf(t, L"a")->AddAt(m, 1));
  EXPECT_EQ(Rows(tree), L"a a1 a1x m a2 n nx nxx b ");
  auto* plain = new CLabelUI;
  EXPECT_FALSE(NodeOf(t, L"a")->AddAt(plain, 0));
  EXPECT_FALSE(NodeOf(t, L"a")->AddChildNode(nullptr));
  delete plain;
}

TEST(TreeView, AppendingAtAnIndexShowsTheChildAfterItsOlderSiblings) {
  struct Case {
    const wchar_t* parent;
    int index;  // past the last child: appended
    const wchar_t* rows;
    const wchar_t* then;  // after AddChildNode of a further child
  } cases[] = {
      {L"a", 2, L"a a1 a1x a2 n b ", L"a a1 a1x a2 n m b "},
      {L"a", 9, L"a a1 a1x a2 n b ", L"a a1 a1x a2 n m b "},
      {L"a1", 1, L"a a1 a1x n a2 b ", L"a a1 a1x n m a2 b "},
      {L"b", 0, L"a a1 a1x a2 b n ", L"a a1 a1x a2 b n m "},
  };
  for (const Case& c : cases) {
    WindowTree t(TreeXml().c_str(), RECT{0, 0, 300, 200});
    CTreeViewUI* tree = TreeOf(t);
    CTreeNodeUI* parent = NodeOf(t, c.parent);
    auto* n = new CTreeNodeUI;
    n->SetName(L"n");
    ASSERT_TRUE(parent->AddAt(n, c.index)) << c.parent << L" " << c.index;
    EXPECT_EQ(Rows(tree), c.rows) << c.parent << L" " << c.index;
    EXPECT_EQ(parent->GetChildNode(parent->GetChildCount() - 1), n) << c.parent;
    auto* m = new CTreeNodeUI;
    m->SetName(L"m");
    ASSERT_TRUE(parent->AddChildNode(m));
    EXPECT_EQ(Rows(tree), c.then) << c.parent << L" " << c.index;
  }
}

TEST(TreeView, RemovingANodeRemovesItsDescendantRows) {
  WindowTree t(TreeXml().c_str(), RECT{0, 0, 300, 200});
  CTreeViewUI* tree = TreeOf(t);
  CTreeNodeUI* a = NodeOf(t, L"a");
  EXPECT_TRUE(a->Remove(NodeOf(t, L"a1")));
  EXPECT_EQ(Rows(tree), L"a a2 b ");
  EXPECT_EQ(a->GetChildCount(), 1);
  EXPECT_FALSE(a->Remove(NodeOf(t, L"b")));  // not its child
  EXPECT_TRUE(tree->RemoveAt(0));              // a with a2
  EXPECT_EQ(Rows(tree), L"b ");
  tree->RemoveAll();
  EXPECT_EQ(tree->GetCount(), 0);
}

TEST(TreeView, TreeWideButtonsWidthAndColours) {
  struct Case {
    const wchar_t* value;
    bool visible;
  } cases[] = {{L"true", true}, {L"TRUE", true}, {L"True", true}, {L"yes", false}, {L"", false}};
  for (const Case& c : cases) {
    std::wstring attrs = std::wstring(L"visiblecheckbtn=\"") + c.value + L"\" visiblefolderbtn=\"" + c.value + L"\"";
    WindowTree t(TreeXml(attrs.c_str()).c_str(), RECT{0, 0, 300, 200});
    EXPECT_EQ(TreeOf(t)->GetVisibleCheckBtn(), c.visible) << c.value;
    EXPECT_EQ(NodeOf(t, L"a1x")->GetCheckBox()->IsVisible(), c.visible) << c.value;
    EXPECT_EQ(NodeOf(t, L"a1x")->GetFolderButton()->IsVisible(), c.visible) << c.value;
  }

  WindowTree t(TreeXml(L"itemminwidth=\"120\" itemtextcolor=\"#FF112233\" selitemtextcolor=\"#FF445566\"").c_str(),
               RECT{0, 0, 300, 200});
  CTreeNodeUI* b = NodeOf(t, L"b");
  EXPECT_EQ(TreeOf(t)->GetItemMinWidth(), 120u);
  EXPECT_EQ(b->GetMinWidth(), 120);
  EXPECT_EQ(b->GetItemButton()->GetTextColor(), 0xFF112233u);
  EXPECT_TRUE(b->Select(true));
  EXPECT_EQ(b->GetItemButton()->GetTextColor(), 0xFF445566u);
  b->SetItemHotTextColor(0xFF00FF00);
  Send(NodeOf(t, L"a"), UIEVENT_MOUSEENTER);
  EXPECT_EQ(NodeOf(t, L"a")->GetItemButton()->GetTextColor(), 0u);  // a has no hot colour
  Send(b, UIEVENT_MOUSEENTER);
  EXPECT_EQ(b->GetItemButton()->GetTextColor(), 0xFF00FF00u);  // selected without a selected hot colour
  Send(b, UIEVENT_MOUSELEAVE);
  EXPECT_EQ(b->GetItemButton()->GetTextColor(), 0xFF445566u);
}
