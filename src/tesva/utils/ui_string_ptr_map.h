#pragma once
// Hash map from wide-string keys to untyped pointers. It owns its entries
// and keys, never the values. Lookups with optimise move hits to the head
// of their chain, so the enumeration order follows use.
#include "tesva/utils/ui_string.h"

namespace Tesva {

class UiStringPtrMap {
 public:
  explicit UiStringPtrMap(int buckets = 83);
  UiStringPtrMap(const UiStringPtrMap&) = delete;
  UiStringPtrMap& operator=(const UiStringPtrMap&) = delete;
  ~UiStringPtrMap();

  void Resize(int buckets = 83);
  void* Find(const wchar_t* key, bool optimize = true) const;
  bool Insert(const wchar_t* key, void* value);
  void* Set(const wchar_t* key, void* value);
  bool Remove(const wchar_t* key);
  void RemoveAll();
  int GetSize() const { return m_nCount; }
  int GetBucketCount() const { return m_nBuckets; }
  const wchar_t* GetKeyAt(int index) const;
  const wchar_t* operator[](int index) const { return GetKeyAt(index); }

  static unsigned HashKey(const wchar_t* key);

 private:
  struct Item {
    UiString Key;
    void* Data;
    Item* pPrev;
    Item* pNext;
  };
  void FreeAll();

  Item** m_aT;
  int m_nBuckets;
  int m_nCount;
};

}  // namespace Tesva
