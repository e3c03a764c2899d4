#pragma once
// Turns a skin file into a tree of controls and registers the resources and
// window settings that the skin declares with the paint manager.
#include "tesva/core/markup.h"
#include "tesva/core/ui_defs.h"

namespace Tesva {

class UiDialogBuilder {
 public:
  UiDialogBuilder();
  // skin: XML text (starting with "<"), a file name, or a resource id made
  // with MAKEINTRESOURCE (then type names its resource type).
  CControlUI* Create(const wchar_t* xml, const wchar_t* type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                     CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
  CControlUI* Build(IDialogBuilderCallback* pCallback = nullptr, CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
  UiMarkup* GetMarkup() { return &m_xml; }
  void GetLastErrorMessage(wchar_t* pstrMessage, SIZE_T cchMax) const;
  void GetLastErrorLocation(wchar_t* pstrSource, SIZE_T cchMax) const;

  // Includes nest at most this deep, so a file that includes itself ends.
  enum { kMaxIncludeDepth = 16 };

 private:
  // depth: the level of parent in this builder's markup (its root is 1).
  CControlUI* ParseControls(UiMarkupNode* parent, CControlUI* pParent, CPaintManagerUI* pManager, int depth);
  void BuildInclude(UiMarkupNode& node, CControlUI* pParent, CPaintManagerUI* pManager, int depth);

  UiMarkup m_xml;
  IDialogBuilderCallback* m_pCallback;
  const wchar_t* m_pstrtype;
  int m_nIncludeDepth;
  // Levels above this builder's root: an included file goes on from the
  // level of its Include, and the levels of all count against the markup's
  // bound (each is a level of recursion).
  int m_nLevelsAbove = 0;
};

}  // namespace Tesva
