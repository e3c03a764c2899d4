// The list header and body: column widths from fixed, free and percentage
// items, a hidden header, separator drags, and horizontal scrolling that
// carries the header and the columns along with the rows.
#include <gtest/gtest.h>

#include <string>

#include "tesva/control/list.h"
#include "tesva/control/list_element.h"
#include "tesva/control/list_header.h"
#include "tesva/control/list_test_support.h"
#include "tesva/control/scroll_bar.h"

using namespace Tesva;
using namespace controltest;
using namespace listtest;
using tesvatest::Canvas;

namespace {

std::wstring Columns(CListUI* list) {
  std::wstring s;
  UiListInfo* info = list->GetListInfo();
  for (int i = 0; i < info->nColumns; ++i) {
    s += std::to_wstring(info->rcColumn[i].left) + L"-" + std::to_wstring(info->rcColumn[i].right) + L" ";
  }
  return s;
}

}  // namespace

TEST(ListHeader, ColumnsComeFromFixedAndFreeItems) {
  struct Case {
    const wchar_t* list;    // attributes of the list
    const wchar_t* header;  // attributes of the header
    const wchar_t* items;
    const wchar_t* columns;
  } cases[] = {
      {L"", L"", L"<ListHeaderItem width=\"60\"/><ListHeaderItem/><ListHeaderItem width=\"40\"/>", L"0-60 60-160 160-200 "},
      // Hidden: laid out at zero height, the columns are still there.
      {L"header=\"hidden\"", L"", L"<ListHeaderItem width=\"60\"/><ListHeaderItem/>", L"0-60 60-200 "},
      // Free items share the width; the last takes what division leaves.
      {L"", L"", L"<ListHeaderItem/><ListHeaderItem/><ListHeaderItem/>", L"0-66 66-132 132-200 "},
      {L"", L"scaleheader=\"true\"", L"<ListHeaderItem/><ListHeaderItem/><ListHeaderItem/>", L"0-66 66-132 132-200 "},
      {L"", L"scaleheader=\"true\"", L"<ListHeaderItem scale=\"25\"/><ListHeaderItem scale=\"75\"/>", L"0-50 50-200 "},
      // Percentages are of the width beside the list's vertical scroll bar.
      {L"vscrollbar=\"true\"", L"scaleheader=\"true\"", L"<ListHeaderItem scale=\"50\"/><ListHeaderItem scale=\"50\"/>",
       L"0-92 92-184 "},
      // Child padding between items is kept out of the free widths.
      {L"", L"childpadding=\"10\"", L"<ListHeaderItem width=\"50\"/><ListHeaderItem/><ListHeaderItem/>",
       L"0-50 60-125 135-200 "},
  };
  for (const Case& c : cases) {
    std::wstring xml = std::wstring(L"<List name=\"list\" ") + c.list + L"><ListHeader name=\"header\" " + c.header + L">" +
                       c.items + L"</ListHeader><ListLabelElement name=\"row\" height=\"20\"/></List>";
    WindowTree t(xml.c_str(), RECT{0, 0, 200, 100});
    CListUI* list = ListOf(t);
    EXPECT_EQ(Columns(list), c.columns) << xml;
    // The row sits under a visible header and at the top under a hidden one.
    int headerBottom = list->GetHeader()->IsVisible() ? list->GetHeader()->GetPos().bottom : 0;
    EXPECT_EQ(t[L"row"]->GetPos().top, headerBottom) << xml;
    EXPECT_EQ(list->GetHeader()->GetPos().bottom - list->GetHeader()->GetPos().top,
              list->GetHeader()->IsVisible() ? t.w.pm.GetDefaultFontInfo()->tm.tmHeight + 14 : 0)
        << xml;
  }
}

TEST(ListHeader, DraggingASeparatorResizesTheColumn) {
  WindowTree t(L"<List name=\"list\"><ListHeader><ListHeaderItem name=\"a\" width=\"60\"/>"
               L"<ListHeaderItem name=\"b\" width=\"60\" sepwidth=\"-4\"/><ListHeaderItem name=\"c\"/></ListHeader></List>",
               RECT{0, 0, 300, 100});
  CListUI* list = ListOf(t);
  auto* a = static_cast<CListHeaderItemUI*>(t[L"a"]->GetInterface(L"ListHeaderItem"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetControlFlags(), static_cast<UINT>(UIFLAG_SETCURSOR));
  HWND hwnd = t.w.GetHWND();
  Log log;
  t.w.pm.AddNotifier(&log);
  auto relayout = [&] { t.root->SetPos(RECT{0, 0, 300, 100}, false); };

  // The grip reaches 4 pixels into the item beside the 4-pixel separator.
  Press(hwnd, 53, 5);
  EXPECT_NE(a->GetButtonState() & UISTATE_CAPTURED, 0u);
  // Each move is followed by the layout pass that painting would run.
  MoveMouse(hwnd, 73, 5);
  EXPECT_EQ(a->GetFixedWidth(), 80);
  relayout();
  // Not wider than the 16-pixel minimum: nothing changes, the origin stays.
  MoveMouse(hwnd, 5, 5);
  EXPECT_EQ(a->GetFixedWidth(), 80);
  relayout();
  MoveMouse(hwnd, 83, 5);
  EXPECT_EQ(a->GetFixedWidth(), 90);
  Release(hwnd, 83, 5);
  EXPECT_EQ(a->GetButtonState() & UISTATE_CAPTURED, 0u);
  relayout();
  EXPECT_EQ(Columns(list), L"0-90 90-150 150-300 ");
  EXPECT_EQ(log.Take(L"headerclick"), L"");

  // A negative separator width puts the grip at the left edge.
  Press(hwnd, 92, 5);
  MoveMouse(hwnd, 82, 5);
  Release(hwnd, 82, 5);
  EXPECT_EQ(t[L"b"]->GetFixedWidth(), 70);
  relayout();
  EXPECT_EQ(Columns(list), L"0-90 90-160 160-300 ");

  // Outside the grip a press is a click on the header item.
  Click(hwnd, 120, 5);
  EXPECT_EQ(log.Take(L"headerclick"), L"0,0");
  // An item that cannot be dragged only clicks.
  a->SetDragable(false);
  Press(hwnd, 88, 5);
  EXPECT_EQ(a->GetButtonState() & UISTATE_CAPTURED, 0u);
  Release(hwnd, 88, 5);
  t.w.pm.RemoveNotifier(&log);
}

TEST(ListBody, WideColumnsScrollSidewaysWithTheHeader) {
  WindowTree t(L"<List name=\"list\" hscrollbar=\"true\"><ListHeader><ListHeaderItem name=\"a\" width=\"150\"/>"
               L"<ListHeaderItem name=\"b\" width=\"150\"/></ListHeader>"
               L"<ListLabelElement name=\"r0\" height=\"20\"/><ListLabelElement name=\"r1\" height=\"20\"/></List>",
               RECT{0, 0, 200, 120});
  CListUI* list = ListOf(t);
  CScrollBarUI* hbar = list->GetHorizontalScrollBar();
  ASSERT_NE(hbar, nullptr);
  ASSERT_TRUE(hbar->IsVisible());
  EXPECT_EQ(hbar->GetScrollRange(), 100);
  EXPECT_EQ(t[L"r0"]->GetPos().right - t[L"r0"]->GetPos().left, 300);
  EXPECT_EQ(Columns(list), L"0-150 150-300 ");

  list->SetScrollPos(SIZE{40, 0});
  EXPECT_EQ(Columns(list), L"-40-110 110-260 ");
  EXPECT_EQ(t[L"a"]->GetPos().left, -40);
  EXPECT_EQ(t[L"r0"]->GetPos().left, -40);
  // Laid out again, the header keeps its scrolled place.
  t.root->SetPos(RECT{0, 0, 200, 120}, false);
  EXPECT_EQ(Columns(list), L"-40-110 110-260 ");
  EXPECT_EQ(t[L"r1"]->GetPos().left, -40);

  // Narrow columns need no bar: it is hidden and reset.
  t[L"a"]->SetFixedWidth(50);
  t[L"b"]->SetFixedWidth(50);
  t.root->SetPos(RECT{0, 0, 200, 120}, false);
  EXPECT_FALSE(hbar->IsVisible());
  EXPECT_EQ(hbar->GetScrollPos(), 0);
  EXPECT_EQ(t[L"r0"]->GetPos().left, 0);
}

TEST(ListBody, VerticalScrollingLeavesTheHeaderInPlace) {
  std::wstring rows;
  for (int i = 0; i < 10; ++i) rows += L"<ListLabelElement height=\"20\"/>";
  std::wstring xml = L"<List name=\"list\" vscrollbar=\"true\" scrollstepsize=\"7\"><ListHeader height=\"20\">"
                     L"<ListHeaderItem name=\"a\"/></ListHeader>" + rows + L"</List>";
  WindowTree t(xml.c_str(), RECT{0, 0, 200, 120});
  CListUI* list = ListOf(t);
  ASSERT_TRUE(list->GetVerticalScrollBar()->IsVisible());
  EXPECT_EQ(list->GetScrollRange().cy, 100);
  // The list's step size drives the body's line scrolling.
  list->LineDown();
  EXPECT_EQ(list->GetScrollPos().cy, 7);
  list->SetScrollPos(SIZE{0, 50});
  EXPECT_EQ(list->GetItemAt(0)->GetPos().top, 20 - 50);
  EXPECT_EQ(t[L"a"]->GetPos().top, 0);
  EXPECT_EQ(Columns(list), L"0-200 ");
}

TEST(ListHeader, ItemPaintsItsStateImageAndSeparator) {
  SkinZip zip;
  struct Case {
    const wchar_t* attrs;
    int state;        // 0 normal, 1 hot, 2 pushed
    DWORD middle;     // the item's middle
    int redFrom, redTo;  // the separator image's columns
  } cases[] = {
      {L"sepimage=\"images/red.png\"", 0, 0xFFFFFF, 96, 100},
      {L"sepimage=\"images/red.png\" sepwidth=\"-6\"", 0, 0xFFFFFF, 0, 6},
      // A state without its own image shows the normal image.
      {L"normalimage=\"images/stripe.png\" hotimage=\"\"", 1, 0xFFFFFF, -1, -1},
      {L"normalimage=\"images/half.png\" pushedimage=\"images/red.png\"", 2, 0xFF0000, -1, -1},
  };
  for (const Case& c : cases) {
    std::wstring xml = std::wstring(L"<List name=\"list\"><ListHeader height=\"20\"><ListHeaderItem name=\"h\" width=\"100\" ") +
                       c.attrs + L"/></ListHeader></List>";
    WindowTree t(xml.c_str(), RECT{0, 0, 100, 40});
    CControlUI* h = t[L"h"];
    if (c.state == 1) Send(h, UIEVENT_MOUSEENTER, 50, 5);
    if (c.state == 2) Send(h, UIEVENT_BUTTONDOWN, 50, 5);
    Canvas canvas(100, 20);
    h->Paint(canvas.dc(), RECT{0, 0, 100, 20});
    if (c.redFrom >= 0) {
      EXPECT_EQ(canvas.Rgb(c.redFrom, 10), 0xFF0000u) << c.attrs;
      EXPECT_EQ(canvas.Rgb(c.redTo - 1, 10), 0xFF0000u) << c.attrs;
      EXPECT_EQ(canvas.Rgb(c.redFrom == 0 ? c.redTo : c.redFrom - 1, 10), c.middle) << c.attrs;
    } else if (c.state == 1) {
      EXPECT_NE(canvas.Rgb(50, 10), c.middle) << c.attrs;  // the normal strip is there
    } else {
      EXPECT_EQ(canvas.Rgb(50, 10), c.middle) << c.attrs;
    }
  }
}
