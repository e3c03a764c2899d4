#pragma once
// Maps a control class name (case-insensitive) to a function that creates
// a new control of that class.
#include <map>

#include "tesva/core/control.h"

namespace Tesva {

typedef CControlUI* (*CreateClass)();

class CControlFactory {
 public:
  static CControlFactory* GetInstance();
  virtual ~CControlFactory() = default;
  CControlUI* CreateControl(const wchar_t* strClassName);
  void RegisterControl(const wchar_t* strClassName, CreateClass pFunc);

 private:
  CControlFactory();
  struct Less {
    bool operator()(const UiString& a, const UiString& b) const { return a.Compare(b.GetData()) < 0; }
  };
  std::map<UiString, CreateClass, Less> m_mapControl;
};

}  // namespace Tesva
