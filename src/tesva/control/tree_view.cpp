/*
 * Builds a tree on top of a flat list: each node is a list row, and a parent's row is followed by
 * those of its subtree, depth first. Two structures have to stay in step: the child array in each
 * node and the row list in the view. Nodes joined together outside a view are only recorded in
 * their parents; when their root is added, the view walks the subtree and gives the nodes rows,
 * handlers and settings. Folder, check box and double-click notices then come back to the view,
 * which passes the change down through the child arrays.
 */
#include "tesva/control/tree_view.h"

#include <cwchar>

#include "tesva/control/list_header.h"
#include "tesva/core/paint_manager.h"

namespace Tesva {
namespace {

// Each level of depth adds this much dotted line in front of the folder
// button, before DPI scaling.
constexpr int kLevelIndent = 16;

// Asks the control itself whether it is a node instead of casting blindly. A null control gives
// null, so results of GetItemAt and GetParent can be passed in unchecked.
CTreeNodeUI* NodeOf(CControlUI* pControl) {
  return pControl != nullptr ? static_cast<CTreeNodeUI*>(pControl->GetInterface(L"TreeNode")) : nullptr;
}

// The width as the skin gave it, before scaling.
int UnscaledFixedWidth(CControlUI* pControl) {
  // Without a manager there is no scale to undo, and the width is returned as it is.
  int cx = pControl->GetFixedWidth();
  CPaintManagerUI* pManager = pControl->GetManager();
  return pManager != nullptr ? pManager->GetDPIObj()->ScaleBack(cx) : cx;
}

}  // namespace

// ---------------------------------------------------------------------------
// CTreeNodeUI

CTreeNodeUI::CTreeNodeUI(CTreeNodeUI* pParentNode)
    : m_bIsVisible(true),
      m_dwItemTextColor(0),
      m_dwItemHotTextColor(0),
      m_dwSelItemTextColor(0),
      m_dwSelItemHotTextColor(0),
      m_pTreeView(nullptr),
      m_pHoriz(new CHorizontalLayoutUI),
      m_pFolderButton(new CCheckBoxUI),
      m_pDottedLine(new CLabelUI),
      m_pCheckBox(new CCheckBoxUI),
      m_pItemButton(new COptionUI),
      m_pParentTreeNode(nullptr) {
  // The height has to be set before the lines below, because the folder button and the check box
  // take their width from it.
  SetFixedHeight(18);
  SetFixedWidth(250);
  m_pFolderButton->SetFixedWidth(GetFixedHeight());
  m_pDottedLine->SetFixedWidth(2);
  m_pCheckBox->SetFixedWidth(GetFixedHeight());
  m_pItemButton->SetAttribute(L"align", L"left");
  m_pDottedLine->SetVisible(false);
  m_pCheckBox->SetVisible(false);
  // The row does the work for this button: DoEvent, Select and SetSelectedFlag colour its text as
  // the row is hovered or selected.
  m_pItemButton->SetMouseEnabled(false);

  // A parent given here supplies the link upwards and the indent; the node must still be added to
  // that parent to enter its child array.
  if (pParentNode != nullptr && _wcsicmp(pParentNode->GetClass(), L"TreeNodeUI") == 0) {
    m_pDottedLine->SetVisible(pParentNode->IsVisible());
    // The line grows by one step a level: 2 at a root, then 18, then 34. The sum is made in
    // unscaled units because kLevelIndent is unscaled.
    m_pDottedLine->SetFixedWidth(UnscaledFixedWidth(pParentNode->GetDottedLine()) + kLevelIndent);
    SetParentNode(pParentNode);
  }
  m_pHoriz->SetChildVAlign(DT_VCENTER);
  m_pHoriz->Add(m_pDottedLine);
  m_pHoriz->Add(m_pFolderButton);
  m_pHoriz->Add(m_pCheckBox);
  m_pHoriz->Add(m_pItemButton);
  // The buttons are now children of the layout and the layout a child of the node. The view's
  // handlers rely on these two steps to get from a button to its node, so another layer in between
  // would break them.
  CListContainerElementUI::Add(m_pHoriz);
}

CTreeNodeUI::~CTreeNodeUI() = default;

const wchar_t* CTreeNodeUI::GetClass() const { return L"TreeNodeUI"; }

void* CTreeNodeUI::GetInterface(const wchar_t* pstrName) {
  // The cast comes before the conversion to void* because NodeOf casts the void* straight back to
  // CTreeNodeUI*; a pointer to a different base might not survive that.
  if (_wcsicmp(pstrName, L"TreeNode") == 0) return static_cast<CTreeNodeUI*>(this);
  return CListContainerElementUI::GetInterface(pstrName);
}

void CTreeNodeUI::DoEvent(UiEvent& event) {
  // A node with its mouse input off hands mouse events to the owning list and takes no part in
  // hover colours or double-clicks.
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pOwner != nullptr) m_pOwner->DoEvent(event);
    else CContainerUI::DoEvent(event);
    return;
  }
  CListContainerElementUI::DoEvent(event);
  if (event.Type == UIEVENT_DBLCLICK) {
    if (IsEnabled()) {
      // PrepareNode hooks the view's OnDBClickItem to this node, and that handler answers this
      // text by opening or closing the folder.
      if (m_pManager != nullptr) m_pManager->SendNotify(this, L"treeitemdbclick");
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (IsEnabled()) {
      // A selected hot colour of 0 counts as not set, and the plain hot colour is used instead.
      if (m_bSelected && GetSelItemHotTextColor() != 0) m_pItemButton->SetTextColor(GetSelItemHotTextColor());
      else m_pItemButton->SetTextColor(GetItemHotTextColor());
    } else {
      m_pItemButton->SetTextColor(m_pItemButton->GetDisabledTextColor());
    }
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    if (IsEnabled()) {
      if (m_bSelected) {
        if (GetSelItemTextColor() != 0) m_pItemButton->SetTextColor(GetSelItemTextColor());
      } else {
        m_pItemButton->SetTextColor(GetItemTextColor());
      }
    } else {
      m_pItemButton->SetTextColor(m_pItemButton->GetDisabledTextColor());
    }
    return;
  }
}

bool CTreeNodeUI::Select(bool bSelect) {
  bool bRet = CListContainerElementUI::Select(bSelect);
  // The colour follows m_bSelected as the base class left it, not bSelect, so a change the base
  // did not make is not shown.
  m_pItemButton->SetTextColor(m_bSelected ? GetSelItemTextColor() : GetItemTextColor());
  return bRet;
}

bool CTreeNodeUI::SetSelectedFlag(bool bSelect) {
  bool bRet = CListContainerElementUI::SetSelectedFlag(bSelect);
  m_pItemButton->SetTextColor(m_bSelected ? GetSelItemTextColor() : GetItemTextColor());
  return bRet;
}

bool CTreeNodeUI::Add(CControlUI* pControl) {
  // A tree node becomes a child with a list row of its own, while another control is placed inside
  // this node's row.
  if (NodeOf(pControl) != nullptr) return AddChildNode(NodeOf(pControl));
  return CListContainerElementUI::Add(pControl);
}

// iIndex counts this node's direct children, not list rows. Unlike Add, this takes nothing but
// tree nodes.
bool CTreeNodeUI::AddAt(CControlUI* pControl, int iIndex) {
  CTreeNodeUI* pNode = NodeOf(pControl);
  if (pNode == nullptr) return false;
  CTreeNodeUI* pIndexNode = static_cast<CTreeNodeUI*>(m_aTreeNodes.GetAt(iIndex));
  if (pIndexNode == nullptr) {
    // Appended: recorded last, so shown last too, right after the last row
    // of this node's subtree, as AddChildNode places it.
    CTreeNodeUI* pLast = GetLastNode();
    // pLast had to be fetched before this line: afterwards the search would end in pNode's own
    // subtree, which has no rows yet.
    if (!m_aTreeNodes.Add(pNode)) return false;
    AdoptChildNode(pNode);
    // Outside a view the child array is all there is to update; the rows come when the root is
    // added to a view.
    if (m_pTreeView == nullptr) return true;
    return m_pTreeView->AddAt(pNode, pLast->GetTreeIndex() + 1) >= 0;
  }
  if (!m_aTreeNodes.InsertAt(iIndex, pNode)) return false;
  AdoptChildNode(pNode);
  if (m_pTreeView == nullptr) return true;
  // The new subtree takes over the row of pIndexNode, which moves down with what follows it.
  return m_pTreeView->AddAt(pNode, pIndexNode);
}

// A control that is not a node arrives in RemoveAt as null and gives false.
bool CTreeNodeUI::Remove(CControlUI* pControl) { return RemoveAt(NodeOf(pControl)); }

bool CTreeNodeUI::RemoveAt(CTreeNodeUI* pControl) {
  int nIndex = m_aTreeNodes.Find(pControl);
  if (pControl == nullptr || nIndex < 0) return false;
  // The subtree goes bottom-up, so no row outlives its parent's.
  while (pControl->HasChildren()) pControl->RemoveAt(pControl->GetChildNode(0));
  m_aTreeNodes.RemoveAt(nIndex);
  // pControl has no children left here, so the view's Remove skips its child loop and takes out
  // this single row.
  if (m_pTreeView != nullptr) m_pTreeView->Remove(pControl);
  return true;
}

void CTreeNodeUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  // Null is read as an empty value. The names ending in "attr" pass the whole value on as an
  // attribute list for one inner control of the row.
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"text") == 0) m_pItemButton->SetText(pstrValue);
  else if (_wcsicmp(pstrName, L"horizattr") == 0) m_pHoriz->ApplyAttributeList(pstrValue);
  else if (_wcsicmp(pstrName, L"dotlineattr") == 0) m_pDottedLine->ApplyAttributeList(pstrValue);
  else if (_wcsicmp(pstrName, L"folderattr") == 0) m_pFolderButton->ApplyAttributeList(pstrValue);
  else if (_wcsicmp(pstrName, L"checkboxattr") == 0) m_pCheckBox->ApplyAttributeList(pstrValue);
  else if (_wcsicmp(pstrName, L"itemattr") == 0) m_pItemButton->ApplyAttributeList(pstrValue);
  else if (_wcsicmp(pstrName, L"itemtextcolor") == 0) SetItemTextColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"itemhottextcolor") == 0) SetItemHotTextColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"selitemtextcolor") == 0) SetSelItemTextColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"selitemhottextcolor") == 0) SetSelItemHotTextColor(ParseColor(pstrValue));
  else CListContainerElementUI::SetAttribute(pstrName, pstrValue);
}

void CTreeNodeUI::SetItemText(const wchar_t* pstrValue) { m_pItemButton->SetText(pstrValue); }
UiString CTreeNodeUI::GetItemText() const { return m_pItemButton->GetText(); }
void CTreeNodeUI::CheckBoxSelected(bool bSelected) { m_pCheckBox->Select(bSelected); }
bool CTreeNodeUI::IsCheckBoxSelected() const { return m_pCheckBox->IsSelected(); }

// Counts the parents above the node: 0 for a root, 1 for its child, 2 for a grandchild.
int CTreeNodeUI::GetTreeLevel() const {
  int nLevel = 0;
  for (CTreeNodeUI* p = m_pParentTreeNode; p != nullptr; p = p->GetParentNode()) ++nLevel;
  return nLevel;
}

// Gives a child what it takes from its parent, but neither records it in the child array nor gives
// it a row; the callers do both.
void CTreeNodeUI::AdoptChildNode(CTreeNodeUI* pChild) {
  pChild->GetDottedLine()->SetVisible(true);
  pChild->GetDottedLine()->SetFixedWidth(UnscaledFixedWidth(m_pDottedLine) + kLevelIndent);
  // The parent link must be in place before the view inserts the row, since SetIndentation works
  // out the level from it.
  pChild->SetParentNode(this);
  pChild->GetItemButton()->SetGroup(m_pItemButton->GetGroup());
  pChild->SetTreeView(m_pTreeView);
}

bool CTreeNodeUI::AddChildNode(CTreeNodeUI* pControl) {
  if (pControl == nullptr || NodeOf(pControl) == nullptr) return false;
  AdoptChildNode(pControl);
  if (m_pTreeView != nullptr) {
    // With this node at row 3 and two leaves at rows 4 and 5, the last node is at 5 and the new
    // one goes in at 6.
    CTreeNodeUI* pLast = GetLastNode();
    // The new subtree goes right after this node's last descendant.
    if (m_pTreeView->AddAt(pControl, pLast->GetTreeIndex() + 1) < 0) return false;
  }
  // Recorded only now, so that GetLastNode above still found the old last descendant and a failed
  // insertion leaves the child array unchanged.
  m_aTreeNodes.Add(pControl);
  return true;
}

CTreeNodeUI* CTreeNodeUI::GetChildNode(int nIndex) const {
  return static_cast<CTreeNodeUI*>(m_aTreeNodes.GetAt(nIndex));
}

UiPtrArray CTreeNodeUI::GetChildNodes() const {
  UiPtrArray copy;
  for (int i = 0; i < m_aTreeNodes.GetSize(); ++i) copy.Add(m_aTreeNodes.GetAt(i));
  return copy;
}

// Searches the rows one by one and gives -1 for a node without a row. Rows inserted or removed
// above shift the result, so fetch it anew instead of keeping it.
int CTreeNodeUI::GetTreeIndex() {
  if (m_pTreeView == nullptr) return -1;
  for (int i = 0; i < m_pTreeView->GetCount(); ++i) {
    if (m_pTreeView->GetItemAt(i) == this) return i;
  }
  return -1;
}

// Finds the node whose row ends this subtree. Each pass overwrites pRet, so the last child
// decides, and its own last descendant is taken if it has children. A leaf is its own last node.
CTreeNodeUI* CTreeNodeUI::GetLastNode() {
  if (!HasChildren()) return this;
  CTreeNodeUI* pRet = nullptr;
  for (int i = 0; i < GetChildCount(); ++i) {
    CTreeNodeUI* pNode = GetChildNode(i);
    if (pNode == nullptr) continue;
    pRet = pNode->HasChildren() ? pNode->GetLastNode() : pNode;
  }
  return pRet != nullptr ? pRet : this;
}

void CTreeNodeUI::SetVisibleFolderBtn(bool bIsVisible) { m_pFolderButton->SetVisible(bIsVisible); }
bool CTreeNodeUI::GetVisibleFolderBtn() const { return m_pFolderButton->IsVisible(); }
void CTreeNodeUI::SetVisibleCheckBtn(bool bIsVisible) { m_pCheckBox->SetVisible(bIsVisible); }
bool CTreeNodeUI::GetVisibleCheckBtn() const { return m_pCheckBox->IsVisible(); }

void CTreeNodeUI::SetItemTextColor(DWORD dwItemTextColor) {
  m_dwItemTextColor = dwItemTextColor;
  m_pItemButton->SetTextColor(m_dwItemTextColor);
}

// The new colour is only stored here; it reaches the button at the next mouse enter, whereas
// SetItemTextColor recolours the button at once.
void CTreeNodeUI::SetItemHotTextColor(DWORD dwItemHotTextColor) {
  m_dwItemHotTextColor = dwItemHotTextColor;
  Invalidate();
}

void CTreeNodeUI::SetSelItemTextColor(DWORD dwSelItemTextColor) {
  m_dwSelItemTextColor = dwSelItemTextColor;
  Invalidate();
}

void CTreeNodeUI::SetSelItemHotTextColor(DWORD dwSelHotItemTextColor) {
  m_dwSelItemHotTextColor = dwSelHotItemTextColor;
  Invalidate();
}

// ---------------------------------------------------------------------------
// CTreeViewUI

CTreeViewUI::CTreeViewUI() : m_uItemMinWidth(0), m_bVisibleFolderBtn(true), m_bVisibleCheckBtn(false) {
  if (GetHeader() != nullptr) GetHeader()->SetVisible(false);
}

CTreeViewUI::~CTreeViewUI() = default;

const wchar_t* CTreeViewUI::GetClass() const { return L"TreeViewUI"; }

void* CTreeViewUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"TreeView") == 0) return static_cast<CTreeViewUI*>(this);
  return CListUI::GetInterface(pstrName);
}

UINT CTreeViewUI::GetListType() { return 2; }

// Does nothing, as the view gets its notices through the delegates that PrepareNode attaches.
void CTreeViewUI::Notify(NotifyMsgUI&) {}

// Runs before the list takes the row. It attaches the handlers and applies the view's stored
// settings, so rows added later match those already there. A minimum width of 0 leaves the node's
// own alone.
void CTreeViewUI::PrepareNode(CTreeNodeUI* pControl) {
  pControl->OnNotify += MakeDelegate(this, &CTreeViewUI::OnDBClickItem);
  pControl->GetFolderButton()->OnNotify += MakeDelegate(this, &CTreeViewUI::OnFolderChanged);
  pControl->GetCheckBox()->OnNotify += MakeDelegate(this, &CTreeViewUI::OnCheckBoxChanged);
  pControl->SetVisibleFolderBtn(m_bVisibleFolderBtn);
  pControl->SetVisibleCheckBtn(m_bVisibleCheckBtn);
  if (m_uItemMinWidth > 0) pControl->SetMinWidth(static_cast<int>(m_uItemMinWidth));
}

// Shifts the folder button right by its own width for each level: at level 2 a button 18 wide gets
// a left padding of 36. A hidden button gets none, so this must follow PrepareNode, which sets its
// visibility.
void CTreeViewUI::SetIndentation(CTreeNodeUI* pControl) {
  CCheckBoxUI* pFolder = pControl->GetFolderButton();
  int nStep = 0;
  if (pFolder->IsVisible()) {
    nStep = UnscaledFixedWidth(pFolder);
    // A visible button with no fixed width still indents, by the default step.
    if (nStep < 1) nStep = kLevelIndent;
  }
  pFolder->SetPadding(RECT{pControl->GetTreeLevel() * nStep, 0, 0, 0});
}

bool CTreeViewUI::Add(CTreeNodeUI* pControl) {
  if (NodeOf(pControl) == nullptr) return false;
  PrepareNode(pControl);
  if (!CListUI::Add(pControl)) return false;
  SetIndentation(pControl);
  // Depth first, so a subtree lands in display order.
  for (int i = 0; i < pControl->GetChildCount(); ++i) {
    CTreeNodeUI* pNode = pControl->GetChildNode(i);
    if (pNode != nullptr) Add(pNode);
  }
  pControl->SetTreeView(this);
  return true;
}

// Returns the row after the last one inserted, or -1 on failure. Each child's result is the place
// for the next: a node with two leaves inserted at 5 fills rows 5, 6 and 7 and returns 8.
long CTreeViewUI::AddAt(CTreeNodeUI* pControl, int iIndex) {
  if (NodeOf(pControl) == nullptr) return -1;
  PrepareNode(pControl);
  if (!CListUI::AddAt(pControl, iIndex)) return -1;
  SetIndentation(pControl);
  // A subtree built before its root joined the tree has no tree view in its
  // deeper nodes yet; without one, their own children would never get rows.
  pControl->SetTreeView(this);
  if (!pControl->HasChildren()) return iIndex + 1;
  long nNext = iIndex + 1;
  for (int i = 0; i < pControl->GetChildCount(); ++i) {
    CTreeNodeUI* pNode = pControl->GetChildNode(i);
    if (pNode != nullptr) nNext = AddAt(pNode, static_cast<int>(nNext));
  }
  return nNext;
}

// Inserts in front of the row of pIndexNode and fails if that node has no row, as in an empty
// list.
bool CTreeViewUI::AddAt(CTreeNodeUI* pControl, CTreeNodeUI* pIndexNode) {
  if (pControl == nullptr && pIndexNode == nullptr) return false;
  if (GetCount() == 0) return false;
  int nIndex = -1;
  for (int i = 0; i < GetCount(); ++i) {
    if (GetItemAt(i) == pIndexNode) {
      nIndex = i;
      break;
    }
  }
  if (nIndex < 0) return false;
  if (AddAt(pControl, nIndex) < 0) return false;
  SetIndentation(pControl);
  return true;
}

bool CTreeViewUI::Remove(CTreeNodeUI* pControl) {
  if (pControl == nullptr) return false;
  // Walks backwards because each removal shortens the child array. The call goes through the
  // parent node, which drops its link to the child and then comes back to this method for the
  // child's row.
  for (int i = pControl->GetChildCount() - 1; i >= 0; --i) {
    CTreeNodeUI* pNode = pControl->GetChildNode(i);
    if (pNode != nullptr) pControl->Remove(pNode);
  }
  // Straight to the list's row removal: the list's Remove would come back
  // through this view's RemoveAt.
  int iIndex = CListUI::GetItemIndex(pControl);
  // A node without a row is no error; the result is still true.
  if (iIndex >= 0) CListUI::RemoveAt(iIndex);
  return true;
}

bool CTreeViewUI::RemoveAt(int iIndex) {
  CTreeNodeUI* pItem = NodeOf(GetItemAt(iIndex));
  // A row that is not a tree node has no subtree and goes straight to the list.
  if (pItem == nullptr) return CListUI::RemoveAt(iIndex);
  return Remove(pItem);
}

void CTreeViewUI::RemoveAll() { CListUI::RemoveAll(); }

bool CTreeViewUI::OnCheckBoxChanged(void* param) {
  auto* pMsg = static_cast<NotifyMsgUI*>(param);
  if (pMsg->sType == L"selectchanged") {
    auto* pCheckBox = static_cast<CCheckBoxUI*>(pMsg->pSender);
    // Climbs from the button to the row layout and from there to the node; a missing step leaves
    // pItem null and the notice is ignored.
    CControlUI* pRow = pCheckBox->GetParent();
    CTreeNodeUI* pItem = pRow != nullptr ? NodeOf(pRow->GetParent()) : nullptr;
    // The state is passed down to the descendants; this call leaves the boxes of the parents
    // alone.
    if (pItem != nullptr) SetItemCheckBox(pCheckBox->GetCheck(), pItem);
  }
  return true;
}

bool CTreeViewUI::OnFolderChanged(void* param) {
  auto* pMsg = static_cast<NotifyMsgUI*>(param);
  if (pMsg->sType == L"selectchanged") {
    auto* pFolder = static_cast<CCheckBoxUI*>(pMsg->pSender);
    CControlUI* pRow = pFolder->GetParent();
    CTreeNodeUI* pItem = pRow != nullptr ? NodeOf(pRow->GetParent()) : nullptr;
    if (pItem != nullptr) {
      // A checked folder button stands for a closed folder, hence the negation here and in the
      // next line.
      pItem->SetVisibleTag(!pFolder->GetCheck());
      SetItemExpand(!pFolder->GetCheck(), pItem);
    }
  }
  return true;
}

bool CTreeViewUI::OnDBClickItem(void* param) {
  auto* pMsg = static_cast<NotifyMsgUI*>(param);
  if (pMsg->sType.CompareNoCase(L"treeitemdbclick") != 0) return false;
  CTreeNodeUI* pItem = NodeOf(pMsg->pSender);
  if (pItem == nullptr) return false;
  CCheckBoxUI* pFolder = pItem->GetFolderButton();
  // The state is read again after the toggle: an open folder, unchecked before, is now checked, so
  // false is passed on and its children are hidden.
  pFolder->Select(!pFolder->IsSelected());
  pItem->SetVisibleTag(!pFolder->GetCheck());
  SetItemExpand(!pFolder->GetCheck(), pItem);
  return true;
}

bool CTreeViewUI::SetItemCheckBox(bool bSelected, CTreeNodeUI* pTreeNode) {
  // Given a node, this sets its descendants and leaves the node's own box alone. Null stands for
  // the whole list, where the box of each node row is set.
  if (pTreeNode != nullptr) {
    for (int i = 0; i < pTreeNode->GetChildCount(); ++i) {
      CTreeNodeUI* pItem = pTreeNode->GetChildNode(i);
      if (pItem == nullptr) continue;
      pItem->GetCheckBox()->Select(bSelected);
      if (pItem->HasChildren()) SetItemCheckBox(bSelected, pItem);
    }
    return true;
  }
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* pItem = NodeOf(GetItemAt(i));
    if (pItem == nullptr) continue;
    pItem->GetCheckBox()->Select(bSelected);
    if (pItem->HasChildren()) SetItemCheckBox(bSelected, pItem);
  }
  return true;
}

void CTreeViewUI::SetItemExpand(bool bExpanded, CTreeNodeUI* pTreeNode) {
  if (pTreeNode != nullptr) {
    if (!pTreeNode->HasChildren()) return;
    for (int i = 0; i < pTreeNode->GetChildCount(); ++i) {
      CTreeNodeUI* pItem = pTreeNode->GetChildNode(i);
      if (pItem == nullptr) continue;
      pItem->SetVisible(bExpanded);
      // The walk stops at a child whose folder is closed. Its descendants stay hidden when the
      // parent opens, so the tree comes back in the shape it had.
      if (pItem->HasChildren() && !pItem->GetFolderButton()->IsSelected()) SetItemExpand(bExpanded, pItem);
    }
    return;
  }
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* pItem = NodeOf(GetItemAt(i));
    if (pItem == nullptr) continue;
    pItem->GetFolderButton()->Select(!bExpanded);
    if (pItem->HasChildren() && !pItem->GetFolderButton()->IsSelected()) SetItemExpand(bExpanded, pItem);
  }
}

void CTreeViewUI::SetVisibleFolderBtn(bool bIsVisible) {
  // Stored for the nodes PrepareNode will handle later, then applied to the present rows.
  m_bVisibleFolderBtn = bIsVisible;
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* pItem = NodeOf(GetItemAt(i));
    if (pItem != nullptr) pItem->GetFolderButton()->SetVisible(m_bVisibleFolderBtn);
  }
}

bool CTreeViewUI::GetVisibleFolderBtn() const { return m_bVisibleFolderBtn; }

void CTreeViewUI::SetVisibleCheckBtn(bool bIsVisible) {
  m_bVisibleCheckBtn = bIsVisible;
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* pItem = NodeOf(GetItemAt(i));
    if (pItem != nullptr) pItem->GetCheckBox()->SetVisible(m_bVisibleCheckBtn);
  }
}

bool CTreeViewUI::GetVisibleCheckBtn() const { return m_bVisibleCheckBtn; }

void CTreeViewUI::SetItemMinWidth(UINT uItemMinWidth) {
  m_uItemMinWidth = uItemMinWidth;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* pItem = GetItemAt(i);
    if (pItem != nullptr) pItem->SetMinWidth(static_cast<int>(GetItemMinWidth()));
  }
  Invalidate();
}

UINT CTreeViewUI::GetItemMinWidth() const { return m_uItemMinWidth; }

// The view keeps no copy of the text colours: this setter and the three after it reach the nodes
// that are rows at the time of the call, including those in closed folders.
void CTreeViewUI::SetItemTextColor(DWORD dwItemTextColor) {
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* pItem = NodeOf(GetItemAt(i));
    if (pItem != nullptr) pItem->SetItemTextColor(dwItemTextColor);
  }
}

void CTreeViewUI::SetItemHotTextColor(DWORD dwItemHotTextColor) {
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* pItem = NodeOf(GetItemAt(i));
    if (pItem != nullptr) pItem->SetItemHotTextColor(dwItemHotTextColor);
  }
}

void CTreeViewUI::SetSelItemTextColor(DWORD dwSelItemTextColor) {
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* pItem = NodeOf(GetItemAt(i));
    if (pItem != nullptr) pItem->SetSelItemTextColor(dwSelItemTextColor);
  }
}

void CTreeViewUI::SetSelItemHotTextColor(DWORD dwSelHotItemTextColor) {
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* pItem = NodeOf(GetItemAt(i));
    if (pItem != nullptr) pItem->SetSelItemHotTextColor(dwSelHotItemTextColor);
  }
}

void CTreeViewUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (pstrValue == nullptr) pstrValue = L"";
  // The word TRUE, in upper or lower case, turns a flag on; other values, "1" and an empty one
  // among them, turn it off.
  if (_wcsicmp(pstrName, L"visiblefolderbtn") == 0) SetVisibleFolderBtn(_wcsicmp(pstrValue, L"TRUE") == 0);
  else if (_wcsicmp(pstrName, L"visiblecheckbtn") == 0) SetVisibleCheckBtn(_wcsicmp(pstrValue, L"TRUE") == 0);
  else if (_wcsicmp(pstrName, L"itemminwidth") == 0) SetItemMinWidth(static_cast<UINT>(_wtoi(pstrValue)));
  else if (_wcsicmp(pstrName, L"itemtextcolor") == 0) SetItemTextColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"itemhottextcolor") == 0) SetItemHotTextColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"selitemtextcolor") == 0) SetSelItemTextColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"selitemhottextcolor") == 0) SetSelItemHotTextColor(ParseColor(pstrValue));
  else CListUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace Tesva
