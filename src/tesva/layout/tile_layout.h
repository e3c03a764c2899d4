/*
 * The grid is set either by a column count or by an item size, whose width then decides the count.
 */
#pragma once
// Places children in rows of equal-width cells.
#include "tesva/core/container.h"

namespace Tesva {

class CTileLayoutUI : public CContainerUI {
 public:
  CTileLayoutUI();
  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  UINT GetControlFlags() const override { return 0; }
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  SIZE GetItemSize() const;
  void SetItemSize(SIZE szItem);
  int GetColumns() const { return m_nColumns; }
  void SetColumns(int nCols);
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;

 protected:
  UiSize m_szItem;
  // Overwritten by SetPos while the item width is above 0, so GetColumns then reports the last
  // layout's count.
  int m_nColumns;
};

}  // namespace Tesva
