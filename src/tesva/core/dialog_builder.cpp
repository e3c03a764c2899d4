/*
 * Loads skin markup and turns it into controls. Create takes the markup from a resource, a file or
 * the text itself and hands over to Build, which goes through the root's children twice: first to
 * register images, fonts, styles and the like with the paint manager, then in ParseControls to
 * make the controls, so these can use resources declared further down in the root. An Include is
 * built by a nested builder with its own markup but the same parent, manager and callback. Without
 * a parent, the caller receives the first top-level control and owns it.
 */
#include "tesva/core/dialog_builder.h"

#include <cstdlib>
#include <cwchar>

#include "tesva/control/tree_view.h"
#include "tesva/core/container.h"
#include "tesva/core/control_factory.h"
#include "tesva/core/paint_manager.h"
#include "tesva/core/resource_manager.h"

namespace Tesva {

UiDialogBuilder::UiDialogBuilder() : m_pCallback(nullptr), m_pstrtype(nullptr), m_nIncludeDepth(0) {}

// Null means that loading failed or that no control came out of the markup. With a parent, the
// controls are already attached when this returns and the result is just the first of them, so the
// caller deletes it only if it gave no parent.
CControlUI* UiDialogBuilder::Create(const wchar_t* xml, const wchar_t* type, IDialogBuilderCallback* pCallback,
                                    CPaintManagerUI* pManager, CControlUI* pParent) {
  if (xml == nullptr) return nullptr;
  // A value from MAKEINTRESOURCE is a small number and no address, so this test must come before
  // anything reads xml as text.
  if (IS_INTRESOURCE(xml)) {
    HINSTANCE dll = CPaintManagerUI::GetResourceDll();
    HRSRC hResource = ::FindResourceW(dll, xml, type);
    if (hResource == nullptr) return nullptr;
    HGLOBAL hGlobal = ::LoadResource(dll, hResource);
    if (hGlobal == nullptr) return nullptr;
    m_pCallback = pCallback;
    auto* data = static_cast<const BYTE*>(::LockResource(hGlobal));
    // The resource memory belongs to the module and needs no release; LoadFromMem converts it into
    // a buffer of its own.
    DWORD size = ::SizeofResource(dll, hResource);
    if (data == nullptr || !m_xml.LoadFromMem(data, size)) return nullptr;
    // A non-null type makes BuildInclude read the source of an Include as a resource number
    // instead of a file name. Just the pointer is kept, so the string has to outlive the build.
    m_pstrtype = type;
  } else {
    const wchar_t* source = xml;
    // The very first character decides: "<Window>" is markup, while " <Window>" with a leading
    // space counts as a file name. A file name may be mapped to another one; a null or empty
    // answer keeps it as given.
    if (source[0] != L'<') {
      const wchar_t* mapped = UiResourceManager::GetInstance().GetSkinFilePath(source);
      if (mapped != nullptr && mapped[0] != L'\0') source = mapped;
    }
    bool loaded = source[0] == L'<' ? m_xml.Load(source) : m_xml.LoadFromFile(source);
    if (!loaded) return nullptr;
  }
  return Build(pCallback, pManager, pParent);
}

// Works on markup that is already loaded. With a null manager the resources and window settings
// are passed over and just the controls are made.
CControlUI* UiDialogBuilder::Build(IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager, CControlUI* pParent) {
  m_pCallback = pCallback;
  UiMarkupNode root = m_xml.GetRoot();
  if (!root.IsValid()) return nullptr;
  // The parser bounds the depth of one markup alone, so the levels above an included root are
  // added here. An Include directly in the outer root with a file 3 levels deep gives 1 + 3 = 4 to
  // compare with the bound.
  if (m_nLevelsAbove + m_xml.GetDepth() > UiMarkup::kMaxDepth) return nullptr;
  if (pManager != nullptr) {
    // Looks at direct children of the root; a resource element deeper in the tree is not
    // registered, and ParseControls skips it as well.
    for (UiMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
      const wchar_t* pstrClass = node.GetName();
      int nAttributes = node.GetAttributeCount();
      if (_wcsicmp(pstrClass, L"Image") == 0) {
        // Attributes may come in any order, so they are gathered first and the image is added
        // after the loop, provided it has a name.
        const wchar_t* pImageName = nullptr;
        const wchar_t* pImageResType = nullptr;
        DWORD mask = 0;
        bool shared = false;
        for (int i = 0; i < nAttributes; ++i) {
          const wchar_t* name = node.GetAttributeName(i);
          const wchar_t* value = node.GetAttributeValue(i);
          if (_wcsicmp(name, L"name") == 0) pImageName = value;
          else if (_wcsicmp(name, L"restype") == 0) pImageResType = value;
          else if (_wcsicmp(name, L"mask") == 0) mask = ParseColor(value);
          else if (_wcsicmp(name, L"shared") == 0) shared = ParseBool(value);
        }
        if (pImageName) pManager->AddImage(pImageName, pImageResType, mask, false, false, shared);
      } else if (_wcsicmp(pstrClass, L"Font") == 0) {
        // -1 stands for "no id": a font with a missing or negative id is dropped. _wtoi yields 0
        // for text that is not a number, so such an id registers font 0.
        int id = -1;
        const wchar_t* pFontName = nullptr;
        int size = 12;
        bool bold = false, underline = false, italic = false, defaultfont = false, shared = false;
        for (int i = 0; i < nAttributes; ++i) {
          const wchar_t* name = node.GetAttributeName(i);
          const wchar_t* value = node.GetAttributeValue(i);
          if (_wcsicmp(name, L"id") == 0) id = _wtoi(value);
          else if (_wcsicmp(name, L"name") == 0) pFontName = value;
          else if (_wcsicmp(name, L"size") == 0) size = _wtoi(value);
          else if (_wcsicmp(name, L"bold") == 0) bold = ParseBool(value);
          else if (_wcsicmp(name, L"underline") == 0) underline = ParseBool(value);
          else if (_wcsicmp(name, L"italic") == 0) italic = ParseBool(value);
          else if (_wcsicmp(name, L"default") == 0) defaultfont = ParseBool(value);
          else if (_wcsicmp(name, L"shared") == 0) shared = ParseBool(value);
        }
        if (id >= 0) {
          pManager->AddFont(id, pFontName, size, bold, underline, italic, shared);
          if (defaultfont) pManager->SetDefaultFont(pFontName, size, bold, underline, italic, shared);
        }
      } else if (_wcsicmp(pstrClass, L"Default") == 0 || _wcsicmp(pstrClass, L"Style") == 0) {
        const wchar_t* pName = nullptr;
        const wchar_t* pValue = nullptr;
        bool shared = false;
        for (int i = 0; i < nAttributes; ++i) {
          const wchar_t* name = node.GetAttributeName(i);
          const wchar_t* value = node.GetAttributeValue(i);
          if (_wcsicmp(name, L"name") == 0) pName = value;
          else if (_wcsicmp(name, L"value") == 0) pValue = value;
          else if (_wcsicmp(name, L"shared") == 0) shared = ParseBool(value);
        }
        // For a Default, the name is the element name that ParseControls later looks up, and the
        // value is the attribute list it applies to such a control.
        if (pName) {
          if (_wcsicmp(pstrClass, L"Default") == 0) pManager->AddDefaultAttributeList(pName, pValue, shared);
          else pManager->AddStyle(pName, pValue, shared);
        }
      } else if (_wcsicmp(pstrClass, L"Import") == 0) {
        const wchar_t* fontFile = nullptr;
        for (int i = 0; i < nAttributes; ++i) {
          if (_wcsicmp(node.GetAttributeName(i), L"fontfile") == 0) fontFile = node.GetAttributeValue(i);
        }
        if (fontFile) pManager->AddFontFile(fontFile);
      }
    }

    const wchar_t* pstrClass = root.GetName();
    // Window settings need a root named Window and a manager that already has its window. An
    // included file comes through here with the same manager, so a Window root there applies its
    // own settings after those of the outer file.
    if (_wcsicmp(pstrClass, L"Window") == 0 && pManager->GetPaintWindow()) {
      int nAttributes = root.GetAttributeCount();
      for (int i = 0; i < nAttributes; ++i) {
        const wchar_t* name = root.GetAttributeName(i);
        const wchar_t* value = root.GetAttributeValue(i);
        if (_wcsicmp(name, L"size") == 0) {
          UiSize sz = ParseSize(value);
          // The initial size is scaled for the DPI here, whereas the rectangles and sizes below
          // are handed over as written.
          pManager->SetInitSize(pManager->GetDPIObj()->Scale(sz.cx), pManager->GetDPIObj()->Scale(sz.cy));
        } else if (_wcsicmp(name, L"sizebox") == 0) {
          UiRect rc = ParseRect(value);
          pManager->SetSizeBox(rc);
        } else if (_wcsicmp(name, L"caption") == 0) {
          UiRect rc = ParseRect(value);
          pManager->SetCaptionRect(rc);
        } else if (_wcsicmp(name, L"roundcorner") == 0) {
          UiSize sz = ParseSize(value);
          pManager->SetRoundCorner(sz.cx, sz.cy);
        } else if (_wcsicmp(name, L"mininfo") == 0) {
          UiSize sz = ParseSize(value);
          pManager->SetMinInfo(sz.cx, sz.cy);
        } else if (_wcsicmp(name, L"maxinfo") == 0) {
          UiSize sz = ParseSize(value);
          pManager->SetMaxInfo(sz.cx, sz.cy);
        } else if (_wcsicmp(name, L"showdirty") == 0) {
          pManager->SetShowDirty(ParseBool(value));
        } else if (_wcsicmp(name, L"opacity") == 0 || _wcsicmp(name, L"alpha") == 0) {
          // The cast keeps the low 8 bits, so values belong in 0 to 255: 255 stays 255, but 256
          // turns into 0.
          pManager->SetOpacity(static_cast<BYTE>(_wtoi(value)));
        } else if (wcscmp(name, L"layeredopacity") == 0) {
          pManager->SetLayeredOpacity(static_cast<BYTE>(_wtoi(value)));
        } else if (wcscmp(name, L"layered") == 0 || wcscmp(name, L"bktrans") == 0) {
          pManager->SetLayered(ParseBool(value));
        } else if (wcscmp(name, L"layeredimage") == 0) {
          // An image switches layering on by itself. Attributes act in document order, so a
          // layered="false" that follows switches it off again.
          pManager->SetLayered(true);
          pManager->SetLayeredImage(value);
        } else if (wcscmp(name, L"noactivate") == 0) {
          pManager->SetNoActivate(ParseBool(value));
        } else if (_wcsicmp(name, L"disabledfontcolor") == 0) {
          pManager->SetDefaultDisabledColor(ParseColor(value));
        } else if (_wcsicmp(name, L"defaultfontcolor") == 0) {
          pManager->SetDefaultFontColor(ParseColor(value));
        } else if (_wcsicmp(name, L"linkfontcolor") == 0) {
          pManager->SetDefaultLinkFontColor(ParseColor(value));
        } else if (_wcsicmp(name, L"linkhoverfontcolor") == 0) {
          pManager->SetDefaultLinkHoverFontColor(ParseColor(value));
        } else if (_wcsicmp(name, L"selectedcolor") == 0) {
          pManager->SetDefaultSelectedBkColor(ParseColor(value));
        } else if (_wcsicmp(name, L"shadowsize") == 0) {
          pManager->GetShadow()->SetSize(_wtoi(value));
        } else if (_wcsicmp(name, L"shadowsharpness") == 0) {
          pManager->GetShadow()->SetSharpness(_wtoi(value));
        } else if (_wcsicmp(name, L"shadowdarkness") == 0) {
          pManager->GetShadow()->SetDarkness(_wtoi(value));
        } else if (_wcsicmp(name, L"shadowposition") == 0) {
          UiSize sz = ParseSize(value);
          pManager->GetShadow()->SetPosition(sz.cx, sz.cy);
        } else if (_wcsicmp(name, L"shadowcolor") == 0) {
          pManager->GetShadow()->SetColor(ParseColor(value));
        } else if (_wcsicmp(name, L"shadowcorner") == 0) {
          pManager->GetShadow()->SetShadowCorner(ParseRect(value));
        } else if (_wcsicmp(name, L"shadowimage") == 0) {
          pManager->GetShadow()->SetImage(value);
        } else if (_wcsicmp(name, L"showshadow") == 0) {
          pManager->GetShadow()->ShowShadow(ParseBool(value));
        } else if (_wcsicmp(name, L"gdiplustext") == 0) {
          pManager->SetUseGdiplusText(ParseBool(value));
        } else if (_wcsicmp(name, L"textrenderinghint") == 0) {
          pManager->SetGdiplusTextRenderingHint(_wtoi(value));
        } else if (_wcsicmp(name, L"tooltiphovertime") == 0) {
          pManager->SetHoverTime(_wtoi(value));
        }
      }
    }
  }
  // The root element makes no control of its own; its children become the top-level controls.
  return ParseControls(&root, pParent, pManager, 1);
}

// wcsncpy adds no terminator when the text fills cchMax. The markup keeps at most 99 characters of
// message, so a buffer of 100 always gets one.
void UiDialogBuilder::GetLastErrorMessage(wchar_t* pstrMessage, SIZE_T cchMax) const {
  wcsncpy(pstrMessage, const_cast<UiMarkup&>(m_xml).GetLastErrorMessage(), cchMax);
}
// As with the message, but here at most 49 characters are kept, so 50 are enough for text and
// terminator.
void UiDialogBuilder::GetLastErrorLocation(wchar_t* pstrSource, SIZE_T cchMax) const {
  wcsncpy(pstrSource, const_cast<UiMarkup&>(m_xml).GetLastErrorLocation(), cchMax);
}

// Kept out of ParseControls, whose frame is on the stack once per level.
__attribute__((noinline)) void UiDialogBuilder::BuildInclude(UiMarkupNode& node, CControlUI* pParent,
                                                               CPaintManagerUI* pManager, int depth) {
  if (!node.HasAttributes()) return;
  // The count is optional. A count of 0, a negative one or one that is not a number builds
  // nothing, since the loop below does not run.
  int count = 1;
  wchar_t szValue[500] = {0};
  // Reading 499 characters into 500 zeroed ones leaves the last as terminator even when the value
  // is longer.
  if (node.GetAttributeValue(L"count", szValue, 499)) count = _wtoi(szValue);
  ZeroMemory(szValue, sizeof(szValue));
  if (!node.GetAttributeValue(L"source", szValue, 499)) return;
  // A file that includes itself, directly or through others, would
  // recurse for ever: the nesting is bounded.
  if (m_nIncludeDepth >= kMaxIncludeDepth) return;
  // Each copy has its own builder, which loads and parses the source again and registers its
  // resources again.
  for (int i = 0; i < count; ++i) {
    UiDialogBuilder builder;
    builder.m_nIncludeDepth = m_nIncludeDepth + 1;
    // The included root stands where the Include does.
    builder.m_nLevelsAbove = m_nLevelsAbove + depth;
    CControlUI* pIncluded = nullptr;
    if (m_pstrtype != nullptr) {
      // In resource mode the source is a number cut to 16 bits, the range of a resource id: "101"
      // loads resource 101 of the type the outer skin came from.
      WORD id = static_cast<WORD>(_wtoi(szValue));
      pIncluded = builder.Create(MAKEINTRESOURCEW(id), m_pstrtype, m_pCallback, pManager, pParent);
    } else {
      pIncluded = builder.Create(szValue, nullptr, m_pCallback, pManager, pParent);
    }
    // Without a parent the included controls have no owner.
    if (pParent == nullptr) delete pIncluded;
  }
}

// Makes controls from the children of pRoot, attaches them to pParent and returns the first one it
// kept. Until the parent has accepted a control, it belongs to this method, which deletes it on
// failure; afterwards the parent holds it.
CControlUI* UiDialogBuilder::ParseControls(UiMarkupNode* pRoot, CControlUI* pParent, CPaintManagerUI* pManager,
                                           int depth) {
  IContainerUI* pContainer = nullptr;
  CControlUI* pReturn = nullptr;
  for (UiMarkupNode node = pRoot->GetChild(); node.IsValid(); node = node.GetSibling()) {
    const wchar_t* pstrClass = node.GetName();
    // Build has dealt with these. Without the skip, the factory, the plugins and the callback
    // would be asked for a control of that name.
    if (_wcsicmp(pstrClass, L"Image") == 0 || _wcsicmp(pstrClass, L"Font") == 0 || _wcsicmp(pstrClass, L"Default") == 0 ||
        _wcsicmp(pstrClass, L"Style") == 0 || _wcsicmp(pstrClass, L"Import") == 0) {
      continue;
    }
    if (_wcsicmp(pstrClass, L"Include") == 0) {
      BuildInclude(node, pParent, pManager, depth);
      continue;
    }
    CControlUI* pControl = nullptr;
    {
      wchar_t className[256];
      // An element "Button" asks the factory for "CButtonUI". A longer name is cut at 255
      // characters, and the line below makes sure of the terminator.
      _snwprintf(className, 255, L"C%lsUI", pstrClass);
      className[255] = 0;
      pControl = CControlFactory::GetInstance()->CreateControl(className);
    }
    // The plugins and then the callback get the plain element name, and the first to deliver a
    // control wins. If none does, the element is left out together with its children.
    if (pControl == nullptr) {
      UiPtrArray* plugins = CPaintManagerUI::GetPlugins();
      for (int i = 0; i < plugins->GetSize() && pControl == nullptr; ++i) {
        auto create = reinterpret_cast<LPCREATECONTROL>(plugins->GetAt(i));
        if (create) pControl = create(pstrClass);
      }
    }
    if (pControl == nullptr && m_pCallback != nullptr) pControl = m_pCallback->CreateControl(pstrClass);
    if (pControl == nullptr) continue;

    // The subtree is built before the control joins its parent and before its own attributes are
    // applied. The result can be ignored because the children are already attached to pControl.
    if (node.HasChildren()) ParseControls(&node, pControl, pManager, depth + 1);

    // Stays null unless the control ends up in a known tree view; the calls to SetManager below
    // depend on it.
    CControlUI* pTreeView = nullptr;
    if (pParent != nullptr) {
      auto* pParentTreeNode = static_cast<CTreeNodeUI*>(pParent->GetInterface(L"TreeNode"));
      auto* pTreeNode = static_cast<CTreeNodeUI*>(pControl->GetInterface(L"TreeNode"));
      auto* pParentTreeView = static_cast<CTreeViewUI*>(pParent->GetInterface(L"TreeView"));
      bool bAdded = false;
      if (pTreeNode != nullptr && pParentTreeNode != nullptr) {
        // A node inside a node is its child node (a subtree is built before
        // it reaches the tree view).
        pTreeView = pParentTreeNode->GetTreeView();
        bAdded = pParentTreeNode->AddChildNode(pTreeNode);
      } else if (pTreeNode != nullptr && pParentTreeView != nullptr) {
        pTreeView = pParentTreeView;
        bAdded = pParentTreeView->Add(pTreeNode);
      } else if (pParentTreeNode != nullptr) {
        // Anything else inside a node belongs to the node's row.
        bAdded = pParentTreeNode->GetRowLayout()->Add(pControl);
      } else {
        pTreeView = pParentTreeView;
        // Looked up once and kept for the remaining siblings, which share the parent.
        if (pContainer == nullptr) pContainer = static_cast<IContainerUI*>(pParent->GetInterface(L"IContainer"));
        if (pContainer == nullptr) {
          // The parent cannot hold it: nothing else owns the control.
          delete pControl;
          // Gives up the rest of this level as well, since the parent would hold the siblings no
          // better.
          return nullptr;
        }
        bAdded = pContainer->Add(pControl);
      }
      if (!bAdded) {
        delete pControl;
        continue;
      }
    }
    if (pManager != nullptr) {
      // The manager is set before the attributes so that they are applied with it in place.
      // Outside a tree view it is taken away again below; inside one it stays.
      pControl->SetManager(pManager, pTreeView, pTreeView != nullptr);
      const wchar_t* pDefaultAttributes = pManager->GetDefaultAttributeList(pstrClass);
      // The defaults go first, so the element's own attributes are applied after them and have the
      // last word.
      if (pDefaultAttributes) pControl->ApplyAttributeList(pDefaultAttributes);
    }
    if (node.HasAttributes()) {
      int nAttributes = node.GetAttributeCount();
      for (int i = 0; i < nAttributes; ++i) pControl->SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
    }
    if (pManager != nullptr && pTreeView == nullptr) pControl->SetManager(nullptr, nullptr, false);
    if (pReturn == nullptr) {
      pReturn = pControl;
    } else if (pParent == nullptr) {
      // Only the first top-level control goes back to the caller; nothing
      // would own the others.
      delete pControl;
    }
  }
  return pReturn;
}

}  // namespace Tesva
