// Labels: text style attributes, sizing to the text, default colours.
// Progress bars: value range, percentage text, filled part as pixels.
#include <gtest/gtest.h>

#include <string>

#include "tesva/control/label.h"
#include "tesva/control/progress.h"
#include "tesva/render/render_engine.h"
#include "tesva/tesva_test_helpers.h"

using namespace Tesva;
using tesvatest::Canvas;
using tesvatest::Tree;

namespace {

// A label tree inside a real window, so that text can be measured.
struct WindowTree {
  // The snippet is wrapped in a Window element, built with the window's manager and attached to
  // it, which is what lets Label find controls by name. The checks use EXPECT because gtest's
  // ASSERT macros return from the function and cannot be used in a constructor.
  explicit WindowTree(const wchar_t* xml) {
    EXPECT_TRUE(window.Open(400, 200));
    std::wstring text = std::wstring(L"<Window>") + xml + L"</Window>";
    UiDialogBuilder builder;
    root = builder.Create(text.c_str(), nullptr, nullptr, &window.pm);
    if (root) window.pm.AttachDialog(root);
  }
  // Gives null both for an unknown name and for a control that is not a label.
  CLabelUI* Label(const wchar_t* name) {
    CControlUI* c = window.pm.FindControl(name);
    return c ? static_cast<CLabelUI*>(c->GetInterface(L"Label")) : nullptr;
  }
  tesvatest::ManagedWindow window;
  CControlUI* root = nullptr;
};

// Green must lead both other channels by more than 40. Full 0x00C000 passes with 192 against 0,
// while white and black fail because their channels are equal.
bool IsGreenish(DWORD rgb) {
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return g > r + 40 && g > b + 40;
}

}  // namespace

TEST(Label, ClassInterfaceAndFactory) {
  Tree t(L"<HorizontalLayout><Label name=\"l\"/><Progress name=\"p\"/></HorizontalLayout>", RECT{0, 0, 100, 20});
  CControlUI* l = t[L"l"];
  CControlUI* p = t[L"p"];
  ASSERT_NE(l, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(l->GetClass(), L"LabelUI");
  EXPECT_STREQ(p->GetClass(), L"ProgressUI");
  // These names are matched without regard to case. A progress bar also answers to the label
  // interface, but a label does not answer to Progress.
  EXPECT_NE(l->GetInterface(L"label"), nullptr);
  EXPECT_EQ(l->GetInterface(L"Progress"), nullptr);
  EXPECT_NE(p->GetInterface(L"LABEL"), nullptr);
  // The cursor flag is reported only while the control is enabled.
  EXPECT_EQ(l->GetControlFlags(), static_cast<UINT>(UIFLAG_SETCURSOR));
  l->SetEnabled(false);
  EXPECT_EQ(l->GetControlFlags(), 0u);
}

TEST(Label, StyleAttributesSetTheDrawTextBits) {
  // The styles are compared as whole values, so a stray bit fails as well as a missing one.
  // DT_LEFT and DT_TOP are 0, so "left" and "top" show only as the absence of the other alignment
  // bits. Attributes act in the order they are written, which is why swapping valign and wordbreak
  // gives different results.
  struct Case {
    const wchar_t* attrs;
    UINT style;
  } cases[] = {
      {L"", DT_VCENTER | DT_SINGLELINE},
      {L"align=\"center\"", DT_VCENTER | DT_SINGLELINE | DT_CENTER},
      {L"align=\"right\"", DT_VCENTER | DT_SINGLELINE | DT_RIGHT},
      {L"align=\"center right\"", DT_VCENTER | DT_SINGLELINE | DT_RIGHT},  // the later word wins
      {L"align=\"right\" align=\"left\"", DT_VCENTER | DT_SINGLELINE},
      {L"valign=\"bottom\"", DT_BOTTOM | DT_SINGLELINE},
      {L"wordbreak=\"TRUE\"", DT_VCENTER | DT_WORDBREAK | DT_EDITCONTROL},
      {L"wordbreak=\"true\" valign=\"top\"", DT_SINGLELINE | DT_EDITCONTROL},  // top switches single-line back on
      {L"valign=\"top\" wordbreak=\"true\"", DT_WORDBREAK | DT_EDITCONTROL},
      {L"wordbreak=\"true\" wordbreak=\"yes\"", DT_VCENTER | DT_SINGLELINE},
      {L"endellipsis=\"true\" noprefix=\"true\"", DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX},
  };
  for (const Case& c : cases) {
    std::wstring xml = std::wstring(L"<Label name=\"l\" ") + c.attrs + L"/>";
    Tree t(xml.c_str(), RECT{0, 0, 100, 20});
    auto* label = static_cast<CLabelUI*>(t[L"l"]->GetInterface(L"Label"));
    EXPECT_EQ(label->GetTextStyle(), c.style) << c.attrs;
  }
}

TEST(Label, ColourFontAndPaddingAttributes) {
  Tree t(L"<VerticalLayout><Label name=\"l\" textcolor=\"#FF112233\" disabledtextcolor=\"80FFFFFF\" font=\"3\" textpadding=\"1,2,3,4\" "
         L"showhtml=\"true\"/><Label name=\"short\" textpadding=\"5\"/></VerticalLayout>",
         RECT{0, 0, 100, 20});
  auto* label = static_cast<CLabelUI*>(t[L"l"]->GetInterface(L"Label"));
  // Colours are read as ARGB hex, with or without the leading #.
  EXPECT_EQ(label->GetTextColor(), 0xFF112233u);
  EXPECT_EQ(label->GetDisabledTextColor(), 0x80FFFFFFu);
  EXPECT_EQ(label->GetFont(), 3);
  EXPECT_TRUE(label->IsShowHtml());
  RECT pad = label->GetTextPadding();
  EXPECT_EQ(pad.left, 1);
  EXPECT_EQ(pad.top, 2);
  EXPECT_EQ(pad.right, 3);
  EXPECT_EQ(pad.bottom, 4);
  // The padding is scaled when it is read, so a change of scale after parsing still counts: at 200
  // percent, 1 becomes 2 and 4 becomes 8.
  t.pm.GetDPIObj()->SetScale(200);
  pad = label->GetTextPadding();
  EXPECT_EQ(pad.left, 2);
  EXPECT_EQ(pad.bottom, 8);
  // A padding with one number is read up to its end and no further.
  auto* shortPad = static_cast<CLabelUI*>(t[L"short"]->GetInterface(L"Label"));
  // Back to 100 percent, or the 5 below would read as 10.
  t.pm.GetDPIObj()->SetScale(100);
  pad = shortPad->GetTextPadding();
  EXPECT_EQ(pad.left, 5);
  EXPECT_EQ(pad.top, 0);
  EXPECT_EQ(pad.right, 0);
  EXPECT_EQ(pad.bottom, 0);
}

TEST(Label, AutoCalcWidthFollowsTheText) {
  WindowTree w(L"<HorizontalLayout><Label name=\"auto\" autocalcwidth=\"true\" textpadding=\"3,0,7,0\" text=\"Hi\"/>"
               L"<Label name=\"fixed\" width=\"33\" height=\"11\" autocalcwidth=\"true\" text=\"a long text\"/>"
               L"<Label name=\"plain\" text=\"Hi\"/></HorizontalLayout>");
  CLabelUI* label = w.Label(L"auto");
  ASSERT_NE(label, nullptr);
  SIZE small = label->EstimateSize(SIZE{400, 200});
  EXPECT_GT(small.cx, 10);  // text plus the padding of 10
  TEXTMETRICW tm = w.window.pm.GetFontInfo(-1)->tm;
  // The vertical padding is 0 here, so the 8 is a margin added to the font height and not part of
  // textpadding.
  EXPECT_EQ(small.cy, tm.tmHeight + 8);
  label->SetText(L"Hi there, a much longer text");
  SIZE wide = label->EstimateSize(SIZE{400, 200});
  EXPECT_GT(wide.cx, small.cx + 40);
  // A new text needs a new layout; the request may be marked on the label or on the root.
  EXPECT_TRUE(label->IsUpdateNeeded() || w.root->IsUpdateNeeded());

  // An explicit width and height win over autocalcwidth, even though this text needs far more than
  // 33 pixels.
  SIZE fixed = w.Label(L"fixed")->EstimateSize(SIZE{400, 200});
  EXPECT_EQ(fixed.cx, 33);
  EXPECT_EQ(fixed.cy, 11);
  // Without auto-calc the width stays 0 (the layout stretches it).
  EXPECT_EQ(w.Label(L"plain")->EstimateSize(SIZE{400, 200}).cx, 0);
}

TEST(Label, AutoCalcHeightFollowsTheWrappedLines) {
  WindowTree w(L"<VerticalLayout><Label name=\"wrap\" width=\"60\" wordbreak=\"true\" autocalcheight=\"true\" text=\"one\"/>"
               L"</VerticalLayout>");
  CLabelUI* label = w.Label(L"wrap");
  ASSERT_NE(label, nullptr);
  // The width is fixed at 60, so a longer text can only add lines.
  SIZE one = label->EstimateSize(SIZE{400, 200});
  EXPECT_EQ(one.cx, 60);
  label->SetText(L"one two three four five six seven eight nine ten");
  SIZE many = label->EstimateSize(SIZE{400, 200});
  // Where the lines break depends on the font, so the test asks for at least three times the
  // height and not an exact line count.
  EXPECT_GE(many.cy, one.cy * 3);
}

TEST(Label, ZeroTextColourPaintsInTheDefaultAndKeepsIt) {
  WindowTree w(L"<Label name=\"l\" text=\"MMMM\"/>");
  w.window.pm.SetDefaultFontColor(0xFF00C000);
  CLabelUI* label = w.Label(L"l");
  // Positions have to be set before painting, here to the size of the canvas.
  w.root->SetPos(RECT{0, 0, 100, 30}, false);
  Canvas canvas(100, 30);
  label->Paint(canvas.dc(), RECT{0, 0, 100, 30});
  int green = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x)
      if (IsGreenish(canvas.Rgb(x, y))) ++green;
  EXPECT_GT(green, 10);
  // Painting stored the default colour in the label itself. From then on the colour is no longer
  // 0, so the next change of default does not reach it.
  EXPECT_EQ(label->GetTextColor(), 0xFF00C000u);
  w.window.pm.SetDefaultFontColor(0xFFFF0000);
  EXPECT_EQ(label->GetTextColor(), 0xFF00C000u);
}

TEST(Progress, ValueRangeAndText) {
  Tree t(L"<Progress name=\"p\" min=\"0\" max=\"100\" value=\"50\" showtext=\"true\"/>", RECT{0, 0, 200, 12});
  auto* p = static_cast<CProgressUI*>(t[L"p"]->GetInterface(L"Progress"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetFixedHeight(), 12);
  // Unlike a plain label, the bar starts without DT_VCENTER.
  EXPECT_EQ(p->GetTextStyle(), static_cast<UINT>(DT_CENTER | DT_SINGLELINE));
  p->SetValue(40);
  EXPECT_EQ(p->GetText(), UiString(L"40%"));
  // A value above the maximum is ignored, not clamped: the bar stays at 40 and does not jump to
  // 100. Once the maximum is 200, the same 150 is accepted and reads 150 * 100 / 200 = 75%.
  p->SetValue(150);
  EXPECT_EQ(p->GetValue(), 40);
  p->SetMaxValue(200);
  p->SetValue(150);
  EXPECT_EQ(p->GetValue(), 150);
  EXPECT_EQ(p->GetText(), UiString(L"75%"));
  p->SetShowText(false);
  // Switching the text off also clears the percentage already there.
  EXPECT_EQ(p->GetText(), UiString(L""));

  // "value" before "max" is refused against the default range.
  Tree late(L"<Progress name=\"p\" value=\"300\" max=\"500\"/>", RECT{0, 0, 200, 12});
  EXPECT_EQ(static_cast<CProgressUI*>(late[L"p"]->GetInterface(L"Progress"))->GetValue(), 0);
}

TEST(Progress, AnEmptyRangeReadsZeroPercentNotInfinity) {
  Tree t(L"<Progress name=\"p\" min=\"5\" max=\"5\" showtext=\"true\"/>", RECT{0, 0, 200, 12});
  auto* p = static_cast<CProgressUI*>(t[L"p"]->GetInterface(L"Progress"));
  // With min equal to max, 5 is the only value in range, and max - min would be a division by
  // zero.
  p->SetValue(5);
  EXPECT_EQ(p->GetText(), UiString(L"0%"));
}

TEST(Progress, ForeColourFillsTheValuesShare) {
  // At 25 of 100 the vertical bar fills 40 * 25 / 100 = 10 rows, counted from the bottom, so 30 to
  // 40. The last row guards against overflow: 1000000000 times the width of 200 does not fit in 32
  // bits.
  struct Case {
    const wchar_t* attrs;
    RECT filled;  // expected red area in a 200 x 40 bar
    int maxAfter;
  } cases[] = {
      {L"value=\"50\"", {0, 0, 100, 40}, 100},
      {L"value=\"25\" hor=\"false\"", {0, 30, 200, 40}, 100},
      {L"min=\"7\" max=\"7\" value=\"7\"", {0, 0, 0, 40}, 8},
      {L"min=\"0\" max=\"2000000000\" value=\"1000000000\"", {0, 0, 100, 40}, 2000000000},
  };
  for (const Case& c : cases) {
    std::wstring xml = std::wstring(L"<Progress name=\"p\" height=\"40\" forecolor=\"#FFFF0000\" ") + c.attrs + L"/>";
    Tree t(xml.c_str(), RECT{0, 0, 200, 40});
    auto* p = static_cast<CProgressUI*>(t[L"p"]->GetInterface(L"Progress"));
    Canvas canvas(200, 40);
    p->Paint(canvas.dc(), RECT{0, 0, 200, 40});
    // Steps of 3 still test both sides of each edge: x = 99 and 102 around 100, y = 27 and 30
    // around 30.
    for (int y = 0; y < 40; y += 3) {
      for (int x = 0; x < 200; x += 3) {
        POINT pt{x, y};
        // PtInRect leaves out the right and bottom edges, so the zero-width rectangle of the empty
        // range expects white everywhere.
        DWORD expected = ::PtInRect(&c.filled, pt) ? 0xFF0000u : 0xFFFFFFu;
        ASSERT_EQ(canvas.Rgb(x, y), expected) << c.attrs << " at " << x << "," << y;
      }
    }
    // For the range 7 to 7 the maximum ends up as 8, which leaves a range of one with nothing
    // filled.
    EXPECT_EQ(p->GetMaxValue(), c.maxAfter) << c.attrs;
  }
}

TEST(Progress, ForeImageIsSqueezedOrCut) {
  std::string zip = testsupport::ReadFile(tesvatest::Fixture(L"skin.zip"));
  // The resource zip is set before either tree is built, and the buffer stays alive through both
  // paints.
  CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size()));
  // stripe.png is 10 x 4 with red = 25 * column.
  Tree squeezed(L"<Progress name=\"p\" height=\"4\" foreimage=\"images/stripe.png\" value=\"25\"/>", RECT{0, 0, 20, 4});
  // A value of 25 fills 5 of the 20 pixels. Squeezing 10 columns into 5 puts column 8 or 9 under
  // pixel 4, with a red of 200 or 225.
  Canvas a(20, 4);
  squeezed[L"p"]->Paint(a.dc(), RECT{0, 0, 20, 4});
  // The whole image in 5 pixels: the last filled pixel shows one of the last columns.
  EXPECT_GE((a.Rgb(4, 1) >> 16) & 0xFF, 200u);
  EXPECT_EQ(a.Rgb(6, 1), 0xFFFFFFu);

  Tree cut(L"<Progress name=\"p\" height=\"4\" foreimage=\"images/stripe.png\" isstretchfore=\"false\" value=\"25\"/>",
           RECT{0, 0, 20, 4});
  Canvas b(20, 4);
  cut[L"p"]->Paint(b.dc(), RECT{0, 0, 20, 4});
  // Only the left 5 columns of the image, at their own size.
  EXPECT_EQ((b.Rgb(0, 1) >> 16) & 0xFF, 0u);
  // Uncut pixels keep their column: pixel 4 shows column 4, so 25 * 4 = 100, where the squeezed
  // image gave at least 200.
  EXPECT_EQ((b.Rgb(4, 1) >> 16) & 0xFF, 100u);
  EXPECT_EQ(b.Rgb(6, 1), 0xFFFFFFu);
}
