/*
 * Checks how a property variant reports its kind, hands out typed values and passes on a string it
 * owns. OfType builds variants from a bare type tag and raw payload, and ErrorOf turns a refused
 * read into its message so that one line can compare it. A read is judged by the tag, not by
 * whether the value would fit. In the move test one string travels through three variants, so each
 * step there depends on the one before.
 */
#include "archive/arc_prop_variant.h"

#include <gtest/gtest.h>

#include <functional>

#include "archive/arc_exception.h"

using arc::ArcPropVariant;
using arc::PropValueKind;

namespace {

// Fills the whole 64-bit payload, so the narrower union members read its low bytes: under VT_UI2,
// 0xFFFF reads back as 65535.
ArcPropVariant OfType(VARTYPE type, uint64_t bits) {
  ArcPropVariant v;
  v.vt = type;
  v.uhVal.QuadPart = bits;
  return v;
}

// Gives "(none)" when nothing was thrown, so a missing refusal shows up as a text mismatch;
// exceptions of other types pass through to the test framework.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const arc::ArcException& e) {
    return e.what();
  }
  return "(none)";
}

}  // namespace

TEST(ArcPropVariant, UnsignedReadsAndKinds) {
  EXPECT_EQ(OfType(VT_UI2, 0xFFFF).GetUInt32(), 65535u);
  EXPECT_EQ(OfType(VT_UI1, 0xAB).GetUInt32(), 0xABu);
  EXPECT_EQ(OfType(VT_UINT, 7).GetUInt32(), 7u);
  // The value 1 would fit in 32 bits, yet the VT_UI8 tag alone gets it refused.
  EXPECT_EQ(ErrorOf([] { OfType(VT_UI8, 1).GetUInt32(); }),
            "ArcPropVariant is not a 32-bits unsigned integer");
  EXPECT_FALSE(OfType(VT_I4, 1).IsUInt32());
  EXPECT_EQ(ErrorOf([] { OfType(VT_I4, 1).GetUInt32(); }),
            "ArcPropVariant is not a 32-bits unsigned integer");

  const std::pair<VARTYPE, PropValueKind> kinds[] = {
      {VT_EMPTY, PropValueKind::Empty}, {VT_BOOL, PropValueKind::Bool},
      {VT_UI4, PropValueKind::UInt32},  {VT_UINT, PropValueKind::UInt32},
      {VT_I4, PropValueKind::Int32},    {VT_INT, PropValueKind::Int32},
      {VT_I8, PropValueKind::Int64},    {VT_FILETIME, PropValueKind::FileTime},
      {VT_I1, PropValueKind::Int8},     {VT_UI8, PropValueKind::UInt64}};
  for (const auto& [type, kind] : kinds) EXPECT_EQ(OfType(type, 0).Kind(), kind) << type;
  try {
    OfType(VT_DATE, 0).Kind();
    ADD_FAILURE();
  } catch (const arc::ArcException& e) {
    EXPECT_STREQ(e.what(), "Property type not supported");
    EXPECT_EQ(e.GetCode(), E_INVALIDARG);
  }
}

TEST(ArcPropVariant, BuiltValuesReadBack) {
  const ArcPropVariant yes(true);
  EXPECT_TRUE(yes.GetBool());
  // VARIANT_TRUE is -1, so all 16 bits must be set, not just the lowest.
  EXPECT_EQ(static_cast<uint16_t>(yes.boolVal), 0xFFFF);
  EXPECT_FALSE(ArcPropVariant(false).GetBool());
  EXPECT_EQ(ArcPropVariant(uint64_t{1} << 40).Kind(), PropValueKind::UInt64);
  const FILETIME ft{0x11223344, 0x55667788};
  EXPECT_EQ(ArcPropVariant(ft).GetFileTime().dwHighDateTime, 0x55667788u);

  // The explicit length of 3 keeps the embedded zero; without it the literal would end after "a".
  const std::wstring with_zero(L"a\0b", 3);
  EXPECT_EQ(ArcPropVariant(with_zero).GetString(), with_zero);
  const ArcPropVariant null_text(static_cast<const wchar_t*>(nullptr));
  EXPECT_TRUE(null_text.IsString());
  EXPECT_EQ(null_text.GetString(), L"");
  EXPECT_EQ(ErrorOf([] { ArcPropVariant(true).GetString(); }), "ArcPropVariant is not a string");
  EXPECT_EQ(ErrorOf([] { ArcPropVariant(1u).GetBool(); }), "ArcPropVariant is not a bool");
  EXPECT_EQ(ErrorOf([] { ArcPropVariant(1u).GetFileTime(); }), "ArcPropVariant is not a FILETIME");
}

TEST(ArcPropVariant, MovesTakeTheStringOnce) {
  ArcPropVariant source(std::wstring(L"name"));
  ArcPropVariant moved(std::move(source));
  // The moved-from variant keeps its string tag and loses only the pointer, so the text has a
  // single owner.
  EXPECT_EQ(source.vt, VT_BSTR);
  EXPECT_EQ(source.bstrVal, nullptr);
  EXPECT_EQ(moved.GetString(), L"name");

  ArcPropVariant assigned(std::wstring(L"old"));
  assigned = std::move(moved);
  EXPECT_EQ(assigned.GetString(), L"name");
  EXPECT_EQ(moved.bstrVal, nullptr);
  // Self-assignment must not free the string before taking it over.
  assigned = std::move(assigned);
  EXPECT_EQ(assigned.GetString(), L"name");

  // A time carrying the library's precision code in the reserved word still reads.
  ArcPropVariant timed = OfType(VT_FILETIME, 0x0102030405060708ull);
  timed.wReserved1 = 3;
  EXPECT_EQ(timed.Kind(), PropValueKind::FileTime);
  EXPECT_EQ(timed.GetFileTime().dwLowDateTime, 0x05060708u);
}
