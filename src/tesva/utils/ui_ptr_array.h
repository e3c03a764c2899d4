/*
 * Pairs a checked, appendable pointer list with direct access to its block; the address from
 * GetData holds only until the block is next replaced or freed.
 */
#pragma once
// A growable array of untyped pointers; it never owns what they point to.

namespace Tesva {

class UiPtrArray {
 public:
  explicit UiPtrArray(int preallocate = 0);
  UiPtrArray(const UiPtrArray& other);
  UiPtrArray& operator=(const UiPtrArray&) = delete;
  ~UiPtrArray();

  void Empty();
  void Resize(int size);
  bool IsEmpty() const { return m_nCount == 0; }
  int Find(void* p) const;
  bool Add(void* p);
  bool SetAt(int index, void* p);
  bool InsertAt(int index, void* p);
  bool RemoveAt(int index);
  int GetSize() const { return m_nCount; }
  int GetCapacity() const { return m_nAllocated; }
  void** GetData() { return m_ppVoid; }
  void* GetAt(int index) const;
  // No range check, unlike GetAt: index must lie in 0 to GetSize() - 1.
  void* At(int index) const { return m_ppVoid[index]; }
  void* operator[](int index) const { return GetAt(index); }

 private:
  bool Grow();

  void** m_ppVoid;
  int m_nCount;
  int m_nAllocated;
};

}  // namespace Tesva
