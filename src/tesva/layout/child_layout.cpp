/*
 * Loads a child tree from the skin file named by the "xmlfile" attribute. The attribute just
 * stores the name; Init builds the tree and adds its root, so the name must be set first. An empty
 * name does nothing, and a failed build removes the children.
 */
#include "tesva/layout/child_layout.h"

#include "tesva/core/dialog_builder.h"

namespace Tesva {

const wchar_t* CChildLayoutUI::GetClass() const { return L"ChildLayoutUI"; }
void* CChildLayoutUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"ChildLayout") == 0) return static_cast<CChildLayoutUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

void CChildLayoutUI::Init() {
  if (m_pstrXMLFile.IsEmpty()) return;
  UiDialogBuilder builder;
  CControlUI* pChildWindow = builder.Create(m_pstrXMLFile, nullptr, nullptr, m_pManager, nullptr);
  if (pChildWindow) Add(pChildWindow);
  else RemoveAll();
}

void CChildLayoutUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"xmlfile") == 0) SetChildLayoutXML(pstrValue);
  else CContainerUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace Tesva
