/*
 * Child changes and selection both end in one index, and the pointer overload of SelectItem
 * forwards to the index one, so overriding the latter covers both.
 */
#pragma once
// Shows one child (a page) at a time.
#include "tesva/core/container.h"

namespace Tesva {

class CTabLayoutUI : public CContainerUI {
 public:
  CTabLayoutUI();
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override { return 0; }
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  void RemoveAll() override;
  int GetCurSel() const { return m_iCurSel; }
  virtual bool SelectItem(CControlUI* pControl);
  virtual bool SelectItem(int iIndex);
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;

 protected:
  // Position in the child list, not among visible children; -1 while no page is selected.
  int m_iCurSel;
};

}  // namespace Tesva
