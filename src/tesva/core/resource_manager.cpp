/*
 * Answers id lookups from three maps whose values are UiString objects kept as untyped pointers.
 * Only GetText adds entries here: on a miss it asks the query interface and stores the answer, so
 * later calls for that id skip the callback, whatever type they pass.
 */
#include "tesva/core/resource_manager.h"

namespace Tesva {

UiResourceManager& UiResourceManager::GetInstance() {
  static UiResourceManager instance;
  return instance;
}

UiResourceManager::~UiResourceManager() {
  // The maps hold bare pointers, so the strings have to be freed here, key by key.
  UiStringPtrMap* maps[3] = {&m_mTextResourceHashMap, &m_mImageHashMap, &m_mSkinFileHashMap};
  for (UiStringPtrMap* map : maps) {
    for (int i = 0; i < map->GetSize(); ++i) {
      const wchar_t* key = map->GetKeyAt(i);
      if (key) delete static_cast<UiString*>(map->Find(key, false));
    }
  }
}

const wchar_t* UiResourceManager::GetText(const wchar_t* lpstrId, const wchar_t* lpstrType) {
  if (lpstrId == nullptr) return L"";
  auto* text = static_cast<UiString*>(m_mTextResourceHashMap.Find(lpstrId));
  if (text) return text->GetData();
  if (m_pQuerypInterface) {
    const wchar_t* answer = m_pQuerypInterface->QueryControlText(lpstrId, lpstrType);
    if (answer) {
      text = new UiString(answer);
      m_mTextResourceHashMap.Insert(lpstrId, text);
      return text->GetData();
    }
  }
  // The id itself stands in for an unknown text. The miss is not stored, so the next call asks
  // again.
  return lpstrId;
}

const wchar_t* UiResourceManager::GetImagePath(const wchar_t* lpstrId) {
  auto* path = static_cast<UiString*>(m_mImageHashMap.Find(lpstrId));
  return path ? path->GetData() : nullptr;
}

const wchar_t* UiResourceManager::GetSkinFilePath(const wchar_t* lpstrName) {
  auto* path = static_cast<UiString*>(m_mSkinFileHashMap.Find(lpstrName));
  return path ? path->GetData() : nullptr;
}

}  // namespace Tesva
