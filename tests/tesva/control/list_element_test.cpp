// List rows: backgrounds by state, texts per column with colours, callback
// texts and links, rows holding controls aligned to the columns or folded
// into tiles, and the events rows turn into notifications.
#include <gtest/gtest.h>

#include <functional>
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

// Whether some pixel of the rectangle passes the test.
bool Any(const Canvas& c, RECT rc, const std::function<bool(DWORD)>& test) {
  for (int y = rc.top; y < rc.bottom; ++y) {
    for (int x = rc.left; x < rc.right; ++x) {
      if (test(c.Rgb(x, y))) return true;
    }
  }
  return false;
}

bool Bluish(DWORD rgb) { return (rgb & 0xFF) > 0x80 && ((rgb >> 16) & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60; }
bool Reddish(DWORD rgb) { return ((rgb >> 16) & 0xFF) > 0x80 && (rgb & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60; }
bool Greenish(DWORD rgb) { return ((rgb >> 8) & 0xFF) > 0x60 && (rgb & 0xFF) < 0x60 && ((rgb >> 16) & 0xFF) < 0x60; }
bool Dark(DWORD rgb) { return (rgb & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60 && ((rgb >> 16) & 0xFF) < 0x60; }

struct Cells : IListCallbackUI {
  const wchar_t* GetCellText(CControlUI*, int row, int column) override {
    text = L"R" + std::to_wstring(row) + L"C" + std::to_wstring(column);
    return text.c_str();
  }
  DWORD GetCellTextColor(CControlUI*, int, int, int state) override {
    states += std::to_wstring(state);
    return 0xFF00C000;
  }
  std::wstring text;
  std::wstring states;
};

}  // namespace

TEST(ListElement, BackgroundFollowsAlternationHotSelectedAndDisabled) {
  SkinZip zip;
  std::wstring rows;
  for (int i = 0; i < 6; ++i) rows += L"<ListLabelElement name=\"r" + std::to_wstring(i) + L"\" height=\"20\"/>";
  std::wstring xml = L"<List name=\"list\" header=\"hidden\" itembkcolor=\"#FF0000FF\" itemhotbkcolor=\"#FF00FF00\" "
                     L"itemselectedbkcolor=\"#FFFFFF00\" itemaltbk=\"true\" itemlinecolor=\"#FF000000\" "
                     L"itemshowrowline=\"true\" itemdisabledimage=\"images/red.png\">" + rows + L"</List>";
  WindowTree t(xml.c_str(), RECT{0, 0, 200, 120});
  CListUI* list = ListOf(t);
  Send(t[L"r2"], UIEVENT_MOUSEENTER);
  Send(t[L"r3"], UIEVENT_MOUSEENTER);
  Send(t[L"r4"], UIEVENT_MOUSEENTER);
  list->SelectRow(4);
  t[L"r5"]->SetEnabled(false);

  Canvas c(200, 120);
  t.root->Paint(c.dc(), RECT{0, 0, 200, 120});
  struct Row {
    int index;
    DWORD fill;
    DWORD lastLine;  // the row's bottom pixel line
  } expected[] = {
      {0, 0x0000FF, 0x000000}, {1, 0xFFFFFF, 0x000000},  // odd rows get no fill
      {2, 0x00FF00, 0x000000}, {3, 0x00FF00, 0x000000},  // hot wins over alternation
      {4, 0xFFFF00, 0x000000},                           // selected wins over hot
      {5, 0xFF0000, 0xFF0000},                           // the disabled image ends the drawing: no line
  };
  for (const Row& r : expected) {
    EXPECT_EQ(c.Rgb(100, r.index * 20 + 8), r.fill) << r.index;
    EXPECT_EQ(c.Rgb(100, r.index * 20 + 19), r.lastLine) << r.index;
  }

  // A hot colour of 0 leaves the row's own colour.
  list->SetHotItemBkColor(0);
  Canvas again(200, 120);
  t.root->Paint(again.dc(), RECT{0, 0, 200, 120});
  EXPECT_EQ(again.Rgb(100, 48), 0x0000FFu);
  EXPECT_EQ(again.Rgb(100, 68), 0xFFFFFFu);
}

TEST(ListElement, TextRowsDrawOneTextPerColumn) {
  WindowTree t(L"<List name=\"list\" itemtextcolor=\"#FF0000FF\"><ListHeader height=\"20\">"
               L"<ListHeaderItem width=\"100\"/><ListHeaderItem width=\"100\"/></ListHeader>"
               L"<ListTextElement name=\"t0\" height=\"20\"/><ListTextElement name=\"t1\" height=\"20\"/></List>",
               RECT{0, 0, 200, 60});
  CListUI* list = ListOf(t);
  auto* t0 = static_cast<CListTextElementUI*>(t[L"t0"]->GetInterface(L"ListTextElement"));
  ASSERT_NE(t0, nullptr);
  EXPECT_EQ(t0->GetText(0), nullptr);
  t0->SetText(1, L"WWWW");
  Canvas c(200, 60);
  t.root->Paint(c.dc(), RECT{0, 0, 200, 60});
  EXPECT_FALSE(Any(c, RECT{0, 20, 100, 40}, Bluish));
  EXPECT_TRUE(Any(c, RECT{100, 20, 200, 40}, Bluish));

  // Column colours, once set, replace the list's colour (a missing one is 0).
  t0->SetText(0, L"WWWW");
  t0->SetTextColor(0, 0xFFFF0000);
  Canvas coloured(200, 60);
  t.root->Paint(coloured.dc(), RECT{0, 0, 200, 60});
  EXPECT_TRUE(Any(coloured, RECT{0, 20, 100, 40}, Reddish));
  EXPECT_FALSE(Any(coloured, RECT{100, 20, 200, 40}, Bluish));
  EXPECT_TRUE(Any(coloured, RECT{100, 20, 200, 40}, Dark));

  // A text callback gives every cell's text and colour, with the row's state.
  Cells cells;
  list->SetTextCallback(&cells);
  list->SelectRow(1);
  Canvas called(200, 60);
  t.root->Paint(called.dc(), RECT{0, 0, 200, 60});
  EXPECT_TRUE(Any(called, RECT{0, 40, 100, 60}, Greenish));
  EXPECT_EQ(cells.states, L"0022");
  list->SetTextCallback(nullptr);
}

TEST(ListElement, LinksInMarkupTextsAreClickable) {
  WindowTree t(L"<List name=\"list\" itemshowhtml=\"true\" itemalign=\"left\"><ListHeader height=\"20\">"
               L"<ListHeaderItem width=\"100\"/><ListHeaderItem width=\"100\"/></ListHeader>"
               L"<ListTextElement name=\"t0\" height=\"20\"/></List>",
               RECT{0, 0, 200, 40});
  CListUI* list = ListOf(t);
  auto* t0 = static_cast<CListTextElementUI*>(t[L"t0"]->GetInterface(L"ListTextElement"));
  t0->SetText(0, L"{a first}one{/a}");
  t0->SetText(1, L"{a second}two{/a} and {a third}three{/a}");
  Canvas c(200, 40);
  t.root->Paint(c.dc(), RECT{0, 0, 200, 40});
  ASSERT_EQ(t0->GetLinkCount(), 3);
  EXPECT_EQ(t0->GetControlFlags(), 6u);
  Log log;
  t.w.pm.AddNotifier(&log);
  // The second column's first link begins at its left edge.
  Click(t.w.GetHWND(), 103, 30);
  EXPECT_EQ(log.Take(L"link"), L"1,0");
  EXPECT_EQ(log.Take(L"itemclick"), L"");
  Click(t.w.GetHWND(), 60, 30);  // beside the links: a plain row click
  EXPECT_EQ(log.Take(L"itemclick"), L"0,0");
  t.w.pm.RemoveNotifier(&log);

  // Drawn as plain text, the row has no links.
  list->SetItemShowHtml(false);
  Canvas plain(200, 40);
  t.root->Paint(plain.dc(), RECT{0, 0, 200, 40});
  EXPECT_EQ(t0->GetLinkCount(), 0);
  EXPECT_EQ(t0->GetControlFlags(), 4u);
}

TEST(ListElement, ContainerRowsFollowTheColumnsOrFoldIntoTiles) {
  WindowTree t(L"<List name=\"list\"><ListHeader height=\"20\"><ListHeaderItem width=\"60\"/>"
               L"<ListHeaderItem width=\"80\"/></ListHeader>"
               L"<ListContainerElement name=\"row\" height=\"20\"><Control name=\"x\"/><Control name=\"y\"/>"
               L"<Control name=\"z\" width=\"30\"/></ListContainerElement></List>",
               RECT{0, 0, 200, 60});
  EXPECT_EQ(t[L"x"]->GetPos().left, 0);
  EXPECT_EQ(t[L"x"]->GetPos().right, 60);
  EXPECT_EQ(t[L"y"]->GetPos().left, 60);
  EXPECT_EQ(t[L"y"]->GetPos().right, 140);
  EXPECT_EQ(t[L"z"]->GetPos().right, 200);  // no third column: left where the row put it
  EXPECT_EQ(t[L"x"]->GetPos().top, 20);

  // Fixed-width rows fold into as many tiles per line as fit.
  std::wstring tiles;
  for (int i = 0; i < 10; ++i) {
    tiles += L"<ListContainerElement name=\"c" + std::to_wstring(i) + L"\" width=\"50\" height=\"20\"/>";
  }
  std::wstring xml = L"<List name=\"list\" header=\"hidden\" vscrollbar=\"true\">" + tiles + L"</List>";
  WindowTree g(xml.c_str(), RECT{0, 0, 216, 40});
  CListUI* list = ListOf(g);
  RECT five = g[L"c5"]->GetPos();
  EXPECT_EQ(five.left, 50);
  EXPECT_EQ(five.top, 20);
  EXPECT_EQ(five.right, 100);
  EXPECT_EQ(five.bottom, 40);
  // Three lines of tiles need 60 pixels: 20 beyond the body.
  EXPECT_EQ(list->GetScrollRange().cy, 20);

  // A row without an owner is never positioned.
  CListContainerElementUI loose;
  loose.SetPos(RECT{0, 0, 50, 20});
  EXPECT_EQ(loose.GetPos().right, 0);
}

TEST(ListElement, RowEventsBecomeNotifications) {
  WindowTree t(L"<List name=\"list\" header=\"hidden\"><ListLabelElement name=\"a\" height=\"20\" richevent=\"true\"/>"
               L"<ListLabelElement name=\"b\" height=\"20\"/><ListContainerElement name=\"c\" height=\"20\" menu=\"true\"/>"
               L"</List>",
               RECT{0, 0, 200, 100});
  CListUI* list = ListOf(t);
  HWND hwnd = t.w.GetHWND();
  Log log;
  t.w.pm.AddNotifier(&log);
  Click(hwnd, 50, 5);
  MoveMouse(hwnd, 50, 25);
  std::wstring order;
  for (auto& e : log.got) order += e.first + L" ";
  EXPECT_EQ(order, L"mouseenter setfocus buttondown itemselect itemclick mouseleave ");
  log.got.clear();

  ::SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50, 25));
  EXPECT_EQ(log.Take(L"itemactivate"), L"0,0");
  t[L"b"]->SetEnabled(false);
  ::SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50, 25));
  EXPECT_EQ(log.Take(L"itemactivate"), L"");

  // Right button selects only when the list says so.
  ::SendMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 45));
  ::SendMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(50, 45));
  EXPECT_EQ(list->GetCurrentRow(), 0);
  list->SetAttribute(L"itemrselected", L"true");
  ::SendMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 45));
  EXPECT_EQ(list->GetCurrentRow(), 2);
  // A container row with a context menu reports it.
  ::SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(50, 45));
  EXPECT_EQ(log.got.empty() ? L"" : log.got.back().first, L"menu");
  t.w.pm.RemoveNotifier(&log);

  // Label rows size their height from the list's font and padding.
  CListLabelElementUI loose;
  EXPECT_EQ(loose.EstimateSize(SIZE{100, 100}).cy, 0);
  list->SetAttribute(L"itemtextpadding", L"0,3,0,5");
  auto* b = static_cast<CListLabelElementUI*>(t[L"b"]->GetInterface(L"ListLabelElement"));
  b->SetFixedHeight(0);
  EXPECT_EQ(b->EstimateSize(SIZE{100, 100}).cy, t.w.pm.GetDefaultFontInfo()->tm.tmHeight + 16);
  EXPECT_EQ(b->EstimateSize(SIZE{100, 100}).cx, 100);
}
