/*
 * Supplies the class name and the case-insensitive interface lookup; the layout work itself is
 * inherited from the linear layout.
 */
#include "tesva/layout/horizontal_layout.h"

namespace Tesva {

const wchar_t* CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayoutUI"; }
void* CHorizontalLayoutUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"HorizontalLayout") == 0) return static_cast<CHorizontalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

}  // namespace Tesva
