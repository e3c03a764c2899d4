/*
 * Checks how the library wrapper loads, refuses and unloads, along with format descriptions and
 * exception codes. Thrown turns an expected ArcException into a value, so message and code can be
 * compared one by one. Codes are cast to uint32_t where a failing HRESULT, a negative number, is
 * compared with its hex form.
 */
#include "archive/arc_library.h"

#include <gtest/gtest.h>

#include "archive/arc_exception.h"
#include "archive/archive_format.h"
#include "archive_test_support.h"
#include "support/test_support.h"

namespace {

// Runs f and returns the ArcException it throws (fails the test when none).
template <typename F>
arc::ArcException Thrown(F&& f) {
  try {
    f();
  } catch (const arc::ArcException& e) {
    return e;
  }
  // ADD_FAILURE is used since FAIL returns without a value; the placeholder below lets the
  // caller's checks finish.
  ADD_FAILURE() << "no ArcException";
  return arc::ArcException("none", 0);
}

}  // namespace

TEST(ArcLibrary, MissingFileFailsWithError126) {
  testsupport::TempDir dir;
  const auto e = Thrown([&] { arc::ArcLibrary lib((dir / L"7za.dll").wstring()); });
  EXPECT_STREQ(e.what(), "Cannot load 7-zip library (error 126)");
  // 126 is 0x7E; as an HRESULT for a Win32 error it becomes 0x8007007E.
  EXPECT_EQ(static_cast<uint32_t>(e.GetCode()), 0x8007007Eu);
}

TEST(ArcLibrary, LibraryWithoutCreateObjectFailsWith127AndIsUnloaded) {
  const std::wstring path = (testsupport::ProgramDir() / L"arc_no_create_object.dll").wstring();
  const auto e = Thrown([&] { arc::ArcLibrary lib(path); });
  EXPECT_STREQ(e.what(), "Cannot get CreateObject (error 127)");
  EXPECT_EQ(static_cast<uint32_t>(e.GetCode()), 0x8007007Fu);
  // No destructor runs for an object whose constructor throws, so the constructor itself has to
  // unload the module. GetModuleHandleW adds no reference and cannot keep it loaded.
  EXPECT_EQ(::GetModuleHandleW(path.c_str()), nullptr);
}

TEST(ArcLibrary, LoadsTheLibraryAndCreatesEveryFormatsReader) {
  arc::ArcLibrary lib(arctest::LibraryPath());
  for (const arc::ArchiveFormatSpec* format : arc::kArchiveFormats) {
    arc::IInArchive* archive = arc::CreateInArchiveObject(lib, format->Guid());
    ASSERT_NE(archive, nullptr) << format->id;
    // The raw pointer carries a reference that must be released while the library is still loaded.
    archive->Release();
  }
  // An unknown format id is the library's refusal, passed on with its code.
  const arc::ArchiveFormatSpec unknown{0x55, L".x", arc::CompressionMethod::Copy, 0};
  const auto e = Thrown([&] { arc::CreateInArchiveObject(lib, unknown.Guid()); });
  EXPECT_STREQ(e.what(), "Cannot get class object");
  EXPECT_NE(e.GetCode(), 0);
}

TEST(ArchiveFormat, IdsGuidsFeaturesAndMethodNames) {
  // Only the id matches; extension and method differ, which shows that equality goes by id.
  const arc::ArchiveFormatSpec same_id{0x07, L".other", arc::CompressionMethod::Copy, 0};
  EXPECT_TRUE(arc::kFormat7z == same_id);
  EXPECT_FALSE(arc::kFormat7z == arc::kFormatZip);

  const GUID gz = arc::kFormatGZip.Guid();
  EXPECT_EQ(gz.Data1, 0x23170F69u);
  EXPECT_EQ(gz.Data2, 0x40C1);
  EXPECT_EQ(gz.Data3, 0x278A);
  // The sixth byte, 0xEF, is the format id; the other bytes are common to the 7-Zip format GUIDs.
  const unsigned char tail[8] = {0x10, 0x00, 0x00, 0x01, 0x10, 0xEF, 0x00, 0x00};
  EXPECT_EQ(0, memcmp(gz.Data4, tail, 8));

  EXPECT_TRUE(arc::kFormat7z.HasFeature(arc::FormatFeature::HeaderEncryption));
  EXPECT_FALSE(arc::kFormatGZip.HasFeature(arc::FormatFeature::MultipleFiles));
  EXPECT_TRUE(arc::kFormatZip.HasFeature(arc::FormatFeature::MultipleMethods));
  EXPECT_FALSE(arc::kFormatXz.HasFeature(arc::FormatFeature::MultipleFiles));

  EXPECT_EQ(arc::MethodName(arc::CompressionMethod::Lzma2), L"LZMA2");
  EXPECT_EQ(arc::MethodName(arc::CompressionMethod::Ppmd), L"PPMd");
  // A value without a name gives an empty string, not an exception.
  EXPECT_EQ(arc::MethodName(static_cast<arc::CompressionMethod>(7)), L"");
}

TEST(ArcException, CodesByConstructor) {
  // The argument type picks the rule. An HRESULT is kept as given, so 110 stays 110, while a DWORD
  // is converted as a Win32 error: 5 becomes 0x80070005, 0 stays 0, and a value that is already a
  // failing HRESULT passes unchanged.
  EXPECT_EQ(arc::ArcException(L"m", HRESULT{110}).GetCode(), 110);
  EXPECT_EQ(static_cast<uint32_t>(arc::ArcException(L"m", DWORD{5}).GetCode()), 0x80070005u);
  EXPECT_EQ(arc::ArcException(L"m", DWORD{0}).GetCode(), 0);
  EXPECT_EQ(static_cast<uint32_t>(arc::ArcException(L"m", DWORD{0x80004005}).GetCode()),
            0x80004005u);
  // Wide messages are stored as UTF-8, so U+00E9 becomes the two bytes C3 A9.
  EXPECT_STREQ(arc::ArcException(L"caf\u00e9", E_FAIL).what(), "caf\xc3\xa9");
  EXPECT_EQ(arc::ArcException("narrow", 267).GetCode(), 267);
}
