// The control base's attributes, setters and events.
#include <gtest/gtest.h>

#include "tesva/core/control.h"
#include "tesva/core/control_factory.h"
#include "tesva/core/paint_manager.h"
#include "tesva/layout/horizontal_layout.h"
#include "tesva/tesva_test_helpers.h"

using namespace Tesva;

// Feeds controls the text values that markup would carry and reads the parsed results back through
// the getters. Most tests use a bare control; a paint manager joins in where styles or DPI scaling
// need one. The rest cover position clamping, event delegates, hit testing and creation through
// the shared factory. A manager declared after its control is destroyed first, so those tests
// detach it before they end.
TEST(ControlAttributes, PositionFloatAndAlignment) {
  CControlUI c;
  c.SetAttribute(L"pos", L"10,20,110,70");
  EXPECT_EQ(c.GetFixedXY().cx, 10);
  EXPECT_EQ(c.GetFixedXY().cy, 20);
  EXPECT_EQ(c.GetFixedWidth(), 100);
  EXPECT_EQ(c.GetFixedHeight(), 50);
  // A left or top of -1 makes the fixed position come from right and bottom, while the size is
  // still the plain difference: 30 - (-1) = 31 and 40 - (-1) = 41.
  c.SetAttribute(L"pos", L"-1,-1,30,40");
  EXPECT_EQ(c.GetFixedXY().cx, 30);
  EXPECT_EQ(c.GetFixedXY().cy, 40);
  EXPECT_EQ(c.GetFixedWidth(), 31);
  EXPECT_EQ(c.GetFixedHeight(), 41);

  c.SetAttribute(L"float", L"0.5,0,0.5,0");
  EXPECT_TRUE(c.IsFloat());
  EXPECT_DOUBLE_EQ(c.GetFloatPercent().left, 0.5);
  c.SetAttribute(L"float", L"TRUE");
  EXPECT_DOUBLE_EQ(c.GetFloatPercent().right, 0.5);  // the percent values stay
  // A single word other than true turns floating off.
  c.SetAttribute(L"float", L"yes");
  EXPECT_FALSE(c.IsFloat());

  c.SetAttribute(L"floatalign", L"center bottom");
  // The words combine as DrawText bits, separated by blanks or commas: center 1 + bottom 8 = 9,
  // and below right 2 + vcenter 4 = 6.
  EXPECT_EQ(c.GetFloatAlign(), 9u);
  c.SetAttribute(L"floatalign", L"right,vcenter");
  EXPECT_EQ(c.GetFloatAlign(), 6u);
  c.SetAttribute(L"floatalign", L"null");
  EXPECT_EQ(c.GetFloatAlign(), 0u);
}

TEST(ControlAttributes, ColoursBordersCursorAndText) {
  CControlUI c;
  c.SetAttribute(L"bkcolor", L" #FF0000FF");
  EXPECT_EQ(c.GetBkColor(), 0xFF0000FFu);
  c.SetAttribute(L"bordercolor", L" #FF0000FF");
  EXPECT_EQ(c.GetBorderColor(), 0u);  // no blank skipping for borders
  c.SetAttribute(L"bkcolor2", L"336699");
  EXPECT_EQ(c.GetBkColor2(), 0x336699u);  // six digits: alpha 0

  c.SetAttribute(L"bordersize", L"2");
  // Four values fill the per-side sizes and leave the single size at 2; a single value later
  // clears the per-side sizes again.
  c.SetAttribute(L"bordersize", L"1,0,1,0");
  EXPECT_EQ(c.GetBorderSize(), 2);
  EXPECT_EQ(c.GetBorderRect().left, 1);
  EXPECT_EQ(c.GetBorderRect().top, 0);
  c.SetAttribute(L"bordersize", L"2");
  EXPECT_EQ(c.GetBorderRect().left, 0);

  c.SetAttribute(L"cursor", L"Hand");
  // 32649 is the Windows hand cursor; "pointer" is another word for it.
  EXPECT_EQ(c.GetCursor(), 32649);
  c.SetAttribute(L"cursor", L"pointer");
  EXPECT_EQ(c.GetCursor(), 32649);

  // The control sees a{\n}b with a literal backslash; the braced form becomes a line feed, while
  // <n> in a tooltip becomes CR LF.
  c.SetAttribute(L"text", L"a{\\n}b");
  EXPECT_STREQ(c.GetText(), L"a\nb");
  c.SetAttribute(L"tooltip", L"x<n>y");
  EXPECT_STREQ(c.GetToolTip(), L"x\r\ny");
  c.SetAttribute(L"shortcut", L"Qx");
  // Just the first character is used.
  EXPECT_EQ(c.GetShortcut(), L'Q');
  c.SetAttribute(L"width", L"24px");
  // Digits are read up to the first other character, and a negative width is ignored, so the 24
  // survives the next call.
  EXPECT_EQ(c.GetFixedWidth(), 24);
  c.SetAttribute(L"width", L"-5");
  EXPECT_EQ(c.GetFixedWidth(), 24);
  c.SetAttribute(L"visible", L"false");
  EXPECT_FALSE(c.IsVisible());
  c.SetAttribute(L"unknownthing", L"first");
  c.SetAttribute(L"unknownthing", L"second");
  // Unknown names are kept as custom attributes, and the first value wins.
  EXPECT_STREQ(c.GetCustomAttribute(L"unknownthing"), L"first");
}

TEST(ControlAttributes, AttributeListsAndStyles) {
  CControlUI c;
  c.ApplyAttributeList(L"width=\"10\",height=\"20\"");
  EXPECT_EQ(c.GetFixedWidth(), 10);
  EXPECT_EQ(c.GetFixedHeight(), 20);
  // &quot; works as a quote, and blanks or line breaks may separate the pairs.
  c.ApplyAttributeList(L"  name=&quot;n1&quot; \r\n text=\"t\"  ");
  EXPECT_STREQ(c.GetName(), L"n1");
  EXPECT_STREQ(c.GetText(), L"t");
  c.ApplyAttributeList(L"width = \"30\"");
  EXPECT_EQ(c.GetFixedWidth(), 10);  // a blank around "=" applies nothing

  CPaintManagerUI pm;
  pm.AddStyle(L"big", L"width=\"77\"");
  // Styles are looked up in the manager, so it has to be attached before a style can apply.
  c.SetManager(&pm, nullptr, false);
  c.SetAttribute(L"style", L"big");
  EXPECT_EQ(c.GetFixedWidth(), 77);
  c.ApplyAttributeList(L"big");
  EXPECT_EQ(c.GetFixedWidth(), 77);
  c.SetAttribute(L"style", L"nostyle");
  // A name that matches no style is stored as an ordinary custom attribute.
  EXPECT_STREQ(c.GetCustomAttribute(L"style"), L"nostyle");
  c.SetManager(nullptr, nullptr, false);
}

TEST(ControlBase, SizesScaleWithTheManagerDpi) {
  CControlUI c;
  c.SetFixedWidth(100);
  c.SetPadding(RECT{2, 2, 2, 2});
  EXPECT_EQ(c.GetFixedWidth(), 100);
  CPaintManagerUI pm;
  pm.GetDPIObj()->SetScale(144);
  c.SetManager(&pm, nullptr, false);
  // Sizes are stored unscaled and scaled when read: 144 / 96 = 1.5, so 100 gives 150 and a padding
  // of 2 gives 3, although both were set before the manager was attached.
  EXPECT_EQ(c.GetFixedWidth(), 150);
  EXPECT_EQ(c.GetPadding().left, 3);
  c.SetManager(nullptr, nullptr, false);
}

TEST(ControlBase, PositionEventsAndHitTesting) {
  CControlUI c;
  // A right or bottom edge before the left or top one is pulled up to it, giving an empty
  // rectangle instead of a negative size.
  c.SetPos(RECT{10, 10, 5, 5}, false);
  EXPECT_EQ(c.GetPos().right, 10);
  EXPECT_EQ(c.GetPos().bottom, 10);

  struct Refuse {
    bool On(void*) { return false; }
  } refuse;
  CControlUI guarded;
  // A delegate that returns false stops the event before the control handles it, so focus is never
  // taken.
  guarded.OnEvent += MakeDelegate(&refuse, &Refuse::On);
  UiEvent e;
  e.Type = UIEVENT_SETFOCUS;
  guarded.Event(e);
  EXPECT_FALSE(guarded.IsFocused());
  CControlUI open;
  open.Event(e);
  EXPECT_TRUE(open.IsFocused());

  CControlUI target;
  target.SetPos(RECT{0, 0, 10, 10}, false);
  POINT pt{5, 5};
  // Accepts whatever control it is offered, so the result depends on the position and the find
  // flags alone.
  auto hit = [](CControlUI* self, LPVOID) -> CControlUI* { return self; };
  EXPECT_EQ(target.FindControl(hit, &pt, UIFIND_HITTEST), &target);
  target.SetMouseEnabled(false);
  EXPECT_EQ(target.FindControl(hit, &pt, UIFIND_HITTEST), nullptr);
  // The null device context is never used, because the stop control is checked first.
  EXPECT_EQ(target.Paint(nullptr, RECT{0, 0, 10, 10}, &target), false);  // the stop control
}

TEST(ControlFactory, CreatesByClassNameAndAlias) {
  CControlFactory* f = CControlFactory::GetInstance();
  // Class names match without regard to case, and CHBoxUI is an alias for the horizontal layout.
  for (const wchar_t* name : {L"CHBoxUI", L"chboxui", L"CHorizontalLayoutUI"}) {
    CControlUI* c = f->CreateControl(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_STREQ(c->GetClass(), L"HorizontalLayoutUI");
    // The factory hands over ownership, so the caller deletes the control.
    delete c;
  }
  EXPECT_EQ(f->CreateControl(L"CWindowUI"), nullptr);
  // The factory is shared by the whole process, so a replacement that took effect would change
  // later tests too.
  f->RegisterControl(L"CContainerUI", []() -> CControlUI* { return new CHorizontalLayoutUI; });
  CControlUI* c = f->CreateControl(L"CContainerUI");
  EXPECT_STREQ(c->GetClass(), L"ContainerUI");  // the first registration stays
  delete c;
}

TEST(ControlAttributes, StylesThatNameThemselvesOrEachOtherStop) {
  tesvatest::Tree t(L"<Control name=\"c\"/>", RECT{0, 0, 100, 100});
  CControlUI* c = t[L"c"];
  ASSERT_NE(c, nullptr);
  t.pm.AddStyle(L"self", L"style=\"self\" bkcolor=\"#FF00FF00\"");
  // ping applies pong, which names ping again; the chain has to end, and both the width and the
  // height must still arrive.
  t.pm.AddStyle(L"ping", L"style=\"pong\" width=\"5\"");
  t.pm.AddStyle(L"pong", L"style=\"ping\" height=\"7\"");
  t.pm.AddStyle(L"name", L"name");  // a style whose whole text is its own name
  c->SetAttribute(L"style", L"self");
  // The nested use of the same style is cut off, but the attributes after it still apply.
  EXPECT_EQ(c->GetBkColor(), 0xFF00FF00u);
  c->SetAttribute(L"style", L"ping");
  EXPECT_EQ(c->GetFixedWidth(), 5);
  EXPECT_EQ(c->GetFixedHeight(), 7);
  // What counts is that this call returns: text equal to a style name applies that style, whose
  // text is the same name again.
  c->ApplyAttributeList(L"name");
  // Nested styles within the bound still apply.
  t.pm.AddStyle(L"inner", L"tooltip=\"deep\"");
  t.pm.AddStyle(L"outer", L"style=\"inner\"");
  c->ApplyAttributeList(L"style=\"outer\"");
  EXPECT_STREQ(c->GetToolTip().GetData(), L"deep");
}
