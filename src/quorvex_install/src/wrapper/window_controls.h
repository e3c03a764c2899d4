#pragma once
// Skin controls looked up by name and kind: a control of another kind counts
// as missing, so a skin mistake shows as a null pointer, never a bad cast.
#include "tesva/control/button.h"
#include "tesva/control/edit.h"
#include "tesva/control/label.h"
#include "tesva/control/option.h"
#include "tesva/control/progress.h"
#include "tesva/core/container.h"
#include "tesva/core/paint_manager.h"

template <typename T>
T* FindControlAs(Tesva::CPaintManagerUI& pm, const wchar_t* name, const wchar_t* kind) {
  Tesva::CControlUI* control = pm.FindControl(name);
  return control == nullptr ? nullptr : static_cast<T*>(control->GetInterface(kind));
}

inline Tesva::CButtonUI* FindButton(Tesva::CPaintManagerUI& pm, const wchar_t* name) {
  return FindControlAs<Tesva::CButtonUI>(pm, name, L"Button");
}
inline Tesva::COptionUI* FindOption(Tesva::CPaintManagerUI& pm, const wchar_t* name) {
  return FindControlAs<Tesva::COptionUI>(pm, name, L"Option");
}
inline Tesva::CLabelUI* FindLabel(Tesva::CPaintManagerUI& pm, const wchar_t* name) {
  return FindControlAs<Tesva::CLabelUI>(pm, name, L"Label");
}
inline Tesva::CProgressUI* FindProgress(Tesva::CPaintManagerUI& pm, const wchar_t* name) {
  return FindControlAs<Tesva::CProgressUI>(pm, name, L"Progress");
}
inline Tesva::CEditUI* FindEdit(Tesva::CPaintManagerUI& pm, const wchar_t* name) {
  return FindControlAs<Tesva::CEditUI>(pm, name, L"Edit");
}
inline Tesva::CContainerUI* FindContainer(Tesva::CPaintManagerUI& pm, const wchar_t* name) {
  return FindControlAs<Tesva::CContainerUI>(pm, name, L"Container");
}
