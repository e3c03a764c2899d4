// The combo: selecting by index, keys and wheel; the drop-down window's
// placement, size, row clicks, Return and Escape; the combo box's arrow
// strip and the group box's frame and caption.
#include <gtest/gtest.h>

#include <string>

#include "tesva/control/combo.h"
#include "tesva/control/combo_box.h"
#include "tesva/control/group_box.h"
#include "tesva/control/list_element.h"
#include "tesva/control/list_test_support.h"

using namespace Tesva;
using namespace controltest;
using namespace listtest;
using tesvatest::Canvas;
using tesvatest::PumpMessages;

namespace {

// A shown window holding one combo "c" of 100 x 24 at the top left.
struct ComboWindow {
  ComboWindow(const wchar_t* comboXml, int x = 100, int y = 100) {
    // Hidden: the drop window alone is shown, so no other window of
    // this test takes its focus away.
    w.Open(300, 200, false);
    ::SetWindowPos(w.GetHWND(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    std::wstring xml = std::wstring(L"<Window><VerticalLayout><HorizontalLayout height=\"24\">") + comboXml +
                       L"<Control/></HorizontalLayout><Control/></VerticalLayout></Window>";
    UiDialogBuilder builder;
    root = builder.Create(xml.c_str(), nullptr, nullptr, &w.pm);
    w.pm.AttachDialog(root);
    root->SetPos(RECT{0, 0, 300, 200}, false);
    combo = static_cast<CComboUI*>(w.pm.FindControl(L"c")->GetInterface(L"Combo"));
    w.pm.AddNotifier(&log);
    PumpMessages();
  }
  ~ComboWindow() { w.pm.RemoveNotifier(&log); }
  HWND Drop() const { return combo && combo->GetDropWindow() ? combo->GetDropWindow()->GetHWND() : nullptr; }
  RECT DropRect() const {
    RECT rc{};
    ::GetWindowRect(Drop(), &rc);
    return rc;
  }
  RECT ComboScreenRect() const {
    RECT rc = combo->GetPos();
    ::MapWindowPoints(w.GetHWND(), HWND_DESKTOP, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
  }
  tesvatest::ManagedWindow w;
  CControlUI* root = nullptr;
  CComboUI* combo = nullptr;
  Log log;
};

std::wstring Rows(int count) {
  std::wstring xml;
  for (int i = 0; i < count; ++i) {
    xml += L"<ListLabelElement name=\"i" + std::to_wstring(i) + L"\" text=\"item " + std::to_wstring(i) + L"\" height=\"20\"/>";
  }
  return xml;
}

std::wstring Combo(int rows, const wchar_t* attrs = L"") {
  return std::wstring(L"<Combo name=\"c\" width=\"100\" ") + attrs + L">" + Rows(rows) + L"</Combo>";
}

}  // namespace

TEST(Combo, SelectsByIndexKeysAndWheel) {
  ComboWindow t(Combo(4).c_str());
  CComboUI* c = t.combo;
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetClass(), L"ComboUI");
  EXPECT_EQ(c->GetListType(), 1u);
  EXPECT_EQ(c->GetControlFlags(), 3u);
  EXPECT_EQ(c->GetListInfo()->uTextStyle, static_cast<UINT>(DT_VCENTER));

  // Beyond the last row: the last row; the previous row comes in lParam.
  EXPECT_TRUE(c->SelectRow(9));
  EXPECT_EQ(c->GetCurrentRow(), 3);
  EXPECT_EQ(t.log.Take(L"itemselect"), L"3,-1");
  EXPECT_TRUE(c->SelectRow(1));
  EXPECT_EQ(t.log.Take(L"itemselect"), L"1,3");
  EXPECT_STREQ(c->GetText().GetData(), L"item 1");
  EXPECT_TRUE(static_cast<IListItemUI*>(c->GetItemAt(1)->GetInterface(L"ListItem"))->IsSelected());
  EXPECT_FALSE(static_cast<IListItemUI*>(c->GetItemAt(3)->GetInterface(L"ListItem"))->IsSelected());

  HWND hwnd = t.w.GetHWND();
  t.w.pm.SetFocus(c);
  struct Step {
    UINT key;
    int row;
  } steps[] = {{VK_DOWN, 2}, {VK_NEXT, 3}, {VK_DOWN, 3}, {VK_HOME, 0}, {VK_UP, 0}, {VK_END, 3}};
  for (const Step& s : steps) {
    Key(hwnd, s.key);
    EXPECT_EQ(c->GetCurrentRow(), s.row) << s.key;
  }
  // A last row that cannot be selected: Down and End stay on the row before it.
  t.w.pm.FindControl(L"i3")->SetEnabled(false);
  c->SelectRow(2);
  Key(hwnd, VK_DOWN);
  EXPECT_EQ(c->GetCurrentRow(), 2);
  Key(hwnd, VK_END);
  EXPECT_EQ(c->GetCurrentRow(), 2);

  // The wheel over the combo steps through the rows, down and up.
  c->SelectRow(0);
  RECT rc = c->GetPos();
  Wheel(hwnd, rc.left + 5, rc.top + 5, -120);
  EXPECT_EQ(c->GetCurrentRow(), 1);
  Wheel(hwnd, rc.left + 5, rc.top + 5, 120);
  EXPECT_EQ(c->GetCurrentRow(), 0);
  c->SetScrollSelect(false);
  Wheel(hwnd, rc.left + 5, rc.top + 5, -120);
  EXPECT_EQ(c->GetCurrentRow(), 0);

  // Rows removed: the current one hands over to its neighbour.
  c->SelectRow(1);
  ASSERT_TRUE(c->RemoveAt(1));
  EXPECT_EQ(c->GetCurrentRow(), 1);
  EXPECT_STREQ(c->GetText().GetData(), L"item 2");
  EXPECT_EQ(static_cast<IListItemUI*>(c->GetItemAt(2)->GetInterface(L"ListItem"))->GetIndex(), 2);
}

TEST(Combo, ClickOpensTheListBelowAndARowClickSelectsAndCloses) {
  ComboWindow t(Combo(3, L"dropboxinset=\"0,6,0,0\"").c_str());
  CComboUI* c = t.combo;
  HWND hwnd = t.w.GetHWND();
  Click(hwnd, 10, 10);
  PumpMessages();
  ASSERT_NE(t.Drop(), nullptr);
  EXPECT_EQ(t.log.Take(L"predropdown"), L"0,0");
  EXPECT_EQ(t.log.Take(L"dropdown"), L"0,0");
  EXPECT_NE(c->GetButtonState() & UISTATE_PUSHED, 0u);
  // Under the combo, as wide as it, as tall as the rows need plus 4 and the inset's top.
  RECT drop = t.DropRect();
  RECT combo = t.ComboScreenRect();
  EXPECT_EQ(drop.left, combo.left);
  EXPECT_EQ(drop.top, combo.bottom);
  EXPECT_EQ(drop.right - drop.left, 100);
  EXPECT_EQ(drop.bottom - drop.top, 3 * 20 + 4 + 6);
  CControlUI* row1 = c->GetItemAt(1);
  EXPECT_NE(row1->GetManager(), &t.w.pm);

  // A row clicked in the list is selected and the list closes.
  POINT pt{10, row1->GetPos().top + 5};
  ::SendMessageW(t.Drop(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
  ::SendMessageW(t.Drop(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  ::SendMessageW(t.Drop(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  EXPECT_EQ(t.log.Take(L"itemselect"), L"1,-1");
  PumpMessages();
  EXPECT_EQ(t.Drop(), nullptr);
  EXPECT_EQ(c->GetButtonState() & UISTATE_PUSHED, 0u);
  EXPECT_EQ(row1->GetManager(), &t.w.pm);
  EXPECT_EQ(row1->GetParent(), c);
  EXPECT_TRUE(::IsRectEmpty(&row1->GetPos()));
  EXPECT_EQ(c->GetCurrentRow(), 1);

  // Activating an open combo reports the attempt but opens nothing new.
  ASSERT_TRUE(c->Activate());
  ASSERT_TRUE(c->Activate());
  EXPECT_EQ(t.log.Take(L"predropdown"), L"0,0 0,0");
  EXPECT_EQ(t.log.Take(L"dropdown"), L"0,0");
  // Moving the combo closes its list.
  c->SetPos(RECT{10, 0, 110, 24});
  PumpMessages();
  EXPECT_EQ(t.Drop(), nullptr);
}

TEST(Combo, EscapeRestoresTheRowReturnKeepsTheNewOne) {
  ComboWindow t(Combo(5).c_str());
  CComboUI* c = t.combo;
  c->SelectRow(1);
  ASSERT_TRUE(c->Activate());
  PumpMessages();
  ASSERT_NE(t.Drop(), nullptr);
  ::SendMessageW(t.Drop(), WM_KEYDOWN, VK_DOWN, 0);
  ::SendMessageW(t.Drop(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(c->GetCurrentRow(), 3);
  ::SendMessageW(t.Drop(), WM_KEYDOWN, VK_ESCAPE, 0);
  PumpMessages();
  EXPECT_EQ(t.Drop(), nullptr);
  EXPECT_EQ(c->GetCurrentRow(), 1);

  ASSERT_TRUE(c->Activate());
  PumpMessages();
  ::SendMessageW(t.Drop(), WM_KEYDOWN, VK_DOWN, 0);
  ::SendMessageW(t.Drop(), WM_KEYDOWN, VK_RETURN, 0);
  PumpMessages();
  EXPECT_EQ(t.Drop(), nullptr);
  EXPECT_EQ(c->GetCurrentRow(), 2);
  EXPECT_STREQ(c->GetText().GetData(), L"item 2");
}

TEST(Combo, ListHeightIsCappedAndOpensAboveNearTheBottom) {
  {
    ComboWindow t(Combo(20).c_str());
    t.combo->SelectRow(15);
    ASSERT_TRUE(t.combo->Activate());
    PumpMessages();
    RECT drop = t.DropRect();
    EXPECT_EQ(drop.bottom - drop.top, 150);
    // Once shown, the list is scrolled to the current row.
    ASSERT_NE(t.combo->GetDropWindow(), nullptr);
    EXPECT_LE(t.combo->GetItemAt(15)->GetPos().bottom, 150);
    EXPECT_GE(t.combo->GetItemAt(15)->GetPos().top, 0);
    // Selecting a row out of view scrolls the list to it.
    ::SendMessageW(t.Drop(), WM_KEYDOWN, VK_END, 0);
    ASSERT_NE(t.combo->GetDropWindow(), nullptr);
    CControlUI* last = t.combo->GetItemAt(19);
    EXPECT_LE(last->GetPos().bottom, 150);
    EXPECT_GT(t.combo->GetDropWindow()->GetLayout()->GetScrollPos().cy, 0);
  }
  {
    ComboWindow t(Combo(3, L"dropboxsize=\"160,40\"").c_str());
    ASSERT_TRUE(t.combo->Activate());
    PumpMessages();
    RECT drop = t.DropRect();
    EXPECT_EQ(drop.bottom - drop.top, 40);
    EXPECT_EQ(drop.right - drop.left, 160);
  }
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  ComboWindow low(Combo(3).c_str(), 100, work.bottom - 30);
  ASSERT_TRUE(low.combo->Activate());
  PumpMessages();
  RECT drop = low.DropRect();
  RECT combo = low.ComboScreenRect();
  EXPECT_EQ(drop.bottom, combo.top);
  EXPECT_EQ(drop.bottom - drop.top, 3 * 20 + 4);
}

TEST(ComboBox, ArrowIsTheStateFifthOfTheStrip) {
  SkinZip zip;
  struct Case {
    const wchar_t* name;
    unsigned red38, red39;  // the strip's columns drawn at the two right-most pixels
  } cases[] = {{L"normal", 0, 25}, {L"hot", 50, 75}, {L"pushed", 100, 125}, {L"disabled", 200, 225}};
  for (const Case& k : cases) {
    ComboWindow t(L"<ComboBox name=\"c\" width=\"40\" arrowimage=\"file='images/stripe.png' source='0,0,10,4'\"/>");
    auto* box = static_cast<CComboBoxUI*>(t.combo);
    EXPECT_STREQ(box->GetClass(), L"ComboBoxUI");
    if (std::wstring(k.name) == L"hot") Send(box, UIEVENT_MOUSEENTER, 5, 5);
    if (std::wstring(k.name) == L"pushed") Send(box, UIEVENT_BUTTONDOWN, 5, 5);
    if (std::wstring(k.name) == L"disabled") box->SetEnabled(false);
    PumpMessages();
    Canvas c(40, 24);
    box->SetPos(RECT{0, 0, 40, 24}, false);
    box->Paint(c.dc(), RECT{0, 0, 40, 24});
    EXPECT_EQ(box->GetArrowWidth(), 2) << k.name;
    EXPECT_TRUE(Near(c.Rgb(38, 10), (k.red38 << 16) | 0x6400, 14)) << k.name << std::hex << c.Rgb(38, 10);
    EXPECT_TRUE(Near(c.Rgb(39, 10), (k.red39 << 16) | 0x6400, 14)) << k.name << std::hex << c.Rgb(39, 10);
    EXPECT_EQ(c.Rgb(30, 10), 0xFFFFFFu) << k.name;
  }
  // Without a source item no arrow is drawn, but the state still follows.
  ComboWindow t(L"<ComboBox name=\"c\" width=\"40\" arrowimage=\"images/stripe.png\"/>");
  auto* box = static_cast<CComboBoxUI*>(t.combo);
  box->SetEnabled(false);
  Canvas c(40, 24);
  box->Paint(c.dc(), RECT{0, 0, 40, 24});
  EXPECT_EQ(c.Rgb(39, 10), 0xFFFFFFu);
  EXPECT_NE(box->GetButtonState() & UISTATE_DISABLED, 0u);
}

TEST(GroupBox, FrameFiveInsideAndCaptionOverTheTopLine) {
  ComboWindow t(L"<Combo name=\"c\" width=\"10\"/><GroupBox name=\"g\" width=\"150\" text=\"Title\" bordersize=\"1\" "
                L"bordercolor=\"#FF000000\" bkcolor=\"#FFFFFFFF\" textcolor=\"#FF0000FF\"/>");
  CControlUI* g = t.w.pm.FindControl(L"g");
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->GetClass(), L"GroupBoxUI");
  EXPECT_NE(g->GetInterface(L"groupbox"), nullptr);
  EXPECT_EQ(static_cast<CGroupBoxUI*>(g->GetInterface(L"GroupBox"))->GetInset().top, 25);
  g->SetPos(RECT{0, 0, 150, 60}, false);
  Canvas c(150, 60);
  g->Paint(c.dc(), RECT{0, 0, 150, 60});
  EXPECT_EQ(c.Rgb(5, 30), 0x000000u);    // left line
  EXPECT_EQ(c.Rgb(140, 5), 0x000000u);   // top line beyond the caption
  EXPECT_EQ(c.Rgb(144, 30), 0x000000u);  // right line: 5 inside the right edge
  EXPECT_EQ(c.Rgb(2, 30), 0xFFFFFFu);    // nothing outside the frame
  // The caption (from 20, 5 above the frame) blanks the line behind it.
  int blank = 0;
  for (int x = 20; x < 40; ++x) blank += c.Rgb(x, 5) != 0 ? 1 : 0;
  EXPECT_GT(blank, 5);
  EXPECT_TRUE([&] {
    for (int x = 20; x < 60; ++x)
      for (int y = 0; y < 20; ++y)
        if ((c.Rgb(x, y) & 0xFF) > 0x80 && (c.Rgb(x, y) >> 16) < 0x60) return true;
    return false;
  }());

  // Without a border size only the caption is drawn.
  g->SetAttribute(L"bordersize", L"0");
  Canvas plain(150, 60);
  g->Paint(plain.dc(), RECT{0, 0, 150, 60});
  EXPECT_EQ(plain.Rgb(5, 30), 0xFFFFFFu);
  EXPECT_EQ(plain.Rgb(140, 5), 0xFFFFFFu);
}

TEST(GroupBox, RoundedFrameWithTheBorderSizeAsPenAndTheFocusColourWhenFocused) {
  ComboWindow t(L"<Combo name=\"c\" width=\"10\"/><GroupBox name=\"g\" width=\"150\" bordersize=\"2\" borderround=\"16,16\" "
                L"bordercolor=\"#FF000000\" focusbordercolor=\"#FFFF0000\" bkcolor=\"#FFFFFFFF\"/>");
  CControlUI* g = t.w.pm.FindControl(L"g");
  ASSERT_NE(g, nullptr);
  g->SetPos(RECT{0, 0, 150, 60}, false);
  auto paint = [&](Canvas& c) { g->Paint(c.dc(), RECT{0, 0, 150, 60}); };
  Canvas c(150, 60);
  paint(c);
  // The frame runs 5 inside the box: lines on the sides, corners cut round.
  EXPECT_EQ(c.Rgb(5, 30), 0x000000u);
  EXPECT_EQ(c.Rgb(75, 5), 0x000000u);
  EXPECT_EQ(c.Rgb(144, 30), 0x000000u);
  EXPECT_EQ(c.Rgb(75, 54), 0x000000u);
  EXPECT_EQ(c.Rgb(5, 5), 0xFFFFFFu);      // the round corner leaves the box's corner of the frame empty
  EXPECT_EQ(c.Rgb(144, 54), 0xFFFFFFu);
  EXPECT_EQ(c.Rgb(10, 30), 0xFFFFFFu);    // a pen of the border size, not of the round size
  EXPECT_EQ(c.Rgb(2, 30), 0xFFFFFFu);     // nothing outside the frame
  EXPECT_EQ(c.Rgb(75, 30), 0xFFFFFFu);

  // Focused, the focus colour draws it.
  g->SetFocus();
  ASSERT_TRUE(g->IsFocused());
  Canvas focused(150, 60);
  paint(focused);
  EXPECT_EQ(focused.Rgb(5, 30), 0xFF0000u);
  EXPECT_EQ(focused.Rgb(75, 54), 0xFF0000u);
  EXPECT_EQ(focused.Rgb(5, 5), 0xFFFFFFu);
}

TEST(Combo, ClicksOnButtonsInsideRowsReachTheCombosWindow) {
  ComboWindow t(L"<Combo name=\"c\" width=\"100\"><ListContainerElement name=\"row\" height=\"24\">"
                L"<Button name=\"b\" width=\"30\"/></ListContainerElement></Combo>");
  ASSERT_TRUE(t.combo->Activate());
  PumpMessages();
  ASSERT_NE(t.Drop(), nullptr);
  CControlUI* b = t.combo->GetItemAt(0)->GetInterface(L"Container")
                      ? static_cast<CContainerUI*>(t.combo->GetItemAt(0)->GetInterface(L"Container"))->GetItemAt(0)
                      : nullptr;
  ASSERT_NE(b, nullptr);
  RECT rc = b->GetPos();
  POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ::SendMessageW(t.Drop(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
  ::SendMessageW(t.Drop(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  ::SendMessageW(t.Drop(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  PumpMessages();
  bool fromButton = false;
  for (auto& e : t.log.got) fromButton = fromButton || e.first == L"click";
  EXPECT_TRUE(fromButton);
  // The press began and ended inside a row: the list closed.
  EXPECT_EQ(t.Drop(), nullptr);
}

TEST(Combo, AttributesAndFacePainting) {
  SkinZip zip;
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    UINT style;
  } styles[] = {
      {L"align", L"left", 0x04},   {L"align", L"center", 0x25}, {L"align", L"right", 0x06},
      {L"valign", L"top", 0x20},   {L"valign", L"bottom", 0x28}, {L"wordbreak", L"true", 0x2014},
      {L"endellipsis", L"true", 0x8024},
  };
  for (const Case& c : styles) {
    CComboUI combo;
    combo.SetAttribute(c.name, c.value);
    EXPECT_EQ(combo.GetTextStyle(), c.style) << c.name << L"=" << c.value;
  }
  CComboUI combo;
  combo.SetAttribute(L"dropboxsize", L"200,80");
  combo.SetAttribute(L"dropboxinset", L"1,2,3,4");
  combo.SetAttribute(L"itemalign", L"center");
  combo.SetAttribute(L"itemforeimage", L"images/red.png");  // not a combo attribute
  combo.SetAttribute(L"scrollselect", L"false");
  EXPECT_EQ(combo.GetDropBoxSize().cx, 200);
  EXPECT_EQ(combo.GetDropBoxSize().cy, 80);
  EXPECT_EQ(combo.GetDropBoxInset().top, 2);
  EXPECT_EQ(combo.GetListInfo()->uTextStyle, 0x05u);
  EXPECT_TRUE(combo.GetListInfo()->sForeImage.IsEmpty());
  EXPECT_FALSE(combo.IsScrollSelect());

  // The face: a state image that cannot be drawn falls back to the normal one;
  // the current row's text in the combo's colour.
  ComboWindow t((std::wstring(L"<Combo name=\"c\" width=\"100\" normalimage=\"images/red.png\" "
                              L"hotimage=\"images/nothere.png\" textcolor=\"#FF0000FF\" textpadding=\"30,0,0,0\">") +
                 Rows(2) + L"</Combo>").c_str());
  t.combo->SelectRow(1);
  Send(t.combo, UIEVENT_MOUSEENTER, 5, 5);
  EXPECT_NE(t.combo->GetButtonState() & UISTATE_HOT, 0u);
  Canvas c(100, 24);
  t.combo->Paint(c.dc(), RECT{0, 0, 100, 24});
  EXPECT_EQ(c.Rgb(5, 12), 0xFF0000u);
  bool blueText = false;
  for (int x = 30; x < 100; ++x)
    for (int y = 0; y < 24; ++y) blueText = blueText || c.Rgb(x, y) == 0x0000FFu;
  EXPECT_TRUE(blueText);
  EXPECT_STREQ(t.combo->GetText().GetData(), L"item 1");
}

// A row that notes which manager it still points at when it is deleted.
class WatchedRow : public CListLabelElementUI {
 public:
  explicit WatchedRow(CPaintManagerUI** lastManager) : lastManager_(lastManager) {}
  ~WatchedRow() override { *lastManager_ = GetManager(); }

 private:
  CPaintManagerUI** lastManager_;
};

TEST(Combo, DestroyedWhileOpenTakesItsListWindowAlong) {
  ComboWindow t(Combo(2).c_str());
  CPaintManagerUI* rowManagerAtDelete = nullptr;
  t.combo->Add(new WatchedRow(&rowManagerAtDelete));
  ASSERT_TRUE(t.combo->Activate());
  PumpMessages();
  HWND drop = t.Drop();
  ASSERT_NE(drop, nullptr);
  auto* parent = static_cast<CContainerUI*>(t.combo->GetParent()->GetInterface(L"Container"));
  parent->SetDelayedDestroy(false);
  ASSERT_TRUE(parent->Remove(t.combo));
  t.combo = nullptr;
  PumpMessages();
  // The list window showed the rows the combo deleted: it is gone too.
  EXPECT_FALSE(::IsWindow(drop));
  // The rows were deleted through the combo's manager, not the freed one of
  // the list window.
  EXPECT_EQ(rowManagerAtDelete, &t.w.pm);
}

TEST(Combo, ListWindowDestroyedWithItsOwnerGivesTheRowsBack) {
  ComboWindow t(Combo(3).c_str());
  ASSERT_TRUE(t.combo->Activate());
  PumpMessages();
  HWND drop = t.Drop();
  ASSERT_NE(drop, nullptr);
  EXPECT_NE(t.combo->GetItemAt(0)->GetManager(), &t.w.pm);  // the list window's while open
  // No WM_CLOSE on this road: the owned pop-up goes with its owner.
  ::DestroyWindow(t.w.GetHWND());
  EXPECT_FALSE(::IsWindow(drop));
  EXPECT_EQ(t.combo->GetDropWindow(), nullptr);
  for (int i = 0; i < t.combo->GetCount(); ++i) EXPECT_EQ(t.combo->GetItemAt(i)->GetManager(), &t.w.pm) << i;
}

TEST(Combo, RowsRemovedWhileOpenLeaveTheList) {
  ComboWindow t(Combo(4).c_str());
  ASSERT_TRUE(t.combo->Activate());
  PumpMessages();
  ASSERT_NE(t.Drop(), nullptr);
  CContainerUI* layout = t.combo->GetDropWindow()->GetLayout();
  ASSERT_EQ(layout->GetCount(), 4);
  // Selecting while open hands the row the list window's focus.
  t.combo->SelectRow(1);
  CControlUI* removed = t.combo->GetItemAt(1);
  CPaintManagerUI* dropManager = layout->GetManager();
  ASSERT_EQ(dropManager->GetFocus(), removed);

  ASSERT_TRUE(t.combo->RemoveAt(1));
  EXPECT_EQ(layout->GetCount(), 3);
  EXPECT_LT(layout->GetItemIndex(removed), 0);
  EXPECT_NE(dropManager->GetFocus(), removed);
  PumpMessages();  // the delayed deletion
  for (int i = 0; i < layout->GetCount(); ++i) EXPECT_EQ(layout->GetItemAt(i), t.combo->GetItemAt(i)) << i;

  t.combo->RemoveAll();
  EXPECT_EQ(layout->GetCount(), 0);
  PumpMessages();
  ::SendMessageW(t.Drop(), WM_CLOSE, 0, 0);
  PumpMessages();
  EXPECT_EQ(t.Drop(), nullptr);
}
