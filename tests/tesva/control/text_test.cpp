// Running text with live links: link slots, the "link" notification, hover
// tracking, disabled text, and sizing to the text.
#include <gtest/gtest.h>

#include "tesva/control/control_test_support.h"
#include "tesva/control/text.h"
#include "tesva/render/render_engine.h"

using namespace Tesva;
using namespace controltest;

namespace {
// The interface is asked for as "TEXT" here and as "Text" further down; the tests rely on both
// spellings finding the control.
CTextUI* TextOf(WindowTree& t) { return static_cast<CTextUI*>(t[L"t"]->GetInterface(L"TEXT")); }

// Gives a point well inside a link's rectangle, so that clicks do not depend on exact font
// metrics.
POINT Centre(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

// Painting is what fills the link slots. A test has to call this before it reads links or clicks
// on them, and again after a change to the text mode.
void Paint(CTextUI* text) {
  tesvatest::Canvas c(400, 200);
  text->PaintText(c.dc());
}
}  // namespace

TEST(Text, MarkupLinksAreClickableByIndex) {
  WindowTree t(L"<Text name=\"t\" showhtml=\"true\" text=\"Read {a first}one{/a} and {a second}two{/a}.\"/>",
               RECT{0, 0, 400, 100});
  Notifications n;
  t.w.pm.AddNotifier(&n);
  CTextUI* text = TextOf(t);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->GetClass(), L"TextUI");
  EXPECT_EQ(text->GetTextStyle(), static_cast<UINT>(DT_WORDBREAK));
  EXPECT_EQ(text->GetControlFlags(), 0u);  // no links before the first paint
  Paint(text);
  ASSERT_EQ(text->GetLinkCount(), 2);
  EXPECT_EQ(text->GetLinkContent(1), UiString(L"second"));
  // The cursor flag depends on the links found by the paint, so it appears only now.
  EXPECT_EQ(text->GetControlFlags(), static_cast<UINT>(UIFLAG_SETCURSOR));
  EXPECT_GE(text->GetLinkRect(0).left, 2);  // inside the text padding

  POINT second = Centre(text->GetLinkRect(1));
  Send(text, UIEVENT_BUTTONUP, second.x, second.y);
  Send(text, UIEVENT_BUTTONUP, 398, 98);  // beside every link
  tesvatest::PumpMessages();
  ASSERT_EQ(n.Count(L"link"), 1);
  // wParam carries the index of the link, here 1 for the second one.
  EXPECT_EQ(n.got.back().wParam, 1u);
  EXPECT_EQ(n.got.back().pSender, text);

  POINT first = Centre(text->GetLinkRect(0));
  Send(text, UIEVENT_MOUSEMOVE, first.x, first.y);
  EXPECT_EQ(text->GetHoverLink(), 0);
  Send(text, UIEVENT_MOUSELEAVE, first.x, first.y);
  // -1 stands for no link, as 0 is a valid index.
  EXPECT_EQ(text->GetHoverLink(), -1);

  // Disabled: no cursor flag, no notification, no hover.
  text->SetEnabled(false);
  // The text has not been painted again since its links were found, so it is the disabled state
  // that clears the flag.
  EXPECT_EQ(text->GetControlFlags(), 0u);
  Send(text, UIEVENT_BUTTONUP, second.x, second.y);
  Send(text, UIEVENT_MOUSEMOVE, first.x, first.y);
  tesvatest::PumpMessages();
  // Still the one notification from before the control was disabled.
  EXPECT_EQ(n.Count(L"link"), 1);
  EXPECT_EQ(text->GetHoverLink(), -1);

  // Plain text has no links.
  text->SetShowHtml(false);
  // The slots are rebuilt by this paint; with markup off it finds none.
  Paint(text);
  EXPECT_EQ(text->GetLinkCount(), 0);
  t.w.pm.RemoveNotifier(&n);
}

TEST(Text, OnlyEightLinkSlotsAndAWrappedLinkTakesTwo) {
  std::wstring many = L"<Text name=\"t\" showhtml=\"true\" text=\"";
  for (int i = 0; i < 10; ++i) many += L"{a l" + std::to_wstring(i) + L"}x{/a} ";
  many += L"\"/>";
  WindowTree t(many.c_str(), RECT{0, 0, 400, 100});
  CTextUI* text = TextOf(t);
  Paint(text);
  EXPECT_EQ(text->GetLinkCount(), 8);
  // The slots keep the first eight of the ten links, l0 to l7; the last two are dropped and
  // replace nothing.
  EXPECT_EQ(text->GetLinkContent(7), UiString(L"l7"));

  // At 80 pixels the link breaks across lines, and each piece takes a slot with the same content.
  // An index therefore counts pieces, not links in the markup.
  WindowTree w(L"<Text name=\"t\" showhtml=\"true\" text=\"{a wide}aaaa bbbb cccc dddd eeee ffff{/a}\"/>",
               RECT{0, 0, 80, 150});
  CTextUI* wrapped = TextOf(w);
  Paint(wrapped);
  ASSERT_GE(wrapped->GetLinkCount(), 2);
  EXPECT_EQ(wrapped->GetLinkContent(0), UiString(L"wide"));
  EXPECT_EQ(wrapped->GetLinkContent(1), UiString(L"wide"));
  EXPECT_GT(wrapped->GetLinkRect(1).top, wrapped->GetLinkRect(0).top);
}

TEST(Text, AutoWidthStoresTheMeasuredWidthWithPadding) {
  WindowTree t(L"<HorizontalLayout><Text name=\"t\" autocalcwidth=\"true\" text=\"Install\"/>"
               L"<Text name=\"u\" autocalcwidth=\"true\" text=\"Install Quorvex now\"/></HorizontalLayout>",
               RECT{0, 0, 400, 50});
  CTextUI* shorter = TextOf(t);
  auto* longer = static_cast<CTextUI*>(t[L"u"]->GetInterface(L"Text"));
  SIZE a = shorter->EstimateSize(SIZE{400, 50});
  SIZE b = longer->EstimateSize(SIZE{400, 50});
  // The reference is measured with the same word-break style the control uses by default.
  SIZE measured = UiRenderEngine::GetTextSize(t.w.pm.GetPaintDC(), &t.w.pm, L"Install", -1, DT_WORDBREAK);
  // The 4 is the text padding of left and right together; the tolerance of 2 leaves room for
  // rounding.
  EXPECT_NEAR(a.cx, measured.cx + 4, 2);
  EXPECT_GT(b.cx, a.cx);
  // The measured width also ends up as the control's fixed width, so estimating is not a pure
  // query.
  EXPECT_EQ(shorter->GetFixedWidth(), a.cx);
}
