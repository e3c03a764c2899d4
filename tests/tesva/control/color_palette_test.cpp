// The colour palette: the chosen colour, attribute limits, dragging the
// thumbs, the notification on release and the painted field.
#include <gtest/gtest.h>

#include "tesva/control/color_palette.h"
#include "tesva/control/control_test_support.h"

using namespace Tesva;
using namespace controltest;

namespace {
CColorPaletteUI* Palette(WindowTree& t) {
  return static_cast<CColorPaletteUI*>(t[L"pal"]->GetInterface(L"ColorPalette"));
}
}  // namespace

TEST(ColorPalette, FreshPaletteIsCyanAndAttributesAreBounded) {
  CColorPaletteUI p;
  DWORD c = p.GetSelectColor();
  EXPECT_EQ(c >> 24, 0xFFu);
  EXPECT_EQ((c >> 16) & 0xFF, 0u);
  EXPECT_GE((c >> 8) & 0xFF, 254u);
  EXPECT_GE(c & 0xFF, 254u);
  EXPECT_EQ(p.GetInterface(L"colorpalette"), nullptr);  // the name is case-sensitive
  EXPECT_EQ(p.GetInterface(L"ColorPalette"), &p);
  p.SetAttribute(L"barheight", L"400");
  EXPECT_EQ(p.GetBarHeight(), 150);
  p.SetAttribute(L"palletheight", L"120");
  EXPECT_EQ(p.GetPalletHeight(), 120);
  p.SetAttribute(L"thumbimage", L"images/red.png");
  EXPECT_STREQ(p.GetThumbImage(), L"images/red.png");
}

TEST(ColorPalette, DraggingPicksHueLightnessAndASaturationWithinItsEnds) {
  // 360 wide: one pixel per degree; a 200-pixel palette, a 10-pixel bar.
  WindowTree t(L"<ColorPalette name=\"pal\"/>", RECT{0, 0, 360, 240});
  Notifications n;
  t.w.pm.AddNotifier(&n);
  CColorPaletteUI* p = Palette(t);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetPalletThumb().x, 180);
  EXPECT_EQ(p->GetPalletThumb().y, 100);

  Send(p, UIEVENT_BUTTONDOWN, 120, 100);
  EXPECT_EQ(p->GetHue(), 120);
  EXPECT_EQ(p->GetLightness(), 100);
  Send(p, UIEVENT_MOUSEMOVE, 240, 50);
  EXPECT_EQ(p->GetHue(), 240);
  EXPECT_EQ(p->GetLightness(), 150);
  Send(p, UIEVENT_MOUSEMOVE, 500, 500);  // outside: the palette keeps its colour
  EXPECT_EQ(p->GetHue(), 240);
  Send(p, UIEVENT_BUTTONUP, 500, 500);
  tesvatest::PumpMessages();
  ASSERT_EQ(n.Count(L"colorchanged"), 1);
  EXPECT_EQ(n.got.back().wParam, p->GetSelectColor());

  Send(p, UIEVENT_BUTTONDOWN, 90, 235);
  EXPECT_EQ(p->GetSaturation(), 50);
  Send(p, UIEVENT_MOUSEMOVE, -40, 100);
  EXPECT_EQ(p->GetSaturation(), 0);
  Send(p, UIEVENT_MOUSEMOVE, 900, 100);
  EXPECT_EQ(p->GetSaturation(), 200);
  Send(p, UIEVENT_BUTTONUP, 900, 100);
  // Moving without a button held drags nothing.
  Send(p, UIEVENT_MOUSEMOVE, 10, 235);
  EXPECT_EQ(p->GetSaturation(), 200);

  // The gap between palette and bar changes nothing.
  Send(p, UIEVENT_BUTTONDOWN, 30, 215);
  Send(p, UIEVENT_MOUSEMOVE, 60, 20);
  EXPECT_EQ(p->GetHue(), 240);
  EXPECT_EQ(p->GetLightness(), 150);
  EXPECT_EQ(p->GetSaturation(), 200);
  Send(p, UIEVENT_BUTTONUP, 60, 20);
  t.w.pm.RemoveNotifier(&n);
}

TEST(ColorPalette, PaintsHuesAcrossAndLightnessUpward) {
  WindowTree t(L"<ColorPalette name=\"pal\" barheight=\"20\"/>", RECT{0, 0, 360, 240});
  CColorPaletteUI* p = Palette(t);
  tesvatest::Canvas c(360, 240);
  p->PaintBkColor(c.dc());
  EXPECT_TRUE(Near(c.Rgb(0, 100), 0xFF0000, 20));    // hue 0, half lightness
  EXPECT_TRUE(Near(c.Rgb(120, 100), 0x00FF00, 20));  // hue 120
  EXPECT_TRUE(Near(c.Rgb(240, 100), 0x0000FF, 20));  // hue 240
  EXPECT_GT(c.Rgb(120, 3) & 0xFF, 200u);             // near the top: almost white
  EXPECT_LT((c.Rgb(120, 196) >> 8) & 0xFF, 40u);     // near the bottom: almost black
  // The bar runs from grey (no saturation) to the full hue (cyan).
  DWORD grey = c.Rgb(2, 230);
  EXPECT_TRUE(Near(grey, 0x7F7F7F, 20));
  EXPECT_TRUE(Near(c.Rgb(355, 230), 0x00FFFF, 30));
}
