/*
 * Creates controls from class names through a table that is filled when the single factory object
 * is first requested. The constructor registers one Make instantiation per class, plus some second
 * names leading to the same functions. RegisterControl and CreateControl both pass the name
 * through Lower, which is what makes lookups ignore case. Code can add further names later through
 * GetInstance, but a name already in the table keeps its first function. CreateControl returns
 * null for a null or unknown name.
 */
#include "tesva/core/control_factory.h"

#include <cwchar>

#include "tesva/control/activex.h"
#include "tesva/control/animation_tab_layout.h"
#include "tesva/control/button.h"
#include "tesva/control/color_palette.h"
#include "tesva/control/combo.h"
#include "tesva/control/combo_box.h"
#include "tesva/control/date_time.h"
#include "tesva/control/edit.h"
#include "tesva/control/fade_button.h"
#include "tesva/control/flash.h"
#include "tesva/control/gif_anim.h"
#include "tesva/control/group_box.h"
#include "tesva/control/hot_key.h"
#include "tesva/control/ip_address.h"
#include "tesva/control/ip_address_ex.h"
#include "tesva/control/label.h"
#include "tesva/control/list.h"
#include "tesva/control/list_element.h"
#include "tesva/control/list_ex.h"
#include "tesva/control/list_header.h"
#include "tesva/control/loading.h"
#include "tesva/control/menu.h"
#include "tesva/control/ring.h"
#include "tesva/control/roll_text.h"
#include "tesva/control/option.h"
#include "tesva/control/progress.h"
#include "tesva/control/rich_edit.h"
#include "tesva/control/scroll_bar.h"
#include "tesva/control/slider.h"
#include "tesva/control/text.h"
#include "tesva/control/tree_view.h"
#include "tesva/control/web_browser.h"
#include "tesva/core/container.h"
#include "tesva/layout/child_layout.h"
#include "tesva/layout/horizontal_layout.h"
#include "tesva/layout/tab_layout.h"
#include "tesva/layout/tile_layout.h"
#include "tesva/layout/vertical_layout.h"

namespace Tesva {
namespace {

// Each instantiation is an ordinary function with the CreateClass signature, so its address can
// sit in the table. T needs an accessible default constructor and must convert to CControlUI*.
template <class T>
CControlUI* Make() {
  // With std::nothrow a failed allocation gives null instead of an exception, and CreateControl
  // hands that null on. The factory keeps no pointer to the new object, so its lifetime is the
  // caller's concern.
  return new (std::nothrow) T;
}

UiString Lower(const wchar_t* name) {
  UiString s(name);
  // Works directly in the buffer of s. Characters are replaced one for one, so the length that s
  // holds stays right.
  _wcslwr(const_cast<wchar_t*>(s.GetData()));
  return s;
}

}  // namespace

// Private, so the table is built only through GetInstance. A class missing from this list can't be
// created by name until some code registers it.
CControlFactory::CControlFactory() {
  // The control classes that exist so far; the others register here as
  // they are added to the framework.
  RegisterControl(L"CControlUI", &Make<CControlUI>);
  RegisterControl(L"CContainerUI", &Make<CContainerUI>);
  RegisterControl(L"CScrollBarUI", &Make<CScrollBarUI>);
  RegisterControl(L"CChildLayoutUI", &Make<CChildLayoutUI>);
  RegisterControl(L"CHorizontalLayoutUI", &Make<CHorizontalLayoutUI>);
  RegisterControl(L"CTabLayoutUI", &Make<CTabLayoutUI>);
  RegisterControl(L"CTileLayoutUI", &Make<CTileLayoutUI>);
  RegisterControl(L"CVerticalLayoutUI", &Make<CVerticalLayoutUI>);
  RegisterControl(L"CLabelUI", &Make<CLabelUI>);
  RegisterControl(L"CProgressUI", &Make<CProgressUI>);
  RegisterControl(L"CButtonUI", &Make<CButtonUI>);
  RegisterControl(L"COptionUI", &Make<COptionUI>);
  RegisterControl(L"CCheckBoxUI", &Make<CCheckBoxUI>);
  RegisterControl(L"CEditUI", &Make<CEditUI>);
  RegisterControl(L"CGifAnimUI", &Make<CGifAnimUI>);
  RegisterControl(L"CLoadingUI", &Make<CLoadingUI>);
  RegisterControl(L"CColorPaletteUI", &Make<CColorPaletteUI>);
  RegisterControl(L"CAnimationTabLayoutUI", &Make<CAnimationTabLayoutUI>);
  RegisterControl(L"CTextUI", &Make<CTextUI>);
  RegisterControl(L"CRingUI", &Make<CRingUI>);
  RegisterControl(L"CRollTextUI", &Make<CRollTextUI>);
  RegisterControl(L"CSliderUI", &Make<CSliderUI>);
  RegisterControl(L"CFadeButtonUI", &Make<CFadeButtonUI>);
  RegisterControl(L"CActiveXUI", &Make<CActiveXUI>);
  RegisterControl(L"CWebBrowserUI", &Make<CWebBrowserUI>);
  RegisterControl(L"CFlashUI", &Make<CFlashUI>);
  RegisterControl(L"CTreeViewUI", &Make<CTreeViewUI>);
  RegisterControl(L"CTreeNodeUI", &Make<CTreeNodeUI>);
  RegisterControl(L"CMenuUI", &Make<CMenuUI>);
  RegisterControl(L"CMenuElementUI", &Make<CMenuElementUI>);
  RegisterControl(L"CDateTimeUI", &Make<CDateTimeUI>);
  RegisterControl(L"CIPAddressUI", &Make<CIPAddressUI>);
  RegisterControl(L"CHotKeyUI", &Make<CHotKeyUI>);
  RegisterControl(L"CIPAddressExUI", &Make<CIPAddressExUI>);
  RegisterControl(L"CListExUI", &Make<CListExUI>);
  RegisterControl(L"CListContainerHeaderItemUI", &Make<CListContainerHeaderItemUI>);
  RegisterControl(L"CListTextExtElementUI", &Make<CListTextExtElementUI>);
  RegisterControl(L"CRichEditUI", &Make<CRichEditUI>);
  RegisterControl(L"CListUI", &Make<CListUI>);
  RegisterControl(L"CListHeaderUI", &Make<CListHeaderUI>);
  RegisterControl(L"CListHeaderItemUI", &Make<CListHeaderItemUI>);
  RegisterControl(L"CListLabelElementUI", &Make<CListLabelElementUI>);
  RegisterControl(L"CListTextElementUI", &Make<CListTextElementUI>);
  RegisterControl(L"CListContainerElementUI", &Make<CListContainerElementUI>);
  RegisterControl(L"CComboUI", &Make<CComboUI>);
  RegisterControl(L"CComboBoxUI", &Make<CComboBoxUI>);
  RegisterControl(L"CGroupBoxUI", &Make<CGroupBoxUI>);

  // Second names for layouts registered above: "CVBoxUI" and "CVerticalLayoutUI" both reach
  // Make<CVerticalLayoutUI>, so the resulting objects are of the same class and can't be told
  // apart by the name used.
  RegisterControl(L"CBoxUI", &Make<CContainerUI>);
  RegisterControl(L"CHBoxUI", &Make<CHorizontalLayoutUI>);
  RegisterControl(L"CVBoxUI", &Make<CVerticalLayoutUI>);
  RegisterControl(L"CTabBoxUI", &Make<CTabLayoutUI>);
  RegisterControl(L"CTileBoxUI", &Make<CTileLayoutUI>);
  RegisterControl(L"CChildBoxUI", &Make<CChildLayoutUI>);
  // The extended list's row answers "ListTextExElement": that tag works as
  // well as the class's own name.
  RegisterControl(L"CListTextExElementUI", &Make<CListTextExtElementUI>);
}

// The local static is constructed on the first call, and C++ guarantees that this happens once
// even if several threads arrive together. That guarantee covers construction only; later table
// access takes no lock.
CControlFactory* CControlFactory::GetInstance() {
  static CControlFactory instance;
  return &instance;
}

// The full class name is needed, prefix and suffix included: "cbuttonui" finds the CButtonUI
// entry, while "Button" finds nothing and gives null.
CControlUI* CControlFactory::CreateControl(const wchar_t* strClassName) {
  if (strClassName == nullptr) return nullptr;
  // The key has to be lowercased exactly as in RegisterControl, because the map's ordering uses
  // Compare and not CompareNoCase.
  auto it = m_mapControl.find(Lower(strClassName));
  if (it == m_mapControl.end()) return nullptr;
  return it->second();
}

// Null arguments are ignored without a report, so a stored function pointer can be called without
// a test. Register a custom class before the first CreateControl that names it.
void CControlFactory::RegisterControl(const wchar_t* strClassName, CreateClass pFunc) {
  if (strClassName == nullptr || pFunc == nullptr) return;
  // emplace leaves an existing entry alone. Registering "cbuttonui" again with another function
  // therefore changes nothing, and built-in names can't be redirected this way.
  m_mapControl.emplace(Lower(strClassName), pFunc);
}

}  // namespace Tesva
