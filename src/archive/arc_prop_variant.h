#pragma once
// One property value as the library exchanges it: the layout of a PROPVARIANT
// (so arrays of it pass to the library as they are), owning its string.
#include <windows.h>
#include <oleauto.h>
#include <propidl.h>

#include <cstdint>
#include <string>

namespace arc {

enum class PropValueKind : int {
  Empty = 0,
  Bool = 1,
  String = 2,
  UInt8 = 3,
  UInt16 = 4,
  UInt32 = 5,
  UInt64 = 6,
  Int8 = 7,
  Int16 = 8,
  Int32 = 9,
  Int64 = 10,
  FileTime = 11,
};

class ArcPropVariant : public PROPVARIANT {
 public:
  ArcPropVariant();
  explicit ArcPropVariant(bool value);
  explicit ArcPropVariant(uint32_t value);
  explicit ArcPropVariant(uint64_t value);
  explicit ArcPropVariant(const FILETIME& value);
  explicit ArcPropVariant(const std::wstring& value);
  explicit ArcPropVariant(const wchar_t* value);
  ArcPropVariant(ArcPropVariant&& other) noexcept;
  ArcPropVariant& operator=(ArcPropVariant&& other) noexcept;
  ArcPropVariant(const ArcPropVariant&) = delete;
  ArcPropVariant& operator=(const ArcPropVariant&) = delete;
  ~ArcPropVariant();

  // Frees the string and zeroes the value.
  void Clear() noexcept;

  bool GetBool() const;
  FILETIME GetFileTime() const;
  std::wstring GetString() const;
  uint32_t GetUInt32() const;
  bool IsEmpty() const { return vt == VT_EMPTY; }
  bool IsString() const { return vt == VT_BSTR; }
  bool IsUInt32() const;
  PropValueKind Kind() const;

  // Moves the value into a PROPVARIANT handed over by the library.
  void Detach(PROPVARIANT* target) noexcept;
};

static_assert(sizeof(ArcPropVariant) == sizeof(PROPVARIANT));

}  // namespace arc
