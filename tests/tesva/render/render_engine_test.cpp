// The render engine checked as pixels in off-screen bitmaps.
#include "tesva/render/render_engine.h"

#include <gtest/gtest.h>

#include <set>

#include "tesva/core/dialog_builder.h"
#include "tesva/core/paint_manager.h"
#include "tesva/tesva_test_helpers.h"

namespace Tesva {
// One switch for the whole process. The gradient test turns it on and must turn it off again, or
// gradients drawn by later tests would still see it set.
extern bool g_tesvaForceGradientBands;
}

using namespace Tesva;
using tesvatest::Canvas;

namespace {

// Compares blue, green and red one by one at shifts 0, 8 and 16 and ignores the top byte, so alpha
// never decides a match. The tolerance is inclusive: 0x7F against 0x85 passes with the default of
// 6, while 0x86 fails.
bool Near(DWORD rgb, DWORD expected, int tolerance = 6) {
  for (int shift = 0; shift <= 16; shift += 8) {
    // The channels become signed ints before the subtraction; as DWORDs a negative difference
    // would wrap to a huge value.
    int a = static_cast<int>((rgb >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
    if (abs(a - b) > tolerance) return false;
  }
  return true;
}

// Resource settings are static on CPaintManagerUI, so they are reset on both sides of a test to
// keep one test's skin out of the next. The archive bytes sit in a member because SetResourceZip
// receives a raw pointer into them; TearDown runs before that member is destroyed.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CPaintManagerUI::ResetResourceSettingsForTesting();
    zip_ = testsupport::ReadFile(tesvatest::Fixture(L"skin.zip"));
    CPaintManagerUI::SetResourceZip(zip_.data(), static_cast<unsigned>(zip_.size()));
  }
  void TearDown() override { CPaintManagerUI::ResetResourceSettingsForTesting(); }
  std::string zip_;
};

}  // namespace

TEST_F(RenderTest, ColourFillsHonourAlpha) {
  Canvas c(20, 10);
  UiRenderEngine::DrawColor(c.dc(), RECT{0, 0, 10, 10}, 0x00FFFFFF);
  // Black at alpha zero would show on the white ground if it were painted, so the white pixel read
  // next proves that the fill was skipped.
  UiRenderEngine::DrawColor(c.dc(), RECT{0, 0, 10, 10}, 0x00000000);
  EXPECT_TRUE(Near(c.Rgb(5, 5), 0xFFFFFF));
  UiRenderEngine::DrawColor(c.dc(), RECT{0, 0, 10, 10}, 0xFFFF0000);
  EXPECT_TRUE(Near(c.Rgb(5, 5), 0xFF0000));
  UiRenderEngine::DrawColor(c.dc(), RECT{10, 0, 20, 10}, 0x80FF0000);
  // Alpha 0x80 is 128/255, about 0.5: red stays at 255, while green and blue drop from 255 to
  // about 127, which is 0x7F.
  EXPECT_TRUE(Near(c.Rgb(15, 5), 0xFF7F7F, 3));
}

TEST_F(RenderTest, GradientsRunFromFirstToSecondColour) {
  Canvas c(64, 16);
  // With false the colours run across the width: blue is near 0 at x = 1 and near 255 at x = 62.
  UiRenderEngine::DrawGradient(c.dc(), RECT{0, 0, 64, 16}, 0xFF000000, 0xFF0000FF, false, 16);
  EXPECT_LT(c.Rgb(1, 8) & 0xFF, 0x20u);
  EXPECT_GT(c.Rgb(62, 8) & 0xFF, 0xE0u);
  // From here the gradient is drawn in bands. The checks up to the reset are EXPECTs, which do not
  // leave the test on failure, so the reset is still reached.
  g_tesvaForceGradientBands = true;
  Canvas bands(64, 16);
  UiRenderEngine::DrawGradient(bands.dc(), RECT{0, 0, 64, 16}, 0xFF000000, 0xFF0000FF, true, 5);
  std::set<DWORD> colours;
  // Reads one pixel per row down a single column. Rows of the same band fall together in the set,
  // so its size is the number of bands.
  for (int y = 0; y < 16; ++y) colours.insert(bands.Rgb(10, y));
  EXPECT_EQ(colours.size(), 4u);  // five steps give four bands
  EXPECT_LT(bands.Rgb(10, 0) & 0xFF, 0x80u);  // nearest the first colour at the top
  // The last band carries the second colour exactly, not a step short of it.
  EXPECT_EQ(bands.Rgb(10, 15) & 0xFF, 0xFFu);
  g_tesvaForceGradientBands = false;
  Canvas none(8, 8);
  // Both ends have alpha zero, so nothing is drawn and the ground stays white, although the colour
  // bytes are red and blue.
  UiRenderEngine::DrawGradient(none.dc(), RECT{0, 0, 8, 8}, 0x00FF0000, 0x000000FF, false, 16);
  EXPECT_EQ(none.Rgb(4, 4), 0xFFFFFFu);
}

TEST_F(RenderTest, NineGridStretchesBordersAndHonoursTheHole) {
  CPaintManagerUI pm;
  Canvas c(100, 60);
  RECT item{0, 0, 100, 60};
  // Ten-pixel borders on a 100 x 60 item leave a middle of 80 x 40, from 10,10 to 90,50. The
  // probes below lie well inside their cells, so smoothing at the seams does not reach them.
  ASSERT_TRUE(UiRenderEngine::DrawImageString(c.dc(), &pm, item, item, L"file='images/grid.png' corner='10,10,10,10'"));
  EXPECT_TRUE(Near(c.Rgb(2, 2), 0xFF0000));     // top-left corner
  EXPECT_TRUE(Near(c.Rgb(50, 2), 0x00FF00));    // top edge, stretched
  EXPECT_TRUE(Near(c.Rgb(97, 2), 0xFFFF00));    // top-right corner
  EXPECT_TRUE(Near(c.Rgb(2, 30), 0xFF00FF));    // left edge
  EXPECT_TRUE(Near(c.Rgb(50, 30), 0x0000FF));   // middle
  EXPECT_TRUE(Near(c.Rgb(97, 57), 0x000080));   // bottom-right corner
  Canvas hole(100, 60);
  // The hole leaves out only the middle cell: the centre keeps the white ground while the corner
  // is still drawn.
  UiRenderEngine::DrawImageString(hole.dc(), &pm, item, item, L"file='images/grid.png' corner='10,10,10,10' hole='true'");
  EXPECT_TRUE(Near(hole.Rgb(50, 30), 0xFFFFFF));
  EXPECT_TRUE(Near(hole.Rgb(2, 2), 0xFF0000));
  // The source rect picks the middle square only.
  Canvas src(20, 20);
  RECT small{0, 0, 20, 20};
  UiRenderEngine::DrawImageString(src.dc(), &pm, small, small, L"file='images/grid.png' source='10,10,20,20'");
  EXPECT_TRUE(Near(src.Rgb(1, 1), 0x0000FF));
  EXPECT_FALSE(UiRenderEngine::DrawImageString(src.dc(), &pm, small, small, L"file='images/none.png'"));
  // A null manager makes the call return false even for an image that the other tests load.
  EXPECT_FALSE(UiRenderEngine::DrawImageString(src.dc(), nullptr, small, small, L"images/red.png"));
}

TEST_F(RenderTest, TilingRepeatsTheMiddleAndCutsTheLastTile) {
  CPaintManagerUI pm;
  Canvas c(25, 4);
  RECT item{0, 0, 25, 4};
  // A width of 25 takes two full ten-pixel tiles and half of a third. Columns 0, 10 and 20 start a
  // tile, and columns 4 and 24 share the same place within one, so the cut tile must be clipped,
  // not squeezed.
  ASSERT_TRUE(UiRenderEngine::DrawImageString(c.dc(), &pm, item, item, L"file='images/stripe.png' xtiled='true'"));
  EXPECT_EQ(c.Rgb(0, 1), c.Rgb(10, 1));
  EXPECT_EQ(c.Rgb(0, 1), c.Rgb(20, 1));
  EXPECT_EQ(c.Rgb(4, 1), c.Rgb(24, 1));
  // Two columns of one tile must differ; otherwise a plain image would satisfy the equalities
  // above without any tiling.
  EXPECT_NE(c.Rgb(0, 1), c.Rgb(9, 1));
}

TEST_F(RenderTest, MaskFadeAndDestination) {
  CPaintManagerUI pm;
  Canvas c(10, 10);
  RECT item{0, 0, 10, 10};
  ASSERT_TRUE(UiRenderEngine::DrawImageString(c.dc(), &pm, item, item, L"file='images/mask.png' mask='#FFFF00FF'"));
  EXPECT_TRUE(Near(c.Rgb(2, 5), 0xFFFFFF));  // the masked colour is transparent
  EXPECT_TRUE(Near(c.Rgb(7, 5), 0x00FF00));
  Canvas noAlphaMask(10, 10);
  CPaintManagerUI other;  // images are cached by name: a second manager loads afresh
  UiRenderEngine::DrawImageString(noAlphaMask.dc(), &other, item, item, L"file='images/mask.png' mask='#FF00FF'");
  EXPECT_TRUE(Near(noAlphaMask.Rgb(2, 5), 0xFF00FF));  // without the alpha byte nothing opaque matches

  Canvas faded(10, 10);
  // A fade of 128 acts as an alpha of about one half: opaque red over white gives 0xFF7F7F, as
  // with a half-transparent colour fill.
  UiRenderEngine::DrawImageString(faded.dc(), &pm, item, item, L"file='images/red.png' fade='128'");
  EXPECT_TRUE(Near(faded.Rgb(5, 5), 0xFF7F7F, 4));

  Canvas dest(20, 20);
  RECT big{0, 0, 20, 20};
  // The second string adds to the first. Its dest numbers are edges, not a position and a size: a
  // 10 x 10 box at 5,5 would cover 12,12, which has to stay white.
  UiRenderEngine::DrawImageString(dest.dc(), &pm, big, big, L"images/red.png", L"dest='5,5,10,10'");
  EXPECT_TRUE(Near(dest.Rgb(7, 7), 0xFF0000));
  EXPECT_TRUE(Near(dest.Rgb(2, 2), 0xFFFFFF));
  EXPECT_TRUE(Near(dest.Rgb(12, 12), 0xFFFFFF));

  RECT aligned{};
  // Right and bottom alignment subtracts the image size and the padding from the far edges: left
  // is 100 - 16 - 4 = 80 and top is 50 - 16 - 4 = 30.
  UiRenderEngine::AlignImageRect(RECT{0, 0, 100, 50}, SIZE{16, 16}, L"right bottom", RECT{0, 0, 4, 4}, aligned);
  EXPECT_EQ(aligned.left, 80);
  EXPECT_EQ(aligned.top, 30);
  EXPECT_EQ(aligned.right, 96);
  EXPECT_EQ(aligned.bottom, 46);
}

TEST_F(RenderTest, TextMeasuringAndMarkup) {
  CPaintManagerUI pm;
  pm.AddFont(1, L"Tahoma", 14, false, false, false);
  Canvas c(300, 100);
  SIZE plain = UiRenderEngine::GetTextSize(c.dc(), &pm, L"bold", 1);
  EXPECT_GT(plain.cx, 10);
  // Without a manager the measured width is zero.
  EXPECT_EQ(UiRenderEngine::GetTextSize(c.dc(), nullptr, L"x", 1).cx, 0);

  RECT rc{0, 0, 9999, 100};
  int links = 0;
  // DT_CALCRECT writes the measured size back into the rect, so the loose right edge of 9999
  // shrinks to the text width. No link arrays are passed, and the count of zero says so.
  UiRenderEngine::DrawHtmlText(c.dc(), &pm, rc, L"bold", 0xFF000000, nullptr, nullptr, links, 1, DT_CALCRECT);
  EXPECT_NEAR(rc.right, plain.cx, 1);
  RECT bold{0, 0, 9999, 100};
  UiRenderEngine::DrawHtmlText(c.dc(), &pm, bold, L"<b>bold</b>", 0xFF000000, nullptr, nullptr, links, 1, DT_CALCRECT);
  EXPECT_GT(bold.right, rc.right);
  RECT two{0, 0, 9999, 100};
  UiRenderEngine::DrawHtmlText(c.dc(), &pm, two, L"a<n>b", 0xFF000000, nullptr, nullptr, links, 1, DT_CALCRECT);
  RECT one{0, 0, 9999, 100};
  // Single-line mode ignores the break tag, so the same markup measures lower here than in the
  // call before.
  UiRenderEngine::DrawHtmlText(c.dc(), &pm, one, L"a<n>b", 0xFF000000, nullptr, nullptr, links, 1, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(two.bottom, one.bottom);
  RECT br{0, 0, 9999, 100};
  UiRenderEngine::DrawHtmlText(c.dc(), &pm, br, L"<br>", 0xFF000000, nullptr, nullptr, links, 1, DT_CALCRECT);
  EXPECT_GT(br.right, 5);  // not a tag: drawn as text
}

TEST_F(RenderTest, EllipsisWrappingAndCalcRect) {
  CPaintManagerUI pm;
  pm.AddFont(1, L"Tahoma", 14, false, false, false);
  Canvas c(400, 200);
  int links = 0;
  // Measuring grows the rect past its bottom when the text needs it.
  RECT tall{0, 0, 60, 10};
  // The width of 60 is a limit that wrapping keeps to, while the height of 10 is only a start that
  // measuring may exceed.
  UiRenderEngine::DrawHtmlText(c.dc(), &pm, tall, L"one two three four five six", 0xFF000000, nullptr, nullptr, links, 1,
                               DT_CALCRECT | DT_WORDBREAK);
  EXPECT_GT(tall.bottom, 40);
  EXPECT_LE(tall.right, 60);
  // A cut run ends in "...": the drawn ink reaches the right edge region.
  Canvas e(80, 30);
  RECT rc{0, 0, 80, 30};
  UiRenderEngine::DrawHtmlText(e.dc(), &pm, rc, L"WWWWWWWWWWWWWWWWWWWW", 0xFF000000, nullptr, nullptr, links, 1,
                               DT_SINGLELINE | DT_END_ELLIPSIS);
  // Starts at zero, so a canvas without ink fails the lower limit below.
  int inkRight = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x)
      if (e.Rgb(x, y) != 0xFFFFFF && x > inkRight) inkRight = x;
  EXPECT_GT(inkRight, 40);
  EXPECT_LT(inkRight, 80);
  // A link that wraps takes two slots with the same target.
  RECT wrap{0, 0, 60, 200};
  RECT linkRects[4] = {};
  UiString targets[4];
  // The count works both ways: it goes in as the number of slots in the arrays and comes back as
  // the number filled.
  int n = 4;
  UiRenderEngine::DrawHtmlText(c.dc(), &pm, wrap, L"<a t>aaaaaaaaaaaaaaaaaaaaaaaa</a>", 0xFF000000, linkRects, targets, n, 1, 0);
  // Stops the test here if the link did not wrap, since the checks below read the second slot.
  ASSERT_GE(n, 2);
  EXPECT_STREQ(targets[0], L"t");
  EXPECT_STREQ(targets[1], L"t");
  EXPECT_GT(linkRects[1].top, linkRects[0].top);
}

TEST_F(RenderTest, MarkupColourTagIsUnsigned) {
  // Both values have the top bit set and lie above 0x7FFFFFFF, so a signed 32-bit parse could not
  // hold them. The second call also shows that the leading # may be left out.
  EXPECT_EQ(UiRenderEngine::ParseMarkupColor(L"#FFFF0000"), 0xFFFF0000u);
  EXPECT_EQ(UiRenderEngine::ParseMarkupColor(L"80FF0000"), 0x80FF0000u);
  CPaintManagerUI pm;
  // A large bold font gives strokes with solid interiors, so enough pixels carry the full text
  // colour and not just a smoothed edge.
  pm.AddFont(1, L"Tahoma", 30, true, false, false);
  for (const wchar_t* text : {L"<c #FFFF0000>XX</c>", L"<c #80FF0000>XX</c>"}) {
    Canvas c(100, 50);
    RECT rc{0, 0, 100, 50};
    int links = 0;
    // The base colour is black, so red ink can come only from the tag.
    UiRenderEngine::DrawHtmlText(c.dc(), &pm, rc, text, 0xFF000000, nullptr, nullptr, links, 1, DT_SINGLELINE);
    int red = 0, other = 0;
    for (int y = 0; y < 50; ++y) {
      for (int x = 0; x < 100; ++x) {
        DWORD p = c.Rgb(x, y);
        if (p == 0xFFFFFF) continue;
        // Demands strong red with little green or blue. A half blend with white would leave green
        // near 0x7F and fail, so the second text shows that the tag's alpha does not thin the ink.
        if (((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40) ++red;
        else ++other;
      }
    }
    EXPECT_GT(red, 20) << text;
  }
}

TEST_F(RenderTest, LinksReportTheirRects) {
  CPaintManagerUI pm;
  Canvas c(300, 100);
  RECT rc{0, 0, 300, 100};
  RECT linkRects[4] = {};
  UiString targets[4];
  int links = 4;
  UiRenderEngine::DrawHtmlText(c.dc(), &pm, rc, L"see <a home>the page</a> now", 0xFF000000, linkRects, targets, links, -1, 0);
  ASSERT_EQ(links, 1);
  EXPECT_STREQ(targets[0], L"home");
  EXPECT_GT(linkRects[0].right, linkRects[0].left);
  // The words before the tag push the link to the right, so its rect must not start at the line's
  // left edge.
  EXPECT_GT(linkRects[0].left, 0);
}

TEST_F(RenderTest, GeneratedBitmapsCopyTheAreaAndApplyTheFilter) {
  tesvatest::ManagedWindow w;
  ASSERT_TRUE(w.Open(200, 100, false));
  UiDialogBuilder builder;
  CControlUI* root = builder.Create(L"<Window><HorizontalLayout><Control name=\"red\" width=\"100\" "
                                    L"bkcolor=\"#FFFF0000\"/><Control name=\"blue\" bkcolor=\"#FF0000FF\"/>"
                                    L"</HorizontalLayout></Window>",
                                    nullptr, nullptr, &w.pm);
  w.pm.AttachDialog(root);
  // Places the children before any bitmap is made: red takes its fixed 100 pixels and blue the
  // rest, so the two meet at x = 100.
  root->SetPos(RECT{0, 0, 200, 100}, false);
  // Reads a pixel straight from the bitmap's memory, which works because the bitmap is a DIB
  // section with four bytes per pixel. The bytes lie as blue, green, red; RGB() puts red lowest,
  // so expected colours must be built with RGB() too.
  auto pixel = [](HBITMAP bitmap, int x, int y) {
    BITMAP info{};
    ::GetObjectW(bitmap, sizeof(info), &info);
    const auto* bits = static_cast<const BYTE*>(info.bmBits);
    // A top-down section has rows from the top; a bottom-up one from the bottom.
    const int row = info.bmHeight < 0 ? y : info.bmHeight - 1 - y;
    const BYTE* p = bits + row * info.bmWidthBytes + x * 4;
    return RGB(p[2], p[1], p[0]);
  };
  // The whole tree, cut to the area that straddles both controls.
  HBITMAP tree = UiRenderEngine::GenerateBitmap(&w.pm, RECT{90, 10, 110, 30}, nullptr, 0);
  ASSERT_NE(tree, nullptr);
  BITMAP info{};
  ::GetObjectW(tree, sizeof(info), &info);
  EXPECT_EQ(info.bmWidth, 20);
  EXPECT_EQ(std::abs(info.bmHeight), 20);
  // Bitmap x counts from the area's left edge at 90: x = 2 is window column 92, in red, and x = 17
  // is column 107, in blue.
  EXPECT_TRUE(Near(pixel(tree, 2, 5), RGB(255, 0, 0)));
  EXPECT_TRUE(Near(pixel(tree, 17, 5), RGB(0, 0, 255)));
  ::DeleteObject(tree);
  // One control with an opaque filter colour over it.
  HBITMAP one = UiRenderEngine::GenerateBitmap(&w.pm, w.pm.FindControl(L"blue"), RECT{100, 0, 200, 100}, 0xFF00FF00);
  ASSERT_NE(one, nullptr);
  EXPECT_TRUE(Near(pixel(one, 50, 50), RGB(0, 255, 0)));
  ::DeleteObject(one);
  HBITMAP plain = UiRenderEngine::GenerateBitmap(&w.pm, w.pm.FindControl(L"blue"), RECT{100, 0, 200, 100}, 0x00FFFFFF);
  EXPECT_TRUE(Near(pixel(plain, 50, 50), RGB(0, 0, 255)));  // a filter without alpha is no filter
  ::DeleteObject(plain);
}

TEST(HslColours, AdjustColorArithmetic) {
  // A hue of 180 and 100 for the other two are the neutral settings and return the colour
  // unchanged.
  EXPECT_EQ(UiRenderEngine::AdjustColor(0xFF123456, 180, 100, 100), 0xFF123456u);
  float h, s, l;
  UiRenderEngine::RgbToHsl(0xFF0000FF, &h, &s, &l);
  EXPECT_NEAR(h, 240.0f, 0.01f);
  EXPECT_NEAR(l, 0.5f, 0.01f);
  // Blue shifted by +180 degrees is yellow; the alpha byte stays.
  DWORD yellow = UiRenderEngine::AdjustColor(0x800000FF, 360, 100, 100);
  // The shift is the hue argument less 180, so 360 turns blue's 240 degrees to 420, which wraps to
  // 60, yellow. The channel limits below leave one step for float rounding.
  EXPECT_EQ(yellow >> 24, 0x80u);
  EXPECT_GE((yellow >> 16) & 0xFF, 0xFEu);
  EXPECT_GE((yellow >> 8) & 0xFF, 0xFEu);
  EXPECT_LE(yellow & 0xFF, 1u);
  DWORD black = 0xFF000000;
  // Changes its argument in place: a colour whose RGB part is zero gets a blue of 1, and its alpha
  // stays.
  BumpZeroRgbColor(black);
  EXPECT_EQ(black, 0xFF000001u);
}
