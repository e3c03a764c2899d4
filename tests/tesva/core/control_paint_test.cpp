// The control base's paint steps read back as pixels: background fills and
// gradients, the border choices and the rounded clip.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tesva/core/control.h"
#include "tesva/tesva_test_helpers.h"

using namespace Tesva;
using tesvatest::Canvas;

namespace {

// Paints a single control onto a white canvas and reads pixels back, so a white pixel means that
// nothing was drawn there. Painted does the shared work: it applies the attributes, sets the
// position, optionally gives focus, then paints once. The tests then compare exact colours for
// solid fills and straight borders, and ranges where blending or gradients round. Colours read
// back are 0xRRGGBB without alpha, while the attributes carry alpha in front.
constexpr DWORD kWhite = 0xFFFFFF;
constexpr DWORD kRed = 0xFF0000;
constexpr DWORD kBlue = 0x0000FF;

using Attributes = std::vector<std::pair<const wchar_t*, const wchar_t*>>;

// A control at rc with the given attributes, painted once onto a white canvas.
struct Painted {
  // The canvas reaches from the origin to rc's right and bottom edges, so the whole position can
  // be read back even when the paint rectangle is smaller.
  Painted(const Attributes& attributes, RECT rc, RECT paint, bool focused = false) : canvas(rc.right, rc.bottom) {
    // Attributes are applied in list order, which matters when a later one refines an earlier one,
    // as leftbordersize does after bordersize.
    for (const auto& [name, value] : attributes) control.SetAttribute(name, value);
    control.SetPos(rc, false);
    // Focus is given through the event a window would send, and before painting, because the
    // border colour depends on it.
    if (focused) {
      UiEvent e{};
      e.Type = UIEVENT_SETFOCUS;
      control.Event(e);
    }
    painted = control.Paint(canvas.dc(), paint);
  }
  DWORD operator()(int x, int y) const { return canvas.Rgb(x, y); }
  CControlUI control;
  Canvas canvas;
  bool painted = false;
};

// Splits 0xRRGGBB, whose byte order is the reverse of a GDI COLORREF.
int Red(DWORD rgb) { return (rgb >> 16) & 0xFF; }
int Green(DWORD rgb) { return (rgb >> 8) & 0xFF; }
int Blue(DWORD rgb) { return rgb & 0xFF; }

}  // namespace

TEST(ControlPaint, OpaqueBackgroundFillsThePaintRectAndTranslucentTheWholePosition) {
  const RECT pos{0, 0, 40, 20}, paint{0, 0, 20, 20};
  Painted opaque({{L"bkcolor", L"#FFFF0000"}}, pos, paint);
  EXPECT_EQ(opaque(10, 10), kRed);
  // x 30 lies inside the position but outside the paint rectangle, which ends at x 20.
  EXPECT_EQ(opaque(30, 10), kWhite);

  Painted half({{L"bkcolor", L"#80FF0000"}}, pos, paint);
  // Alpha 0x80 over white keeps red at 0xFF and lowers green to 255 - 128 = 127 (0x7F); the
  // tolerance of 3 leaves room for rounding.
  EXPECT_EQ(Red(half(30, 10)), 0xFF);
  EXPECT_NEAR(Green(half(30, 10)), 0x7F, 3);
  EXPECT_NEAR(Green(half(10, 10)), 0x7F, 3);

  Painted fore({{L"forecolor", L"#FF0000FF"}}, pos, paint);
  EXPECT_EQ(fore(30, 10), kBlue);  // the fore colour covers the position
}

TEST(ControlPaint, TwoColourGradientFollowsTheDirection) {
  struct Case {
    const wchar_t* gradient;
    // The points lie one pixel in from the ends, so the gradient has already moved slightly: about
    // 1/40 of the way, which the limits 0xE0 and 0x20 allow for.
    POINT first, second;  // where the first and the second colour show
  } cases[] = {
      {L"", {20, 1}, {20, 38}},
      {L"HOR", {1, 20}, {38, 20}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.gradient[0] ? "horizontal" : "vertical"));
    Painted p({{L"bkcolor", L"#FFFF0000"}, {L"bkcolor2", L"#FF0000FF"}, {L"gradient", k.gradient}}, RECT{0, 0, 40, 40},
              RECT{0, 0, 40, 40});
    EXPECT_GT(Red(p(k.first.x, k.first.y)), 0xE0);
    EXPECT_LT(Blue(p(k.first.x, k.first.y)), 0x20);
    EXPECT_GT(Blue(p(k.second.x, k.second.y)), 0xE0);
    EXPECT_LT(Red(p(k.second.x, k.second.y)), 0x20);
    // Across the direction the colour does not change.
    EXPECT_EQ(p(k.first.y, k.first.x), p(k.second.y, k.first.x));
  }
}

TEST(ControlPaint, ThreeColoursSplitThePositionAtMidHeight) {
  // The odd height of 51 puts the split at 51 / 2 = 25: rows 0 to 24 are the upper gradient and
  // rows 25 to 50 the lower one.
  Painted p({{L"bkcolor", L"#FFFF0000"}, {L"bkcolor2", L"#FF00FF00"}, {L"bkcolor3", L"#FF0000FF"}}, RECT{0, 0, 100, 51},
            RECT{0, 0, 100, 51});
  EXPECT_GT(Red(p(50, 0)), 0xE0);
  // The upper half mixes the first two colours only, the lower half the last two.
  for (int y = 0; y < 25; ++y) EXPECT_LT(Blue(p(50, y)), 0x08) << y;
  // Red belongs to the first colour alone, so it must not show from the split row down.
  for (int y = 25; y < 51; ++y) EXPECT_LT(Red(p(50, y)), 0x08) << y;
  EXPECT_GT(Green(p(50, 25)), 0xF0);  // the lower gradient starts at the middle colour
  // The last upper row has nearly reached the middle colour, so no visible seam is left at the
  // split.
  EXPECT_GT(Green(p(50, 24)), 0xE0);
  EXPECT_GT(Blue(p(50, 50)), 0xE0);
  // Row 12 is about halfway down the upper gradient, so red and green are both clearly present.
  EXPECT_GT(Red(p(50, 12)), 0x40);
  EXPECT_GT(Green(p(50, 12)), 0x40);
}

TEST(ControlPaint, BorderChoice) {
  const RECT pos{0, 0, 40, 20};
  // Four border sizes are read as left, top, right, bottom: "0,1,1,0" draws the top and right
  // lines and leaves the other two edges white.
  struct Case {
    const char* what;
    Attributes attributes;
    bool focused;
    // Left edge, top edge, right edge (x 39), bottom edge (y 19), centre.
    DWORD left, top, right, bottom;
  } cases[] = {
      {"border rectangle", {{L"bordersize", L"1"}, {L"bordercolor", L"#FF0000FF"}}, false, kBlue, kBlue, kBlue, kBlue},
      {"focus colour when focused",
       {{L"bordersize", L"1"}, {L"bordercolor", L"#FF0000FF"}, {L"focusbordercolor", L"#FFFF0000"}},
       true, kRed, kRed, kRed, kRed},
      {"border colour when not focused",
       {{L"bordersize", L"1"}, {L"bordercolor", L"#FF0000FF"}, {L"focusbordercolor", L"#FFFF0000"}},
       false, kBlue, kBlue, kBlue, kBlue},
      {"per-side lines", {{L"bordersize", L"0,1,1,0"}, {L"bordercolor", L"#FF0000FF"}}, false, kWhite, kBlue, kBlue, kWhite},
      {"per-side lines for the left and bottom",
       {{L"bordersize", L"1,0,0,1"}, {L"bordercolor", L"#FF0000FF"}},
       false, kBlue, kWhite, kWhite, kBlue},
      {"focus rectangle wins over per-side lines",
       {{L"bordersize", L"1"}, {L"leftbordersize", L"1"}, {L"bordercolor", L"#FF0000FF"}, {L"focusbordercolor", L"#FFFF0000"}},
       true, kRed, kRed, kRed, kRed},
      {"no size draws nothing",
       {{L"bordersize", L"0"}, {L"bordercolor", L"#FF0000FF"}, {L"focusbordercolor", L"#FFFF0000"}},
       true, kWhite, kWhite, kWhite, kWhite},
      {"no colour draws nothing", {{L"bordersize", L"2"}}, false, kWhite, kWhite, kWhite, kWhite},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Painted p(k.attributes, pos, pos, k.focused);
    EXPECT_EQ(p(0, 10), k.left);
    EXPECT_EQ(p(20, 0), k.top);
    // Right and bottom are exclusive, so 39 and 19 are the last pixels inside a 40 by 20 position.
    EXPECT_EQ(p(39, 10), k.right);
    EXPECT_EQ(p(20, 19), k.bottom);
    // No case sets a background, so the centre stays white whatever the border does.
    EXPECT_EQ(p(20, 10), kWhite);
  }
}

TEST(ControlPaint, RoundedBorderIsAThinOutlineWithRoundCorners) {
  Painted p({{L"bordersize", L"1"}, {L"borderround", L"8,8"}, {L"bordercolor", L"#FF0000FF"}}, RECT{0, 0, 40, 30},
            RECT{0, 0, 40, 30});
  // Any drawn colour passes on the edges; what counts is that the outline reaches all four sides.
  EXPECT_NE(p(0, 15), kWhite);
  EXPECT_NE(p(20, 0), kWhite);
  EXPECT_NE(p(39, 15), kWhite);
  EXPECT_NE(p(20, 29), kWhite);
  EXPECT_EQ(p(3, 15), kWhite);  // a pen of the border size, not of the round size
  EXPECT_EQ(p(20, 3), kWhite);
  // The corner pixels lie outside the curve and stay white.
  EXPECT_EQ(p(0, 0), kWhite);
  EXPECT_EQ(p(39, 29), kWhite);
  EXPECT_EQ(p(20, 15), kWhite);
}

TEST(ControlPaint, BorderRoundClipsEveryStepAndTheClipIsRestored) {
  Painted round({{L"bkcolor", L"#FFFF0000"}, {L"borderround", L"12,12"}}, RECT{0, 0, 40, 30}, RECT{0, 0, 40, 30});
  EXPECT_TRUE(round.painted);
  EXPECT_EQ(round(0, 0), kWhite);
  EXPECT_EQ(round(39, 29), kWhite);
  EXPECT_EQ(round(20, 15), kRed);
  // The middle of the left edge is filled, so the clip cuts away just the corners.
  EXPECT_EQ(round(0, 15), kRed);
  // After painting the whole canvas can be drawn on again.
  HBRUSH blue = ::CreateSolidBrush(RGB(0, 0, 255));
  RECT all{0, 0, 40, 30};
  ::FillRect(round.canvas.dc(), &all, blue);
  ::DeleteObject(blue);
  // This corner was clipped a moment ago; a clip left on the device context would keep it white.
  EXPECT_EQ(round(0, 0), kBlue);

  Painted square({{L"bkcolor", L"#FFFF0000"}, {L"borderround", L"0,0"}}, RECT{0, 0, 40, 30}, RECT{0, 0, 40, 30});
  // A round size of zero means no clip, so the corner is filled.
  EXPECT_EQ(square(0, 0), kRed);
}

TEST(ControlPaint, PaintRectAndStopControl) {
  Painted outside({{L"bkcolor", L"#FFFF0000"}}, RECT{0, 0, 40, 20}, RECT{50, 50, 60, 60});
  // Having nothing to draw still counts as success; false is kept for the stop control below.
  EXPECT_TRUE(outside.painted);
  EXPECT_EQ(outside(10, 10), kWhite);

  CControlUI c;
  c.SetAttribute(L"bkcolor", L"#FFFF0000");
  c.SetPos(RECT{0, 0, 10, 10}, false);
  Canvas canvas(10, 10);
  // The control is its own stop control, so Paint returns false before drawing anything.
  EXPECT_FALSE(c.Paint(canvas.dc(), RECT{0, 0, 10, 10}, &c));
  EXPECT_EQ(canvas.Rgb(5, 5), kWhite);
}
