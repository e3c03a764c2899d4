/*
 * Checks CShadowUI through its setters, the registration of its window class and the pixels
 * MakeShadow writes into a plain buffer. Render sizes that buffer from GetSize, so the setters
 * must be called before it. Registration holds for the whole process, so its test is skipped when
 * the class name is already taken.
 */
#include "tesva/core/window_shadow.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tesva;

TEST(WindowShadow, SettersRefuseOutOfRangeValues) {
  CShadowUI shadow;
  EXPECT_FALSE(shadow.SetSize(36));
  EXPECT_FALSE(shadow.SetSize(-36));
  // Negative sizes are valid down to -35, so the limit is on the magnitude.
  EXPECT_TRUE(shadow.SetSize(-35));
  EXPECT_FALSE(shadow.SetSharpness(40));
  EXPECT_FALSE(shadow.SetSharpness(-1));  // would wrap to 255
  // Refused values leave the default in place, here 5.
  EXPECT_EQ(shadow.GetSharpness(), 5);
  EXPECT_FALSE(shadow.SetDarkness(256));
  EXPECT_FALSE(shadow.SetDarkness(-5));
  EXPECT_EQ(shadow.GetDarkness(), 150);
  EXPECT_FALSE(shadow.SetPosition(0, 36));
  EXPECT_FALSE(shadow.SetImage(nullptr));
  EXPECT_FALSE(shadow.SetShadowCorner(RECT{0, -1, 0, 0}));
}

TEST(WindowShadow, InitializeReportsAFailedRegistrationAndTriesAgain) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // A class of that name taken first makes the registration fail.
  WNDCLASSW taken{};
  taken.lpfnWndProc = ::DefWindowProcW;
  taken.hInstance = instance;
  taken.lpszClassName = L"TesvaShadowWnd";
  if (::RegisterClassW(&taken) == 0) GTEST_SKIP() << "the shadow class is registered already in this process";
  EXPECT_FALSE(CShadowUI::Initialize(instance));
  ASSERT_TRUE(::UnregisterClassW(L"TesvaShadowWnd", instance));
  EXPECT_TRUE(CShadowUI::Initialize(instance));
  EXPECT_FALSE(CShadowUI::Initialize(instance));  // registered now
  WNDCLASSW found{};
  EXPECT_TRUE(::GetClassInfoW(instance, L"TesvaShadowWnd", &found));
}

namespace {
std::vector<UINT32> Render(CShadowUI& shadow, int width, int height) {
  int s = shadow.GetSize();
  // Size 6 around a 40 x 30 host gives 52 x 42 pixels. Zero filling makes pixels that are never
  // written read as clear.
  std::vector<UINT32> bits(static_cast<size_t>(width + 2 * s) * (height + 2 * s), 0);
  HRGN none = ::CreateRectRgn(0, 0, 0, 0);
  RECT host{0, 0, width, height};
  shadow.MakeShadow(bits.data(), none, &host);
  ::DeleteObject(none);
  return bits;
}
}  // namespace

TEST(WindowShadow, GeneratedShadowSurroundsTheHostAndLeavesItClear) {
  CShadowUI shadow;
  shadow.SetSize(6);
  shadow.SetSharpness(4);
  shadow.SetDarkness(200);
  // Red sits in bits 16 to 23, as in the pixels checked below, not in the low byte as in a GDI
  // COLORREF.
  shadow.SetColor(0x00FF0000);
  const int w = 40, h = 30, W = w + 12, H = h + 12;
  std::vector<UINT32> bits = Render(shadow, w, h);
  auto at = [&](int x, int y) { return bits[(H - 1 - y) * W + x]; };  // rows count from the bottom
  UINT32 edge = at(3, H / 2);  // inside the left shadow band
  EXPECT_GT(edge >> 24, 0u);
  EXPECT_GT((edge >> 16) & 0xFF, 0u);  // red
  EXPECT_EQ(edge & 0xFFFF, 0u);        // no green, no blue
  EXPECT_EQ(at(W / 2, H / 2), 0u);     // under the host: clear
  EXPECT_EQ(at(0, 0) >> 24, 0u);       // the far corner fades out

  CShadowUI dark;
  dark.SetSize(6);
  dark.SetDarkness(0);
  std::vector<UINT32> none = Render(dark, w, h);
  for (UINT32 px : none) ASSERT_EQ(px >> 24, 0u);
}
