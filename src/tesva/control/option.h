/*
 * Declares the option button and the check box, which share one selection path: clicks, the skin
 * attribute and SetCheck all end in the virtual Select. Derived classes change the group rule or
 * the notices by overriding it, and store the result through StoreSelected. The selected look is a
 * second set of images, colours and font, consulted by the paint overrides only while the control
 * is selected.
 */
#pragma once
// A button with a selected state: alone it toggles, inside a named group of
// the window it behaves as a radio button. The check box adds toggling on
// the press itself.
#include "tesva/control/button.h"

namespace Tesva {

// The selection is kept twice, in m_bSelected and in a bit of the inherited button state, so
// derived code should not write either one directly.
class COptionUI : public CButtonUI {
 public:
  COptionUI();
  ~COptionUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  bool Activate() override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintForeImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

  virtual const wchar_t* GetSelectedStateImage();
  virtual void SetSelectedStateImage(const wchar_t* pStrImage);
  virtual void Select(bool bSelected, bool bSendNotify = true);

  bool IsSelected() const { return m_bSelected; }
  const wchar_t* GetGroup() const { return m_sGroupName; }
  void SetGroup(const wchar_t* pStrGroupName);
  const wchar_t* GetGroupType() const { return m_sGroupType; }
  void SetGroupType(const wchar_t* pStrGroupType);
  int GetSelectedFont() const { return m_iSelectedFont; }
  void SetSelectedFont(int index);
  DWORD GetSelectedBkColor() const { return m_dwSelectedBkColor; }
  // The two colour setters only store the value, while the image and font setters also repaint. A
  // new colour shows at the next paint.
  void SetSelectedBkColor(DWORD dwColor) { m_dwSelectedBkColor = dwColor; }
  DWORD GetSelectedTextColor() const { return m_dwSelectedTextColor; }
  void SetSelectedTextColor(DWORD dwColor) { m_dwSelectedTextColor = dwColor; }
  const wchar_t* GetSelectedImage() const { return m_sSelectedImage; }
  void SetSelectedImage(const wchar_t* pStrImage);
  const wchar_t* GetSelectedHotImage() const { return m_sSelectedHotImage; }
  void SetSelectedHotImage(const wchar_t* pStrImage);
  const wchar_t* GetSelectedPushedImage() const { return m_sSelectedPushedImage; }
  void SetSelectedPushedImage(const wchar_t* pStrImage);
  const wchar_t* GetSelectedForeImage() const { return m_sSelectedForeImage; }
  void SetSelectedForeImage(const wchar_t* pStrImage);
  int GetSelectedStateCount() const { return m_nSelectedStateCount; }
  void SetSelectedStateCount(int nCount);

 protected:
  // Stores the flag and mirrors it in the selected state bit.
  void StoreSelected(bool bSelected);
  void CutSelectedStateStrip();

  bool m_bSelected;
  // Also the key of the manager's group array. Change it only through SetGroup, which moves the
  // registration along with it.
  UiString m_sGroupName;
  UiString m_sGroupType;
  // -1 means the normal font of the control.
  int m_iSelectedFont;
  DWORD m_dwSelectedBkColor;
  DWORD m_dwSelectedTextColor;
  UiString m_sSelectedImage;
  UiString m_sSelectedHotImage;
  UiString m_sSelectedPushedImage;
  UiString m_sSelectedForeImage;
  // Zero or less turns the cutting of the strip image off.
  int m_nSelectedStateCount;
  UiString m_sSelectedStateImage;
};

class CCheckBoxUI : public COptionUI {
 public:
  CCheckBoxUI();
  ~CCheckBoxUI() override;

  const wchar_t* GetClass() const override;
  void* GetInterface(const wchar_t* pstrName) override;
  void DoEvent(UiEvent& event) override;
  void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
  void Select(bool bSelected, bool bSendNotify = true) override;

  bool GetCheck() const { return m_bSelected; }
  // Notifies when the state changes; call Select with false as its second argument to set the box
  // silently.
  void SetCheck(bool bCheck) { Select(bCheck, true); }
  bool IsAutoCheck() const { return m_bAutoCheck; }
  void SetAutoCheck(bool bEnable) { m_bAutoCheck = bEnable; }

 protected:
  // When off, the box toggles through Activate like any option.
  bool m_bAutoCheck;
};

}  // namespace Tesva
