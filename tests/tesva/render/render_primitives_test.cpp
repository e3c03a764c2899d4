// Outlines, lines, the software alpha blend and the clip guards, read back as
// pixels of off-screen bitmaps.
#include <gtest/gtest.h>

#include "tesva/render/render_engine.h"
#include "tesva/tesva_test_helpers.h"

using namespace Tesva;
using tesvatest::Canvas;

namespace {

constexpr DWORD kWhite = 0xFFFFFF;
constexpr DWORD kBlue = 0x0000FF;

// True when the pixel carries the pen colour rather than the white ground.
bool Inked(const Canvas& c, int x, int y) { return c.Rgb(x, y) != kWhite; }

}  // namespace

TEST(RenderOutlines, RectOutlineIsOnePixelSmallerThanTheRect) {
  Canvas c(30, 30);
  UiRenderEngine::DrawRect(c.dc(), RECT{5, 5, 25, 25}, 1, 0xFF0000FF);
  struct Probe {
    int x, y;
    DWORD rgb;
  } probes[] = {
      {5, 15, kBlue},   {15, 5, kBlue},   {24, 15, kBlue},  {15, 24, kBlue},  // the outline's size is one less
      {6, 15, kWhite},  {4, 15, kWhite},  {25, 15, kWhite}, {15, 25, kWhite}, {15, 15, kWhite},
  };
  for (const Probe& p : probes) EXPECT_EQ(c.Rgb(p.x, p.y), p.rgb) << p.x << "," << p.y;

  // A wider pen keeps its width (Wine's GDI+ centres it on the outline
  // instead of setting it inside, so only the shared columns are checked).
  Canvas wide(30, 30);
  UiRenderEngine::DrawRect(wide.dc(), RECT{5, 5, 25, 25}, 3, 0xFF0000FF);
  EXPECT_EQ(wide.Rgb(5, 15), kBlue);
  EXPECT_EQ(wide.Rgb(6, 15), kBlue);
  EXPECT_EQ(wide.Rgb(9, 15), kWhite);
  EXPECT_EQ(wide.Rgb(15, 15), kWhite);
}

TEST(RenderOutlines, RoundRectTakesThePenWidthFirstAndHalfTheRoundWidthAsRadius) {
  // Pen 1, round 8 x 8: a thin outline whose corners are cut.
  Canvas thin(30, 30);
  UiRenderEngine::DrawRoundRect(thin.dc(), RECT{0, 0, 30, 30}, 1, 8, 8, 0xFF0000FF);
  EXPECT_TRUE(Inked(thin, 0, 15));
  EXPECT_TRUE(Inked(thin, 15, 0));
  EXPECT_TRUE(Inked(thin, 29, 15));
  EXPECT_TRUE(Inked(thin, 15, 29));
  EXPECT_FALSE(Inked(thin, 3, 15));  // one pixel of pen, not eight
  EXPECT_FALSE(Inked(thin, 15, 3));
  EXPECT_FALSE(Inked(thin, 0, 0));  // rounded corners
  EXPECT_FALSE(Inked(thin, 29, 29));
  EXPECT_FALSE(Inked(thin, 15, 15));

  // The round height does not shape the corner: only the width's half does.
  Canvas tall(30, 30);
  UiRenderEngine::DrawRoundRect(tall.dc(), RECT{0, 0, 30, 30}, 1, 8, 20, 0xFF0000FF);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) EXPECT_EQ(tall.Rgb(x, y), thin.Rgb(x, y)) << x << "," << y;

  // Round 0: a plain rectangle path, corners included.
  Canvas square(30, 30);
  UiRenderEngine::DrawRoundRect(square.dc(), RECT{0, 0, 30, 30}, 1, 0, 0, 0xFF0000FF);
  EXPECT_TRUE(Inked(square, 0, 0));
  EXPECT_TRUE(Inked(square, 0, 15));
  EXPECT_FALSE(Inked(square, 15, 15));
}

TEST(RenderOutlines, FilledRoundPathUsesThePenColourWhenTheFillHasNoAlpha) {
  Canvas c(30, 30);
  UiRenderEngine::DrawRoundRectPath(c.dc(), 0, 0, 29, 29, 4, 1, 0xFF0000FF, true, 0x00FF0000, 0);
  EXPECT_EQ(c.Rgb(15, 15), kBlue);
  Canvas red(30, 30);
  UiRenderEngine::DrawRoundRectPath(red.dc(), 0, 0, 29, 29, 4, 1, 0xFF0000FF, true, 0xFFFF0000, 0);
  EXPECT_EQ(red.Rgb(15, 15), 0xFF0000u);
  Canvas open(30, 30);
  UiRenderEngine::DrawRoundRectPath(open.dc(), 0, 0, 29, 29, 4, 1, 0xFF0000FF, false, 0xFFFF0000, 0);
  EXPECT_EQ(open.Rgb(15, 15), kWhite);
}

TEST(RenderOutlines, LinesRunFromTopLeftToBottomRightInTheColourRef) {
  Canvas c(30, 30);
  UiRenderEngine::DrawLine(c.dc(), RECT{2, 10, 20, 10}, 1, 0xFF112233);
  EXPECT_EQ(c.Rgb(2, 10), 0x112233u);  // ARGB repacked for GDI keeps the channels
  EXPECT_EQ(c.Rgb(19, 10), 0x112233u);
  EXPECT_EQ(c.Rgb(21, 10), kWhite);
  EXPECT_EQ(c.Rgb(10, 9), kWhite);
  EXPECT_EQ(c.Rgb(10, 11), kWhite);

  UiRenderEngine::DrawLine(c.dc(), RECT{5, 15, 5, 28}, 3, 0xFFFF0000);
  EXPECT_EQ(c.Rgb(5, 20), 0xFF0000u);
  EXPECT_EQ(c.Rgb(4, 20), 0xFF0000u);  // a wide pen grows to both sides
  EXPECT_EQ(c.Rgb(6, 20), 0xFF0000u);
  EXPECT_EQ(c.Rgb(8, 20), kWhite);

  // A diagonal passes its middle.
  UiRenderEngine::DrawLine(c.dc(), RECT{20, 20, 28, 28}, 1, 0xFF00FF00);
  EXPECT_EQ(c.Rgb(24, 24), 0x00FF00u);
  EXPECT_EQ(c.Rgb(24, 21), kWhite);
}

TEST(RenderClipping, RoundClipCutsTheCornersAndTheGuardRestoresTheClip) {
  Canvas c(40, 40);
  HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 40, 40};
  {
    UiRenderClip clip;
    // Paint rect: the left 30 columns; control rect: 0,0,39,39 with 16 x 16 corners.
    UiRenderClip::GenerateRoundClip(c.dc(), RECT{0, 0, 30, 40}, RECT{0, 0, 39, 39}, 16, 16, clip);
    ::FillRect(c.dc(), &all, red);
    EXPECT_EQ(c.Rgb(0, 0), kWhite);  // outside the rounded corner
    EXPECT_EQ(c.Rgb(1, 39), kWhite);
    EXPECT_EQ(c.Rgb(20, 20), 0xFF0000u);
    EXPECT_EQ(c.Rgb(0, 20), 0xFF0000u);  // the straight edge is inside
    EXPECT_EQ(c.Rgb(35, 20), kWhite);  // beyond the paint rect

    // The saved outer clip can be used for a moment and left again.
    HBRUSH blue = ::CreateSolidBrush(RGB(0, 0, 255));
    UiRenderClip::UseOldClipBegin(c.dc(), clip);
    RECT corner{0, 0, 2, 2};
    ::FillRect(c.dc(), &corner, blue);
    UiRenderClip::UseOldClipEnd(c.dc(), clip);
    RECT edge{36, 0, 40, 2};
    ::FillRect(c.dc(), &edge, blue);
    ::DeleteObject(blue);
    EXPECT_EQ(c.Rgb(0, 0), kBlue);
    EXPECT_EQ(c.Rgb(37, 1), kWhite);
  }
  // The guard is gone: the whole bitmap takes paint again.
  ::FillRect(c.dc(), &all, red);
  EXPECT_EQ(c.Rgb(0, 0), 0xFF0000u);
  EXPECT_EQ(c.Rgb(39, 39), 0xFF0000u);
  ::DeleteObject(red);
}

TEST(RenderClipping, NestedClipsOnlyNarrow) {
  Canvas c(40, 40);
  HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 40, 40};
  UiRenderClip outer;
  UiRenderClip::GenerateClip(c.dc(), RECT{0, 0, 20, 40}, outer);
  {
    UiRenderClip inner;
    UiRenderClip::GenerateClip(c.dc(), RECT{10, 0, 40, 40}, inner);
    ::FillRect(c.dc(), &all, red);
  }
  EXPECT_EQ(c.Rgb(5, 5), kWhite);
  EXPECT_EQ(c.Rgb(15, 5), 0xFF0000u);
  EXPECT_EQ(c.Rgb(25, 5), kWhite);
  // Back to the outer clip only.
  ::FillRect(c.dc(), &all, red);
  EXPECT_EQ(c.Rgb(5, 5), 0xFF0000u);
  EXPECT_EQ(c.Rgb(25, 5), kWhite);
  ::DeleteObject(red);
}

TEST(RenderBlend, SoftAlphaBlendMixesByConstantAndSourceAlpha) {
  // A 2 x 2 source of red at alpha 0x80 over white, stretched to 4 x 4 at (2, 2).
  Canvas src(2, 2, 0x80FF0000);
  struct Case {
    BYTE constant;
    DWORD expected;  // the blended pixel's colour
  } cases[] = {
      {255, 0xFF7F7F},  // k = 0x80 / 255
      {0, kWhite},      // k = 0: the destination stays
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.constant);
    Canvas dst(8, 8);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, k.constant, AC_SRC_ALPHA};
    ASSERT_TRUE(UiRenderEngine::SoftAlphaBlend(dst.dc(), 2, 2, 4, 4, src.dc(), 0, 0, 2, 2, bf));
    for (int y = 2; y < 6; ++y)
      for (int x = 2; x < 6; ++x) {
        DWORD p = dst.Pixel(x, y);
        EXPECT_EQ(p >> 24, 0u) << x << "," << y;  // the blend clears the alpha byte
        for (int shift = 0; shift <= 16; shift += 8)
          EXPECT_NEAR(static_cast<int>((p >> shift) & 0xFF), static_cast<int>((k.expected >> shift) & 0xFF), 1) << x << "," << y;
      }
    EXPECT_EQ(dst.Pixel(1, 1), 0xFFFFFFFFu);  // outside the destination rect
    EXPECT_EQ(dst.Pixel(6, 6), 0xFFFFFFFFu);
  }
}
