#pragma once
// Finds a skin control by name and asks it for the expected interface: a
// control of another kind counts as missing.
#include "tesva/core/control.h"
#include "tesva/core/paint_manager.h"

template <class T>
T* FindSkinControl(Tesva::CPaintManagerUI& pm, const wchar_t* name, const wchar_t* kind) {
  Tesva::CControlUI* control = pm.FindControl(name);
  if (control == nullptr) return nullptr;
  return static_cast<T*>(control->GetInterface(kind));
}
