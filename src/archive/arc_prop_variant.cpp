/*
 * Holds one tagged value in PROPVARIANT layout and owns the BSTR it may carry. Constructors zero
 * the whole struct, then set the type tag and the matching union member. Moves and Detach hand the
 * string over so that one owner is left to free it through Clear, which the destructor and move
 * assignment call. The getters check the tag first and throw on a mismatch, so code that cannot
 * know the type tests it beforehand.
 */
#include "archive/arc_prop_variant.h"

#include "archive/arc_exception.h"

#include <cstring>

namespace arc {

namespace {

void Zero(PROPVARIANT* value) { std::memset(static_cast<void*>(value), 0, sizeof(PROPVARIANT)); }

[[noreturn]] void ThrowNoString() {
  throw ArcException("Could not allocate memory for ArcPropVariant string", E_FAIL);
}

}  // namespace

ArcPropVariant::ArcPropVariant() { Zero(this); }

ArcPropVariant::ArcPropVariant(bool value) {
  Zero(this);
  vt = VT_BOOL;
  boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

ArcPropVariant::ArcPropVariant(uint32_t value) {
  Zero(this);
  vt = VT_UI4;
  ulVal = value;
}

ArcPropVariant::ArcPropVariant(uint64_t value) {
  Zero(this);
  vt = VT_UI8;
  uhVal.QuadPart = value;
}

ArcPropVariant::ArcPropVariant(const FILETIME& value) {
  Zero(this);
  vt = VT_FILETIME;
  filetime = value;
}

ArcPropVariant::ArcPropVariant(const std::wstring& value) {
  Zero(this);
  vt = VT_BSTR;
  // The explicit length keeps embedded null characters. An empty text still gets an allocated
  // zero-length string, so null here means failure.
  bstrVal = ::SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  if (!bstrVal) ThrowNoString();
}

ArcPropVariant::ArcPropVariant(const wchar_t* value) {
  Zero(this);
  vt = VT_BSTR;
  // Null text is accepted: the type stays VT_BSTR with no string behind it, which GetString reads
  // as empty.
  if (!value) return;
  bstrVal = ::SysAllocString(value);
  if (!bstrVal) ThrowNoString();
}

ArcPropVariant::ArcPropVariant(ArcPropVariant&& other) noexcept {
  std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(PROPVARIANT));
  // The pointer was copied bit for bit; without this both objects would free the same string. The
  // source stays a VT_BSTR and reads as empty text.
  if (other.vt == VT_BSTR) other.bstrVal = nullptr;
}

ArcPropVariant& ArcPropVariant::operator=(ArcPropVariant&& other) noexcept {
  // Clearing first would free the very string a self-assignment is about to take.
  if (this == &other) return *this;
  Clear();
  vt = other.vt;
  // Members of one width share storage in the union, so a single copy serves signed, unsigned and
  // FILETIME values.
  switch (vt) {
    case VT_I1:
    case VT_UI1: bVal = other.bVal; break;
    case VT_I2:
    case VT_BOOL:
    case VT_UI2: uiVal = other.uiVal; break;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: ulVal = other.ulVal; break;
    case VT_I8:
    case VT_UI8:
    case VT_FILETIME: uhVal = other.uhVal; break;
    case VT_BSTR:
      bstrVal = other.bstrVal;
      other.bstrVal = nullptr;
      break;
    default: break;
  }
  return *this;
}

ArcPropVariant::~ArcPropVariant() { Clear(); }

void ArcPropVariant::Clear() noexcept {
  if (vt == VT_BSTR && bstrVal) ::SysFreeString(bstrVal);
  // The type goes too: a cleared value can be handed to the library as an
  // empty output again.
  Zero(this);
}

void ArcPropVariant::Detach(PROPVARIANT* target) noexcept {
  std::memcpy(static_cast<void*>(target), static_cast<const void*>(this), sizeof(PROPVARIANT));
  // The target owns the string now, so this zeroes without freeing. Whatever the target held
  // before was overwritten, not released.
  Zero(this);
}

bool ArcPropVariant::GetBool() const {
  if (vt != VT_BOOL) throw ArcException("ArcPropVariant is not a bool", E_FAIL);
  // VARIANT_TRUE is -1, so the test is against zero and not against 1.
  return boolVal != 0;
}

FILETIME ArcPropVariant::GetFileTime() const {
  if (vt != VT_FILETIME) throw ArcException("ArcPropVariant is not a FILETIME", E_FAIL);
  return filetime;
}

std::wstring ArcPropVariant::GetString() const {
  if (vt != VT_BSTR) throw ArcException("ArcPropVariant is not a string", E_FAIL);
  if (!bstrVal) return {};
  return std::wstring(bstrVal, ::SysStringLen(bstrVal));
}

// Accepts the same types as GetUInt32, so a true answer means that call will not throw.
bool ArcPropVariant::IsUInt32() const {
  return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT;
}

uint32_t ArcPropVariant::GetUInt32() const {
  switch (vt) {
    case VT_UI1: return bVal;
    case VT_UI2: return uiVal;
    case VT_UI4:
    case VT_UINT: return ulVal;
    default: throw ArcException("ArcPropVariant is not a 32-bits unsigned integer", E_FAIL);
  }
}

PropValueKind ArcPropVariant::Kind() const {
  switch (vt) {
    case VT_EMPTY: return PropValueKind::Empty;
    case VT_BOOL: return PropValueKind::Bool;
    case VT_BSTR: return PropValueKind::String;
    case VT_UI1: return PropValueKind::UInt8;
    case VT_UI2: return PropValueKind::UInt16;
    case VT_UI4:
    case VT_UINT: return PropValueKind::UInt32;
    case VT_UI8: return PropValueKind::UInt64;
    case VT_I1: return PropValueKind::Int8;
    case VT_I2: return PropValueKind::Int16;
    case VT_I4:
    case VT_INT: return PropValueKind::Int32;
    case VT_I8: return PropValueKind::Int64;
    case VT_FILETIME: return PropValueKind::FileTime;
    default: throw ArcException("Property type not supported", E_INVALIDARG);
  }
}

}  // namespace arc
