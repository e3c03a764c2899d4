#pragma once
// Process-wide tables of texts, image paths and skin files by id, with an
// optional callback that supplies texts it does not hold yet.
#include "tesva/core/ui_defs.h"
#include "tesva/utils/ui_string_ptr_map.h"

namespace Tesva {

class UiResourceManager {
 public:
  static UiResourceManager& GetInstance();
  void SetTextQueryInterface(IQueryControlText* pInterface) { m_pQuerypInterface = pInterface; }
  const wchar_t* GetText(const wchar_t* lpstrId, const wchar_t* lpstrType = nullptr);
  const wchar_t* GetImagePath(const wchar_t* lpstrId);
  const wchar_t* GetSkinFilePath(const wchar_t* lpstrName);

 private:
  UiResourceManager() = default;
  ~UiResourceManager();
  UiStringPtrMap m_mTextResourceHashMap{83};
  IQueryControlText* m_pQuerypInterface = nullptr;
  UiStringPtrMap m_mImageHashMap{83};
  UiStringPtrMap m_mSkinFileHashMap{83};
};

}  // namespace Tesva
