// Paint manager resources: the image-description grammar, fonts, styles,
// default lists, colours and the skin zip.
#include <gtest/gtest.h>

#include "tesva/core/paint_manager.h"
#include "tesva/render/render_engine.h"
#include "tesva/tesva_test_helpers.h"

using namespace Tesva;

TEST(ImageDrawInfo, GrammarOfImageDescriptions) {
  ImageDrawInfo info;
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
  plain.Parse(L"a.png", L"dest='1,2,3,4'", nullptr);
  EXPECT_STREQ(plain.sImageName, L"a.png");
  EXPECT_EQ(plain.rcDest.left, 1);
  EXPECT_EQ(plain.rcDest.bottom, 4);

  ImageDrawInfo modified;
  modified.Parse(L"file='a.png' corner='1,2,3,4' mask='#FFFF00FF' hole='TRUE' xtiled='true' ytiled='no' rotate='90' "
                 L"size='16,8' align='right bottom' padding='0,0,4,4' restype='PNG' source='' hsl='true'",
                 L"file='b.png'", nullptr);
  EXPECT_STREQ(modified.sImageName, L"b.png");
  EXPECT_EQ(modified.rcCorner.top, 2);
  EXPECT_EQ(modified.dwMask, 0xFFFF00FFu);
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
  pm.GetDPIObj()->SetScale(144);
  ImageDrawInfo info;
  info.Parse(L"file='skin.v2/img/a.png' dest='0,0,10,10'", nullptr, &pm);
  EXPECT_STREQ(info.sImageName, L"skin.v2/img/a@150.png");
  EXPECT_EQ(info.rcDest.right, 15);
  ImageDrawInfo noExt;
  noExt.Parse(L"my.folder/image", nullptr, &pm);
  EXPECT_STREQ(noExt.sImageName, L"my.folder/image");
}

TEST(PaintManagerResources, StylesDefaultsFontsAndColours) {
  CPaintManagerUI pm;
  pm.AddStyle(L"s", L"first");
  pm.AddStyle(L"s", L"second");
  EXPECT_STREQ(pm.GetStyle(L"s"), L"first");
  pm.AddDefaultAttributeList(L"Button", L"first");
  pm.AddDefaultAttributeList(L"Button", L"second");
  EXPECT_STREQ(pm.GetDefaultAttributeList(L"Button"), L"second");
  EXPECT_EQ(pm.GetStyle(L"none"), nullptr);

  HFONT first = pm.AddFont(1, L"Tahoma", 12, false, false, false);
  HFONT second = pm.AddFont(1, L"Tahoma", 20, true, false, false);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(pm.GetFont(1), second);
  EXPECT_EQ(pm.GetFont(7), pm.GetDefaultFontInfo()->hFont);
  EXPECT_EQ(pm.GetFont(L"Tahoma", 20, true, false, false), second);
  EXPECT_EQ(pm.GetFont(L"Tahoma", 12, false, false, false), nullptr);
  EXPECT_EQ(pm.GetFontInfo(1)->iSize, 20);
  EXPECT_GT(pm.GetFontInfo(1)->tm.tmHeight, 0);

  CPaintManagerUI other;
  DWORD sharedBefore = CPaintManagerUI::SharedResInfo().dwDefaultDisabledColor;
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
  EXPECT_STREQ(CPaintManagerUI::GetResourceZip(), L"membuffer");
  UiZipHandle* first = CPaintManagerUI::GetResourceZipHandle();
  ASSERT_NE(first, nullptr);
  std::string junk(100, 'j');
  CPaintManagerUI::SetResourceZip(junk.data(), static_cast<unsigned>(junk.size()));
  EXPECT_EQ(CPaintManagerUI::GetResourceZipHandle(), first);  // the first zip set wins

  CPaintManagerUI pm;
  const UiImageInfo* red = pm.AddImage(L"images\\red.png");
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red->nX, 20);
  EXPECT_FALSE(red->bAlpha);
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

TEST(PaintManagerResources, OversizedOrBrokenImagesAreRefused) {
  // A PNG header claiming 100000 x 100000 pixels.
  const BYTE huge[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                       0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(UiRenderEngine::DecodeImage(huge, sizeof(huge), 0), nullptr);
  const BYTE junk[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(UiRenderEngine::DecodeImage(junk, sizeof(junk), 0), nullptr);
}
