/*
 * Keeps entries in chains hung from a bucket table; HashKey modulo the bucket count picks the
 * chain, and keys are then compared in full. New entries and optimised hits go to the head of
 * their chain. The table does not grow by itself, so chains lengthen as entries are added. If the
 * table cannot be allocated the bucket count is 0, and lookups and changes return early.
 */
#include "tesva/utils/ui_string_ptr_map.h"

#include <cstdlib>
#include <cwchar>

namespace Tesva {

// Works from the last character to the first and lets the sum wrap: "ab" gives 98 * 33 + 97 =
// 3331, bucket 11 of 83.
unsigned UiStringPtrMap::HashKey(const wchar_t* key) {
  unsigned acc = 0;
  size_t len = wcslen(key);
  while (len-- > 0) acc = acc * 33u + static_cast<unsigned>(key[len]);
  return acc;
}

UiStringPtrMap::UiStringPtrMap(int buckets) : m_aT(nullptr), m_nBuckets(0), m_nCount(0) {
  if (buckets < 16) buckets = 16;
  m_nBuckets = buckets;
  m_aT = static_cast<Item**>(calloc(buckets, sizeof(Item*)));
  if (m_aT == nullptr) m_nBuckets = 0;
}

UiStringPtrMap::~UiStringPtrMap() {
  FreeAll();
  free(m_aT);
}

void UiStringPtrMap::FreeAll() {
  if (m_aT == nullptr) return;
  for (int i = 0; i < m_nBuckets; ++i) {
    Item* item = m_aT[i];
    while (item) {
      Item* next = item->pNext;
      delete item;
      item = next;
    }
    m_aT[i] = nullptr;
  }
  m_nCount = 0;
}

// Drops all entries rather than moving them to the new table; with 0 buckets Insert refuses
// everything.
void UiStringPtrMap::Resize(int buckets) {
  FreeAll();
  free(m_aT);
  m_aT = nullptr;
  if (buckets < 0) buckets = 0;
  m_nBuckets = buckets;
  if (buckets > 0) {
    m_aT = static_cast<Item**>(calloc(buckets, sizeof(Item*)));
    if (m_aT == nullptr) m_nBuckets = 0;
  }
  m_nCount = 0;
}

void UiStringPtrMap::RemoveAll() { Resize(m_nBuckets); }

void* UiStringPtrMap::Find(const wchar_t* key, bool optimize) const {
  if (m_nBuckets == 0 || m_nCount == 0 || key == nullptr) return nullptr;
  unsigned slot = HashKey(key) % static_cast<unsigned>(m_nBuckets);
  for (Item* item = m_aT[slot]; item; item = item->pNext) {
    if (item->Key == key) {
      // A hit that is not the head has a pPrev, so it can be unlinked without a check and put in
      // front. The method is const, yet this changes the order GetKeyAt sees.
      if (optimize && item != m_aT[slot]) {
        if (item->pNext) item->pNext->pPrev = item->pPrev;
        item->pPrev->pNext = item->pNext;
        item->pPrev = nullptr;
        item->pNext = m_aT[slot];
        item->pNext->pPrev = item;
        m_aT[slot] = item;
      }
      return item->Data;
    }
  }
  return nullptr;
}

bool UiStringPtrMap::Insert(const wchar_t* key, void* value) {
  if (m_nBuckets == 0 || key == nullptr) return false;
  // Find alone cannot tell a stored null value from a missing key.
  unsigned slot = HashKey(key) % static_cast<unsigned>(m_nBuckets);
  for (Item* item = m_aT[slot]; item; item = item->pNext) {
    if (item->Key == key) {
      // The old value stays; the call only moves the entry to the front.
      Find(key, true);
      return false;
    }
  }
  Item* item = new Item;
  item->Key = key;
  item->Data = value;
  item->pPrev = nullptr;
  item->pNext = m_aT[slot];
  if (item->pNext) item->pNext->pPrev = item;
  m_aT[slot] = item;
  ++m_nCount;
  return true;
}

void* UiStringPtrMap::Set(const wchar_t* key, void* value) {
  // A refused value is handed back; null follows a new entry or a replaced null.
  if (m_nBuckets == 0 || key == nullptr) return value;
  if (m_nCount > 0) {
    unsigned slot = HashKey(key) % static_cast<unsigned>(m_nBuckets);
    for (Item* item = m_aT[slot]; item; item = item->pNext) {
      if (item->Key == key) {
        void* old = item->Data;
        item->Data = value;
        return old;
      }
    }
  }
  Insert(key, value);
  return nullptr;
}

bool UiStringPtrMap::Remove(const wchar_t* key) {
  if (m_nBuckets == 0 || m_nCount == 0 || key == nullptr) return false;
  unsigned slot = HashKey(key) % static_cast<unsigned>(m_nBuckets);
  for (Item* item = m_aT[slot]; item; item = item->pNext) {
    if (item->Key == key) {
      if (item->pNext) item->pNext->pPrev = item->pPrev;
      if (item->pPrev) item->pPrev->pNext = item->pNext;
      else m_aT[slot] = item->pNext;
      delete item;
      --m_nCount;
      return true;
    }
  }
  return false;
}

const wchar_t* UiStringPtrMap::GetKeyAt(int index) const {
  if (m_nBuckets == 0 || m_nCount == 0 || index < 0) return nullptr;
  int pos = 0;
  // Walks from the last bucket to the first on each call. An optimised Find between two calls can
  // shift keys within a chain, so a loop by index may miss or repeat one.
  for (int bucket = m_nBuckets - 1; bucket >= 0; --bucket) {
    for (Item* item = m_aT[bucket]; item; item = item->pNext) {
      if (pos++ == index) return item->Key.GetData();
    }
  }
  return nullptr;
}

}  // namespace Tesva
