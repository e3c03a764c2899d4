/*
 * Implements a button with a selected flag and a check box built on it. Changes of selection go
 * through the virtual Select, which stores the flag with its state bit, clears other members of
 * the same named group, sends "selectchanged" and repaints. The paint overrides branch on that
 * flag: an unselected control paints as a plain button, a selected one uses its own colours,
 * images and font. The paint manager keeps the groups as arrays of controls by name, so joining,
 * renaming and destruction must keep those arrays in step with the stored group name.
 */
#include "tesva/control/option.h"

#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"

namespace Tesva {

COptionUI::COptionUI()
    : m_bSelected(false), m_iSelectedFont(-1), m_dwSelectedBkColor(0), m_dwSelectedTextColor(0), m_nSelectedStateCount(0) {}

// The manager's group array holds plain pointers to its members. A grouped control must leave it
// here, or a later Select on a sibling would call into a destroyed object.
COptionUI::~COptionUI() {
  if (!m_sGroupName.IsEmpty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

const wchar_t* COptionUI::GetClass() const { return L"OptionUI"; }

void* COptionUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"Option") == 0) return static_cast<COptionUI*>(this);
  return CButtonUI::GetInterface(pstrName);
}

// Does the joining that SetGroup had to put off: a group name set while there was no manager was
// only stored. With bInit false nothing is registered.
void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  CControlUI::SetManager(pManager, pParent, bInit);
  if (bInit && !m_sGroupName.IsEmpty() && m_pManager) m_pManager->AddOptionGroup(m_sGroupName, this);
}

// The name is the key the control is registered under, so the old group is left before the name is
// overwritten. An unchanged name returns early and so is not registered twice. Null and an empty
// string both end with the control in no group.
void COptionUI::SetGroup(const wchar_t* pStrGroupName) {
  if (pStrGroupName != nullptr) {
    if (m_sGroupName == pStrGroupName) return;
    if (!m_sGroupName.IsEmpty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName, this);
    m_sGroupName = pStrGroupName;
  } else {
    if (m_sGroupName.IsEmpty()) return;
    if (m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName, this);
    m_sGroupName.Empty();
  }
  if (m_pManager == nullptr) return;
  if (!m_sGroupName.IsEmpty()) m_pManager->AddOptionGroup(m_sGroupName, this);
}

void COptionUI::SetGroupType(const wchar_t* pStrGroupType) {
  if (pStrGroupType == nullptr) m_sGroupType.Empty();
  else m_sGroupType = pStrGroupType;
}

// Shared by both versions of Select so that the flag and the bit cannot drift apart. It neither
// notifies nor repaints; the caller does.
void COptionUI::StoreSelected(bool bSelected) {
  m_bSelected = bSelected;
  if (m_bSelected) m_uButtonState |= UISTATE_SELECTED;
  else m_uButtonState &= ~UISTATE_SELECTED;
}

// The flag is stored before the siblings are visited, and their Select(false) never enters the
// group loop, so the calls do not recurse further. With A selected and B clicked, B is stored
// first, A is cleared and sends its notice, then B sends its own: listeners hear of the
// deselection before the selection.
void COptionUI::Select(bool bSelected, bool bSendNotify) {
  if (m_bSelected == bSelected) return;
  StoreSelected(bSelected);
  if (m_pManager != nullptr) {
    if (!m_sGroupName.IsEmpty() && m_bSelected) {
      if (UiPtrArray* group = m_pManager->GetOptionGroup(m_sGroupName)) {
        for (int i = 0; i < group->GetSize(); ++i) {
          auto* member = static_cast<COptionUI*>(group->GetAt(i));
          if (member == this) continue;
          // Members with the same non-empty group type, compared without case, may stay selected
          // together. With types "a", "a" and "b", selecting the first clears only the "b" member.
          // With an empty type the others are all cleared.
          if (!m_sGroupType.IsEmpty() && m_sGroupType.CompareNoCase(member->GetGroupType()) == 0) continue;
          member->Select(false, bSendNotify);
        }
      }
    }
    if (bSendNotify) m_pManager->SendNotify(this, L"selectchanged", 0, 0);
  }
  Invalidate();
}

// In a group a click can only select, so clicking the selected member again changes nothing;
// outside a group each click toggles. When the base refuses the activation the selection is left
// alone.
bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  if (!m_sGroupName.IsEmpty()) Select(true, true);
  else Select(!m_bSelected, true);
  Invalidate();
  return true;
}

const wchar_t* COptionUI::GetSelectedStateImage() { return m_sSelectedStateImage; }
void COptionUI::SetSelectedStateImage(const wchar_t* pStrImage) {
  m_sSelectedStateImage = pStrImage;
  Invalidate();
}
void COptionUI::SetSelectedFont(int index) {
  m_iSelectedFont = index;
  Invalidate();
}
void COptionUI::SetSelectedImage(const wchar_t* pStrImage) {
  m_sSelectedImage = pStrImage;
  Invalidate();
}
void COptionUI::SetSelectedHotImage(const wchar_t* pStrImage) {
  m_sSelectedHotImage = pStrImage;
  Invalidate();
}
void COptionUI::SetSelectedPushedImage(const wchar_t* pStrImage) {
  m_sSelectedPushedImage = pStrImage;
  Invalidate();
}
void COptionUI::SetSelectedForeImage(const wchar_t* pStrImage) {
  m_sSelectedForeImage = pStrImage;
  Invalidate();
}
void COptionUI::SetSelectedStateCount(int nCount) {
  m_nSelectedStateCount = nCount;
  Invalidate();
}

// Attributes take effect in the order they arrive. "selected" clears the siblings only if "group"
// came first, because Select looks at the group name at that moment. A null value counts as empty,
// which for "group" means leaving the group.
void COptionUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (pstrValue == nullptr) pstrValue = L"";
  if (_wcsicmp(pstrName, L"group") == 0) SetGroup(pstrValue);
  else if (_wcsicmp(pstrName, L"grouptype") == 0) SetGroupType(pstrValue);
  else if (_wcsicmp(pstrName, L"selected") == 0) Select(ParseBool(pstrValue), true);
  else if (_wcsicmp(pstrName, L"selectedimage") == 0) SetSelectedImage(pstrValue);
  else if (_wcsicmp(pstrName, L"selectedhotimage") == 0) SetSelectedHotImage(pstrValue);
  else if (_wcsicmp(pstrName, L"selectedpushedimage") == 0) SetSelectedPushedImage(pstrValue);
  else if (_wcsicmp(pstrName, L"selectedforeimage") == 0) SetSelectedForeImage(pstrValue);
  else if (_wcsicmp(pstrName, L"selectedstateimage") == 0) SetSelectedStateImage(pstrValue);
  else if (_wcsicmp(pstrName, L"selectedstatecount") == 0) SetSelectedStateCount(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else if (_wcsicmp(pstrName, L"selectedbkcolor") == 0) SetSelectedBkColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"selectedtextcolor") == 0) SetSelectedTextColor(ParseColor(pstrValue));
  else if (_wcsicmp(pstrName, L"selectedfont") == 0) SetSelectedFont(static_cast<int>(wcstol(pstrValue, nullptr, 10)));
  else CButtonUI::SetAttribute(pstrName, pstrValue);
}

// A selected option whose selected colour is 0 draws no background colour at all; it does not fall
// back to the button's normal one.
void COptionUI::PaintBkColor(HDC hDC) {
  if (!IsSelected()) {
    CButtonUI::PaintBkColor(hDC);
    return;
  }
  if (m_dwSelectedBkColor != 0) UiRenderEngine::DrawColor(hDC, m_rcPaint, GetAdjustColor(m_dwSelectedBkColor));
}

// Cuts one image with the states side by side into the separate selected images. It works only
// while the selected image is empty: an image set by hand turns it off, and its own first result
// keeps later paints from cutting again. To apply a new strip or count, the selected image must be
// emptied first.
void COptionUI::CutSelectedStateStrip() {
  if (m_sSelectedStateImage.IsEmpty() || m_nSelectedStateCount <= 0 || !m_sSelectedImage.IsEmpty() || m_pManager == nullptr) {
    return;
  }
  ImageDrawInfo info;
  info.Parse(m_sSelectedStateImage, nullptr, m_pManager);
  const UiImageInfo* image = m_pManager->GetImageEx(info.sImageName, info.sResType, info.dwMask, info.bHSL, info.bGdiplus);
  if (image == nullptr || image->nX <= 0 || image->nY <= 0) return;
  // Integer division drops a remainder: a strip 100 wide with 3 states gives parts of 33, cut at
  // 0, 33 and 66, and the last column is unused.
  const int part = image->nX / m_nSelectedStateCount;
  const int h = image->nY;
  auto describe = [&](UiString& target, int from) {
    target.Format(L"res='%ls' restype='%ls' dest='%d,%d,%d,%d' source='%d,%d,%d,%d' corner='%d,%d,%d,%d'",
                  info.sImageName.GetData(), info.sResType.GetData(), info.rcDest.left, info.rcDest.top, info.rcDest.right,
                  info.rcDest.bottom, from, 0, from + part, h, info.rcCorner.left, info.rcCorner.top, info.rcCorner.right,
                  info.rcCorner.bottom);
  };
  describe(m_sSelectedImage, 0);
  // With two states the second part serves for both hot and pushed; a third part then replaces the
  // pushed one. With one state the hot and pushed images stay as they were.
  if (m_nSelectedStateCount >= 2) {
    describe(m_sSelectedHotImage, part);
    describe(m_sSelectedPushedImage, part);
  }
  if (m_nSelectedStateCount >= 3) describe(m_sSelectedPushedImage, 2 * part);
}

// Pushed goes before hot, and hot is tried when there is no pushed image. If the chosen image
// cannot be drawn, the plain selected image is used instead. The strip is cut here because looking
// up the image size needs the manager.
void COptionUI::PaintStatusImage(HDC hDC) {
  if (!IsSelected()) {
    CButtonUI::PaintStatusImage(hDC);
    return;
  }
  CutSelectedStateStrip();
  if ((m_uButtonState & UISTATE_PUSHED) && !m_sSelectedPushedImage.IsEmpty()) {
    if (DrawImage(hDC, m_sSelectedPushedImage)) return;
  } else if ((m_uButtonState & UISTATE_HOT) && !m_sSelectedHotImage.IsEmpty()) {
    if (DrawImage(hDC, m_sSelectedHotImage)) return;
  }
  if (!m_sSelectedImage.IsEmpty()) DrawImage(hDC, m_sSelectedImage);
}

void COptionUI::PaintForeImage(HDC hDC) {
  if (IsSelected() && !m_sSelectedForeImage.IsEmpty() && DrawImage(hDC, m_sSelectedForeImage)) return;
  CButtonUI::PaintForeImage(hDC);
}

void COptionUI::PaintText(HDC hDC) {
  if (!IsSelected()) {
    CButtonUI::PaintText(hDC);
    return;
  }
  // Zero means "not set" at each step: the selected colour, then the normal text colour, then the
  // manager's default. The disabled colour overrides the result further down.
  DWORD color = m_dwSelectedTextColor;
  if (color == 0) color = m_dwTextColor;
  if (color == 0 && m_pManager) color = m_pManager->GetDefaultFontColor();
  // The default is stored in the member, so a later change of the manager's default disabled
  // colour does not reach this control.
  if (m_dwDisabledTextColor == 0 && m_pManager) m_dwDisabledTextColor = m_pManager->GetDefaultDisabledColor();
  const int font = m_iSelectedFont != -1 ? m_iSelectedFont : m_iFont;
  UiString text = GetText();
  if (text.IsEmpty()) return;
  RECT padding = GetTextPadding();
  RECT rc = m_rcItem;
  DeflateRect(rc, padding);
  if (!IsEnabled()) color = m_dwDisabledTextColor;
  UiRenderEngine::DrawTextOrHtml(hDC, m_pManager, rc, text, color, font, m_uTextStyle, m_bShowHtml);
}

CCheckBoxUI::CCheckBoxUI() : m_bAutoCheck(false) {}
CCheckBoxUI::~CCheckBoxUI() = default;

const wchar_t* CCheckBoxUI::GetClass() const { return L"CheckBoxUI"; }

void* CCheckBoxUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"CheckBox") == 0) return static_cast<CCheckBoxUI*>(this);
  return COptionUI::GetInterface(pstrName);
}

void CCheckBoxUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
  if (_wcsicmp(pstrName, L"EnableAutoCheck") == 0) SetAutoCheck(ParseBool(pstrValue ? pstrValue : L""));
  COptionUI::SetAttribute(pstrName, pstrValue);
}

// With auto check on, the press itself toggles and the base never sees it. A press outside the box
// or on a disabled one is swallowed without effect. "checkclick" comes after any notice from
// Select and only for such presses, not for changes made by code.
void CCheckBoxUI::DoEvent(UiEvent& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent != nullptr) m_pParent->DoEvent(event);
    else COptionUI::DoEvent(event);
    return;
  }
  // The second press of a fast pair arrives as a double click; counting it too makes every press
  // toggle.
  if (m_bAutoCheck && (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK)) {
    if (::PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
      Select(!m_bSelected, true);
      if (m_pManager) m_pManager->SendNotify(this, L"checkclick", 0, 0);
      Invalidate();
    }
    return;
  }
  COptionUI::DoEvent(event);
}

// Differs from the option's version in three ways: the group type is ignored, so all other members
// are cleared; the notice carries 1 or 0 for the new state; and unchecking a grouped box repaints
// without any notice.
void CCheckBoxUI::Select(bool bSelected, bool bSendNotify) {
  if (m_bSelected == bSelected) return;
  StoreSelected(bSelected);
  if (m_pManager != nullptr) {
    if (!m_sGroupName.IsEmpty()) {
      if (m_bSelected) {
        if (UiPtrArray* group = m_pManager->GetOptionGroup(m_sGroupName)) {
          for (int i = 0; i < group->GetSize(); ++i) {
            auto* member = static_cast<COptionUI*>(group->GetAt(i));
            if (member != this) member->Select(false, bSendNotify);
          }
        }
      } else {
        Invalidate();
        return;
      }
    }
    if (bSendNotify) m_pManager->SendNotify(this, L"selectchanged", m_bSelected ? 1 : 0, 0);
  }
  Invalidate();
}

}  // namespace Tesva
