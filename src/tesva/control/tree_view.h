/*
 * Declares a tree built from list parts: a node is itself a list row, and the tree view is the
 * list that holds the rows. The hierarchy is kept beside the list in pointers: a node knows its
 * parent, its direct children and its tree view, while the list keeps the flat row order. Adding
 * or removing a node therefore concerns two structures that have to agree. The tree view also
 * receives notifications and holds the button and width settings that PrepareNode applies to a
 * node before it becomes a row.
 */
#pragma once
// A hierarchy shown as the rows of one list: every node, at any depth, is a
// row placed right after its parent's last descendant. Depth shows as
// indentation; expanding and collapsing shows and hides descendants' rows,
// and a node's check box spreads its state to its descendants.
#include "tesva/control/label.h"
#include "tesva/control/list.h"
#include "tesva/control/list_element.h"
#include "tesva/control/option.h"
#include "tesva/layout/horizontal_layout.h"

namespace Tesva {

class CTreeViewUI;

class CTreeNodeUI : public CListContainerElementUI {
 public:
  explicit CTreeNodeUI(CTreeNodeUI* pParentNode = nullptr);
  ~CTreeNodeUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool Select(bool bSelect = true) override;
  bool SetSelectedFlag(bool bSelect = true) override;

  // Stores the tag and nothing more; this call does not itself show or hide the row.
  void SetVisibleTag(bool bIsVisible) { m_bIsVisible = bIsVisible; }
  bool GetVisibleTag() const { return m_bIsVisible; }
  void SetItemText(const wchar_t* pstrValue);
  UiString GetItemText() const;
  void CheckBoxSelected(bool bSelected);
  bool IsCheckBoxSelected() const;
  // Looks at direct children, so a leaf answers false.
  bool HasChildren() const { return m_aTreeNodes.GetSize() > 0; }
  int GetTreeLevel() const;
  bool AddChildNode(CTreeNodeUI* pControl);
  // Takes the node itself, unlike CTreeViewUI::RemoveAt, which takes a row index.
  bool RemoveAt(CTreeNodeUI* pControl);
  // Changes this node's back pointer alone. The parent's m_aTreeNodes is not touched, so code that
  // moves a node must keep both ends in step.
  void SetParentNode(CTreeNodeUI* pParentTreeNode) { m_pParentTreeNode = pParentTreeNode; }
  CTreeNodeUI* GetParentNode() const { return m_pParentTreeNode; }
  int GetChildCount() const { return m_aTreeNodes.GetSize(); }
  CTreeNodeUI* GetChildNode(int nIndex) const;
  UiPtrArray GetChildNodes() const;
  // Sets the pointer of this node alone; descendants that are already attached keep theirs.
  void SetTreeView(CTreeViewUI* pCTreeViewUI) { m_pTreeView = pCTreeViewUI; }
  CTreeViewUI* GetTreeView() const { return m_pTreeView; }
  int GetTreeIndex();
  CTreeNodeUI* GetLastNode();
  void SetVisibleFolderBtn(bool bIsVisible);
  bool GetVisibleFolderBtn() const;
  void SetVisibleCheckBtn(bool bIsVisible);
  bool GetVisibleCheckBtn() const;

  void SetItemTextColor(DWORD dwItemTextColor);
  DWORD GetItemTextColor() const { return m_dwItemTextColor; }
  void SetItemHotTextColor(DWORD dwItemHotTextColor);
  DWORD GetItemHotTextColor() const { return m_dwItemHotTextColor; }
  void SetSelItemTextColor(DWORD dwSelItemTextColor);
  DWORD GetSelItemTextColor() const { return m_dwSelItemTextColor; }
  void SetSelItemHotTextColor(DWORD dwSelHotItemTextColor);
  DWORD GetSelItemHotTextColor() const { return m_dwSelItemHotTextColor; }

  CHorizontalLayoutUI* GetRowLayout() const { return m_pHoriz; }
  CCheckBoxUI* GetFolderButton() const { return m_pFolderButton; }
  CLabelUI* GetDottedLine() const { return m_pDottedLine; }
  CCheckBoxUI* GetCheckBox() const { return m_pCheckBox; }
  COptionUI* GetItemButton() const { return m_pItemButton; }

 protected:
  // Gives a new child its indentation, its parent, the option group of the
  // item buttons and the tree view.
  void AdoptChildNode(CTreeNodeUI* pChild);

  bool m_bIsVisible;
  DWORD m_dwItemTextColor;
  DWORD m_dwItemHotTextColor;
  DWORD m_dwSelItemTextColor;
  DWORD m_dwSelItemHotTextColor;
  CTreeViewUI* m_pTreeView;
  CHorizontalLayoutUI* m_pHoriz;
  CCheckBoxUI* m_pFolderButton;
  CLabelUI* m_pDottedLine;
  CCheckBoxUI* m_pCheckBox;
  COptionUI* m_pItemButton;
  CTreeNodeUI* m_pParentTreeNode;
  // Direct children, held as untyped pointers that must be cast back to CTreeNodeUI. Deeper
  // descendants are reached through the children's own arrays.
  UiPtrArray m_aTreeNodes;
};

class CTreeViewUI : public CListUI, public INotifyUI {
 public:
  CTreeViewUI();
  ~CTreeViewUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;
  UINT GetListType() override;
  void Notify(NotifyMsgUI& msg) override;

  // Declaring these names here would hide the list's overloads, which the using-declarations below
  // bring back. The static type of the argument then picks the version: a CTreeNodeUI pointer
  // comes here, while the same object passed as a CControlUI pointer goes to the list's own
  // function.
  virtual bool Add(CTreeNodeUI* pControl);
  // The two node versions of AddAt differ in how the place is named, by row index or by another
  // node, and in their result: a long here, a bool for the other.
  virtual long AddAt(CTreeNodeUI* pControl, int iIndex);
  virtual bool AddAt(CTreeNodeUI* pControl, CTreeNodeUI* pIndexNode);
  virtual bool Remove(CTreeNodeUI* pControl);
  virtual bool OnCheckBoxChanged(void* param);
  virtual bool OnFolderChanged(void* param);
  virtual bool OnDBClickItem(void* param);
  virtual bool SetItemCheckBox(bool bSelected, CTreeNodeUI* pTreeNode = nullptr);
  virtual void SetItemExpand(bool bExpanded, CTreeNodeUI* pTreeNode = nullptr);
  virtual void SetVisibleFolderBtn(bool bIsVisible);
  virtual bool GetVisibleFolderBtn() const;
  virtual void SetVisibleCheckBtn(bool bIsVisible);
  virtual bool GetVisibleCheckBtn() const;
  virtual void SetItemMinWidth(UINT uItemMinWidth);
  virtual UINT GetItemMinWidth() const;
  virtual void SetItemTextColor(DWORD dwItemTextColor);
  virtual void SetItemHotTextColor(DWORD dwItemHotTextColor);
  virtual void SetSelItemTextColor(DWORD dwSelItemTextColor);
  virtual void SetSelItemHotTextColor(DWORD dwSelHotItemTextColor);

  // The container's own Add, AddAt and Remove stay reachable for rows.
  using CListUI::Add;
  using CListUI::AddAt;
  using CListUI::Remove;

 protected:
  // Hooks the node's handlers and applies the tree-wide button and width
  // settings before the node becomes a row.
  void PrepareNode(CTreeNodeUI* pControl);
  void SetIndentation(CTreeNodeUI* pControl);

  UINT m_uItemMinWidth;
  bool m_bVisibleFolderBtn;
  bool m_bVisibleCheckBtn;
};

}  // namespace Tesva
