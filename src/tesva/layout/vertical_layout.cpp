/*
 * Supplies the class name and interface lookup; stacking and the separator drag come from the
 * linear base.
 */
#include "tesva/layout/vertical_layout.h"

namespace Tesva {

const wchar_t* CVerticalLayoutUI::GetClass() const { return L"VerticalLayoutUI"; }
void* CVerticalLayoutUI::GetInterface(const wchar_t* pstrName) {
  if (_wcsicmp(pstrName, L"VerticalLayout") == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

}  // namespace Tesva
