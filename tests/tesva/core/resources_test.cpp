// Paint manager resources: the image-description grammar, fonts, styles,
// default lists, colours and the skin zip.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tesva/core/paint_manager.h"
#include "tesva/render/gdiplus_include.h"
#include "tesva/render/render_engine.h"
#include "tesva/tesva_test_helpers.h"

using namespace Tesva;

TEST(ImageDrawInfo, GrammarOfImageDescriptions) {
  ImageDrawInfo info;
  // The second argument is a description applied on top of the first, the third a manager that
  // supplies the scale; null leaves either out.
  info.Parse(L"file='a.png' dest='0,0,10,10' fade='128'", nullptr, nullptr);
  EXPECT_STREQ(info.sImageName, L"a.png");
  EXPECT_EQ(info.rcDest.right, 10);
  EXPECT_EQ(info.uFade, 128);

  ImageDrawInfo spaced;
  spaced.Parse(L"file = 'b.png'", nullptr, nullptr);
  EXPECT_STREQ(spaced.sImageName, L"b.png");

  ImageDrawInfo glued;
  glued.Parse(L"file='a.png'dest='0,0,1,1'", nullptr, nullptr);
  EXPECT_STREQ(glued.sImageName, L"a.png");
  EXPECT_EQ(glued.rcDest.right, 0);  // no blank after the quote: the scan ends

  ImageDrawInfo plain;
  // Text without any key is taken as the file name, and the second description still adds its
  // dest.
  plain.Parse(L"a.png", L"dest='1,2,3,4'", nullptr);
  EXPECT_STREQ(plain.sImageName, L"a.png");
  EXPECT_EQ(plain.rcDest.left, 1);
  EXPECT_EQ(plain.rcDest.bottom, 4);

  ImageDrawInfo modified;
  // The second description replaces only what it names: the file becomes b.png, while corner, mask
  // and the rest keep the values from the first.
  modified.Parse(L"file='a.png' corner='1,2,3,4' mask='#FFFF00FF' hole='TRUE' xtiled='true' ytiled='no' rotate='90' "
                 L"size='16,8' align='right bottom' padding='0,0,4,4' restype='PNG' source='' hsl='true'",
                 L"file='b.png'", nullptr);
  EXPECT_STREQ(modified.sImageName, L"b.png");
  EXPECT_EQ(modified.rcCorner.top, 2);
  EXPECT_EQ(modified.dwMask, 0xFFFF00FFu);
  // Flags are read without regard to case: TRUE sets bHole and true sets bTiledX, while no leaves
  // bTiledY off.
  EXPECT_TRUE(modified.bHole);
  EXPECT_TRUE(modified.bTiledX);
  EXPECT_FALSE(modified.bTiledY);
  EXPECT_EQ(modified.uRotate, 90);
  EXPECT_TRUE(modified.bGdiplus);
  EXPECT_EQ(modified.szImage.cx, 16);
  EXPECT_STREQ(modified.sAlign, L"right bottom");
  EXPECT_EQ(modified.rcPadding.right, 4);
  EXPECT_STREQ(modified.sResType, L"PNG");
  EXPECT_TRUE(modified.bHSL);
}

TEST(ImageDrawInfo, ScaleMarkGoesBeforeTheFileExtensionOnly) {
  CPaintManagerUI pm;
  // 144 dpi is 150 percent of 96. That gives the @150 mark below and turns a dest edge of 10 into
  // 15.
  pm.GetDPIObj()->SetScale(144);
  ImageDrawInfo info;
  // The folder name has a dot as well, so the mark must go by the last dot of the file name, not
  // the first dot of the path.
  info.Parse(L"file='skin.v2/img/a.png' dest='0,0,10,10'", nullptr, &pm);
  EXPECT_STREQ(info.sImageName, L"skin.v2/img/a@150.png");
  EXPECT_EQ(info.rcDest.right, 15);
  ImageDrawInfo noExt;
  // The only dot belongs to the folder. With no extension to put the mark before, the name stays
  // as it is.
  noExt.Parse(L"my.folder/image", nullptr, &pm);
  EXPECT_STREQ(noExt.sImageName, L"my.folder/image");
}

TEST(PaintManagerResources, StylesDefaultsFontsAndColours) {
  CPaintManagerUI pm;
  // Repeated names are settled in opposite ways: a style keeps its first definition, a default
  // attribute list its last.
  pm.AddStyle(L"s", L"first");
  pm.AddStyle(L"s", L"second");
  EXPECT_STREQ(pm.GetStyle(L"s"), L"first");
  pm.AddDefaultAttributeList(L"Button", L"first");
  pm.AddDefaultAttributeList(L"Button", L"second");
  EXPECT_STREQ(pm.GetDefaultAttributeList(L"Button"), L"second");
  EXPECT_EQ(pm.GetStyle(L"none"), nullptr);

  HFONT first = pm.AddFont(1, L"Tahoma", 12, false, false, false);
  // Reusing id 1 replaces the font. The old one is gone from the search by face and size too,
  // which is why size 12 gives null below.
  HFONT second = pm.AddFont(1, L"Tahoma", 20, true, false, false);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(pm.GetFont(1), second);
  // An unknown id falls back to the default font, whereas a search by face and size that finds
  // nothing gives null.
  EXPECT_EQ(pm.GetFont(7), pm.GetDefaultFontInfo()->hFont);
  EXPECT_EQ(pm.GetFont(L"Tahoma", 20, true, false, false), second);
  EXPECT_EQ(pm.GetFont(L"Tahoma", 12, false, false, false), nullptr);
  EXPECT_EQ(pm.GetFontInfo(1)->iSize, 20);
  EXPECT_GT(pm.GetFontInfo(1)->tm.tmHeight, 0);

  CPaintManagerUI other;
  // Shared settings are static and outlast this test, so the old colour is saved here and put back
  // at the end.
  DWORD sharedBefore = CPaintManagerUI::SharedResInfo().dwDefaultDisabledColor;
  // A colour set on one manager alone survives a later shared change: other keeps 0xFF112233 while
  // pm moves to 0xFF445566.
  other.SetDefaultDisabledColor(0xFF112233);
  pm.SetDefaultDisabledColor(0xFF445566, true);
  EXPECT_EQ(pm.GetDefaultDisabledColor(), 0xFF445566u);  // still equal to the old shared one
  EXPECT_EQ(other.GetDefaultDisabledColor(), 0xFF112233u);
  pm.SetDefaultDisabledColor(sharedBefore, true);
}

TEST(PaintManagerResources, ImagesComeFromTheSkinZip) {
  CPaintManagerUI::ResetResourceSettingsForTesting();
  std::string zip = testsupport::ReadFile(tesvatest::Fixture(L"skin.zip"));
  CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size()));
  // A zip handed over from memory has no path, so this fixed word is reported in its place.
  EXPECT_STREQ(CPaintManagerUI::GetResourceZip(), L"membuffer");
  UiZipHandle* first = CPaintManagerUI::GetResourceZipHandle();
  ASSERT_NE(first, nullptr);
  std::string junk(100, 'j');
  CPaintManagerUI::SetResourceZip(junk.data(), static_cast<unsigned>(junk.size()));
  EXPECT_EQ(CPaintManagerUI::GetResourceZipHandle(), first);  // the first zip set wins

  CPaintManagerUI pm;
  // Backslashes in a name find the same entry as forward slashes.
  const UiImageInfo* red = pm.AddImage(L"images\\red.png");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->nX, 20);
  EXPECT_FALSE(red->bAlpha);
  // GetImageEx loads an image not added before; the GetImage check below then finds that same
  // object, which shows it was kept.
  const UiImageInfo* half = pm.GetImageEx(L"images/half.png");
  ASSERT_NE(half, nullptr);
  EXPECT_TRUE(half->bAlpha);
  EXPECT_EQ(pm.GetImage(L"images/half.png"), half);
  // A scale-marked name falls back to the plain one.
  const UiImageInfo* scaled = pm.AddImage(L"images/red@150.png");
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(pm.AddImage(L"images/none.png"), nullptr);
  EXPECT_EQ(pm.AddImage(L""), nullptr);
  CPaintManagerUI::ResetResourceSettingsForTesting();
}

namespace {

// A 2 x 2 image in the given format, written by GDI+ ("image/jpeg").
std::vector<BYTE> EncodedByGdiplus(const wchar_t* mime) {
  CPaintManagerUI pm;  // starts GDI+
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  // One block holds the count records followed by the strings they point to, so size is more than
  // count records and table must live as long as codecs is used.
  std::vector<BYTE> table(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(table.data());
  Gdiplus::GetImageEncoders(count, size, codecs);
  std::vector<BYTE> out;
  for (UINT i = 0; i < count; ++i) {
    if (wcscmp(codecs[i].MimeType, mime) != 0) continue;
    Gdiplus::Bitmap bitmap(2, 2, PixelFormat24bppRGB);
    IStream* stream = nullptr;
    // TRUE makes the stream free its memory on the last Release, so the bytes are copied out
    // before that.
    if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, &stream))) break;
    if (bitmap.Save(stream, &codecs[i].Clsid, nullptr) == Gdiplus::Ok) {
      HGLOBAL memory = nullptr;
      ::GetHGlobalFromStream(stream, &memory);
      // The length comes from the stream, because the global block may be larger than what was
      // written.
      STATSTG stat{};
      stream->Stat(&stat, STATFLAG_NONAME);
      const BYTE* bytes = static_cast<const BYTE*>(::GlobalLock(memory));
      out.assign(bytes, bytes + stat.cbSize.QuadPart);
      ::GlobalUnlock(memory);
    }
    stream->Release();
    break;
  }
  // Empty when no encoder matches or the save fails. The caller asserts against that, so an empty
  // buffer can't pass for a refused JPEG.
  return out;
}

// Taking int lets characters and numbers up to 255 share one list without casts; the vector
// narrows them to bytes.
std::vector<BYTE> Bytes(std::initializer_list<int> values) { return std::vector<BYTE>(values.begin(), values.end()); }
// The head must not contain a NUL, since a literal turned into a std::string ends there; zero
// bytes go in the tail.
std::vector<BYTE> Bytes(const std::string& head, std::initializer_list<int> tail) {
  std::vector<BYTE> out(head.begin(), head.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

}  // namespace

// Skin images, downloaded carousel images and the app icon are PNG files.
// The decoder takes nothing else, whatever a server sends under that name:
// every other format's reader is code that a downloaded file could reach.
TEST(PaintManagerResources, OnlyPngImagesAreDecoded) {
  const struct {
    const char* format;
    std::vector<BYTE> bytes;
  } refused[] = {
      {"bmp", Bytes({'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0,
                     0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0})},
      {"gif", Bytes("GIF89a", {1, 0, 1, 0, 0x80, 0, 0, 255, 255, 255, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2,
                               0x44, 1, 0, 0x3B})},
      {"pnm", Bytes("P6\n1 1\n255\n", {255, 0, 0})},
      {"psd", Bytes("8BPS", {0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 3, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 255, 0, 0})},
      {"tga", Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0, 0, 255})},
      {"hdr", Bytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n", {128, 64, 32, 129})},
      {"jpeg", EncodedByGdiplus(L"image/jpeg")},
  };
  for (const auto& c : refused) {
    ASSERT_FALSE(c.bytes.empty()) << c.format;
    UiImageInfo* info = UiRenderEngine::DecodeImage(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), 0);
    EXPECT_EQ(info, nullptr) << c.format;
    // On the expected path info is null, so FreeImage has to accept null; the call matters only
    // when a format was decoded after all.
    UiRenderEngine::FreeImage(info);
  }

  // Such bytes in a downloaded file named as a PNG image are refused too;
  // a PNG image there still loads.
  testsupport::TempDir dir;
  // The name says PNG but the content is the BMP from the table: the bytes decide, not the
  // extension.
  const std::filesystem::path named = dir.path() / L"carousel_0.png";
  testsupport::WriteFile(named, std::string(refused[0].bytes.begin(), refused[0].bytes.end()));
  EXPECT_EQ(UiRenderEngine::LoadImage(named.c_str()), nullptr);
  const std::string png = testsupport::ReadFile(tesvatest::Fixture(L"skin/images/red.png"));
  // Overwrites the same file, so the two loads differ in content alone.
  testsupport::WriteFile(named, png);
  UiImageInfo* red = UiRenderEngine::LoadImage(named.c_str());
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->nX, 20);
  UiRenderEngine::FreeImage(red);
}

TEST(PaintManagerResources, OversizedOrBrokenImagesAreRefused) {
  // A PNG header claiming 100000 x 100000 pixels.
  const BYTE huge[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                       0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  // At four bytes a pixel this would need 40,000,000,000 bytes. That is more than 32 bits can
  // count, so a product taken in 32 bits would wrap to a much smaller number.
  EXPECT_EQ(UiRenderEngine::DecodeImage(huge, sizeof(huge), 0), nullptr);
  const BYTE junk[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(UiRenderEngine::DecodeImage(junk, sizeof(junk), 0), nullptr);
}
