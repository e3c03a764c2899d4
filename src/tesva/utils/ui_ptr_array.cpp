/*
 * Keeps pointers in one C heap block, with a count of used slots and a capacity. Adding and
 * inserting first raise the count, then let Grow make room, and lower it again on failure, so a
 * failed call leaves the array as it was. The index methods refuse a bad index instead of reaching
 * outside the used slots.
 */
#include "tesva/utils/ui_ptr_array.h"

#include <cstdlib>
#include <cstring>

namespace Tesva {

UiPtrArray::UiPtrArray(int preallocate) : m_ppVoid(nullptr), m_nCount(0), m_nAllocated(0) {
  if (preallocate > 0) {
    m_ppVoid = static_cast<void**>(calloc(preallocate, sizeof(void*)));
    if (m_ppVoid) m_nAllocated = preallocate;
  }
}

UiPtrArray::UiPtrArray(const UiPtrArray& other) : m_ppVoid(nullptr), m_nCount(0), m_nAllocated(0) {
  for (int i = 0; i < other.GetSize(); ++i) Add(other.GetAt(i));
}

UiPtrArray::~UiPtrArray() { free(m_ppVoid); }

void UiPtrArray::Empty() {
  free(m_ppVoid);
  m_ppVoid = nullptr;
  m_nCount = m_nAllocated = 0;
}

void UiPtrArray::Resize(int size) {
  // Old entries are dropped, not kept; the new slots are all null and count as used.
  Empty();
  if (size <= 0) return;
  m_ppVoid = static_cast<void**>(calloc(size, sizeof(void*)));
  if (m_ppVoid) m_nAllocated = m_nCount = size;
}

int UiPtrArray::Find(void* p) const {
  for (int i = 0; i < m_nCount; ++i) {
    if (m_ppVoid[i] == p) return i;
  }
  return -1;
}

// Called with the count already raised: grows when it reached the capacity.
bool UiPtrArray::Grow() {
  if (m_nCount < m_nAllocated) return true;
  // Capacities run 11, 22, 44; the eleventh Add already doubles, because a raised count of 11 is
  // not below 11.
  int capacity = m_nAllocated == 0 ? 11 : m_nAllocated * 2;
  // On failure realloc leaves the old block valid, so m_ppVoid must not be overwritten before the
  // check.
  void** data = static_cast<void**>(realloc(m_ppVoid, capacity * sizeof(void*)));
  if (data == nullptr) return false;
  m_ppVoid = data;
  m_nAllocated = capacity;
  return true;
}

bool UiPtrArray::Add(void* p) {
  ++m_nCount;
  if (!Grow()) {
    --m_nCount;
    return false;
  }
  m_ppVoid[m_nCount - 1] = p;
  return true;
}

bool UiPtrArray::InsertAt(int index, void* p) {
  if (index == m_nCount) return Add(p);
  if (index < 0 || index > m_nCount) return false;
  ++m_nCount;
  if (!Grow()) {
    --m_nCount;
    return false;
  }
  // The count is already raised: inserting at 2 among 5 moves 6 - 2 - 1 = 3 pointers.
  memmove(&m_ppVoid[index + 1], &m_ppVoid[index], (m_nCount - index - 1) * sizeof(void*));
  m_ppVoid[index] = p;
  return true;
}

bool UiPtrArray::SetAt(int index, void* p) {
  if (index < 0 || index >= m_nCount) return false;
  m_ppVoid[index] = p;
  return true;
}

bool UiPtrArray::RemoveAt(int index) {
  if (index < 0 || index >= m_nCount) return false;
  if (index < m_nCount - 1) {
    memmove(&m_ppVoid[index], &m_ppVoid[index + 1], (m_nCount - index - 1) * sizeof(void*));
  }
  --m_nCount;
  return true;
}

void* UiPtrArray::GetAt(int index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  return m_ppVoid[index];
}

}  // namespace Tesva
