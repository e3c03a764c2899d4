// Extended list: cells edited in place by a rich edit or a combo box as the
// column's header item allows, the text written back, and the row and
// header check boxes kept in step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tesva/control/combo_box.h"
#include "tesva/control/list_body.h"
#include "tesva/control/list_ex.h"
#include "tesva/control/list_test_support.h"
#include "tesva/control/rich_edit.h"

using namespace Tesva;
using namespace controltest;
using namespace listtest;

namespace {

// The list sits at (10, 20), 240 x 124; a 24-pixel header, then rows of 20
// pixels from y = 44. Columns: x 10-90 editable and checkable, 90-170
// comboable, 170-250 neither. Row r1 uses the row's other tag.
const wchar_t* kListXml =
    L"<Window><VerticalLayout inset=\"10,20,0,0\"><HorizontalLayout height=\"124\">"
    L"<ListEx name=\"list\" width=\"240\">"
    L"<ListHeader height=\"24\">"
    L"<ListContainerHeaderItem name=\"h0\" text=\"A\" width=\"80\" editable=\"true\" checkable=\"TRUE\" "
    L"checkboxwidth=\"12\" checkboxheight=\"12\" checkboxhotimage=\"images/red.png\" "
    L"checkboxpushedimage=\"images/mask.png\"/>"
    L"<ListContainerHeaderItem name=\"h1\" text=\"B\" width=\"80\" comboable=\"true\"/>"
    L"<ListContainerHeaderItem name=\"h2\" text=\"C\" width=\"80\"/>"
    L"</ListHeader>"
    L"<ListTextExtElement name=\"r0\" height=\"20\" checkboxwidth=\"12\" checkboxheight=\"12\" "
    L"checkboxhotimage=\"images/red.png\" checkboxpushedimage=\"images/mask.png\"/>"
    L"<ListTextExElement name=\"r1\" height=\"20\" checkboxwidth=\"12\" checkboxheight=\"12\"/>"
    L"<ListTextExtElement name=\"r2\" height=\"20\" checkboxwidth=\"12\" checkboxheight=\"12\"/>"
    L"</ListEx><Control/></HorizontalLayout><Control/></VerticalLayout></Window>";

constexpr int kRowTop[] = {44, 64, 84};
constexpr int kColumnMid[] = {50, 130, 210};

struct Filler : IListComboCallbackUI {
  void FillComboItems(CComboBoxUI* combo, int row, int column) override {
    calls.push_back(std::to_wstring(row) + L"," + std::to_wstring(column));
    auto* item = new CListLabelElementUI;
    item->SetText(L"choice");
    combo->Add(item);
  }
  std::vector<std::wstring> calls;
};

struct ListWindow {
  ListWindow() : t(kListXml, RECT{0, 0, 300, 200}) {
    list = static_cast<CListExUI*>(t[L"list"]);
    for (int i = 0; i < 3; ++i) {
      rows[i] = static_cast<CListTextExtElementUI*>(list->GetBody()->GetItemAt(i)->GetInterface(L"ListTextExElement"));
      for (int c = 0; c < 3; ++c) rows[i]->SetText(c, (std::wstring(1, L'a' + c) + std::to_wstring(i)).c_str());
    }
    t.w.pm.AddNotifier(list);
    t.w.pm.AddNotifier(&log);
  }
  ~ListWindow() {
    t.w.pm.RemoveNotifier(&log);
    t.w.pm.RemoveNotifier(list);
  }
  HWND hwnd() { return t.w.GetHWND(); }
  void ClickCell(int row, int column) { Click(hwnd(), kColumnMid[column], kRowTop[row] + 10); }
  CRichEditUI* Edit() { return static_cast<CRichEditUI*>(t.w.pm.FindControl(L"ListEx_Edit")); }
  CComboBoxUI* Combo() { return static_cast<CComboBoxUI*>(t.w.pm.FindControl(L"ListEx_Combo")); }
  CListContainerHeaderItemUI* Header(int i) {
    return static_cast<CListContainerHeaderItemUI*>(list->GetHeader()->GetItemAt(i)->GetInterface(L"ListContainerHeaderItem"));
  }
  WindowTree t;
  CListExUI* list = nullptr;
  CListTextExtElementUI* rows[3] = {};
  Log log;
};

bool SameRect(const RECT& a, const RECT& b) { return ::EqualRect(&a, &b) != FALSE; }

}  // namespace

TEST(ListEx, ClassesInterfacesAndAttributes) {
  ListWindow w;
  ASSERT_NE(w.list, nullptr);
  EXPECT_STREQ(w.list->GetClass(), L"XListUI");
  EXPECT_EQ(w.list->GetInterface(L"ListEx"), static_cast<IListUI*>(w.list));
  EXPECT_EQ(w.list->GetInterface(L"List"), static_cast<CListUI*>(w.list));
  ASSERT_NE(w.Header(0), nullptr);
  EXPECT_STREQ(w.Header(0)->GetClass(), L"ListContainerHeaderItemUI");
  EXPECT_EQ(w.Header(0)->GetInterface(L"ListHeaderItem"), nullptr);
  EXPECT_TRUE(w.Header(0)->IsColumnEditable());
  EXPECT_TRUE(w.Header(0)->IsColumnCheckable());
  EXPECT_EQ(w.Header(0)->GetCheckBoxLook().nWidth, 12);
  EXPECT_STREQ(w.Header(0)->GetCheckBoxLook().sHotImage, L"images/red.png");
  EXPECT_EQ(w.Header(0)->GetTextStyle(), static_cast<UINT>(DT_CENTER | DT_VCENTER | DT_SINGLELINE));
  EXPECT_TRUE(w.list->IsColumnEditable(0));
  EXPECT_FALSE(w.list->IsColumnComboable(0));
  EXPECT_TRUE(w.list->IsColumnComboable(1));
  EXPECT_FALSE(w.list->IsColumnEditable(2));
  EXPECT_FALSE(w.list->IsColumnCheckable(2));
  EXPECT_FALSE(w.list->IsColumnEditable(7));

  // Disabling keeps the header item's button state.
  Send(w.Header(2), UIEVENT_MOUSEENTER, 200, 30);
  ASSERT_NE(w.Header(2)->GetButtonState() & UISTATE_HOT, 0u);
  w.Header(2)->SetEnabled(false);
  EXPECT_NE(w.Header(2)->GetButtonState() & UISTATE_HOT, 0u);

  CListTextExtElementUI* row = w.rows[0];
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->GetClass(), L"ListTextExElementUI");
  EXPECT_EQ(row->GetInterface(L"ListTextElement"), nullptr);
  EXPECT_NE(row->GetInterface(L"ListItem"), nullptr);
  EXPECT_EQ(row->GetCheckBoxLook().nHeight, 12);
  // Both tags make the row.
  EXPECT_EQ(w.list->GetBody()->GetCount(), 3);
  EXPECT_STREQ(w.list->GetBody()->GetItemAt(1)->GetClass(), L"ListTextExElementUI");
}

TEST(ListEx, PlainHeaderItemsMakeNoColumnEditable) {
  WindowTree t(L"<ListEx name=\"list\" height=\"100\"><ListHeader><ListHeaderItem width=\"50\"/></ListHeader>"
               L"<ListTextExtElement height=\"20\"/></ListEx>",
               RECT{0, 0, 200, 100});
  auto* list = static_cast<CListExUI*>(t[L"list"]);
  EXPECT_FALSE(list->IsColumnEditable(0));
  EXPECT_FALSE(list->IsColumnComboable(0));
  EXPECT_FALSE(list->IsColumnCheckable(0));
}

TEST(ListEx, RowsInAPlainListOnlyShow) {
  WindowTree t(L"<List name=\"list\" height=\"100\"><ListHeader><ListHeaderItem width=\"50\"/></ListHeader>"
               L"<ListTextExtElement name=\"row\" height=\"20\"/></List>",
               RECT{0, 0, 200, 100});
  auto* row = static_cast<CListTextExtElementUI*>(t[L"row"]->GetInterface(L"ListTextExElement"));
  ASSERT_NE(row, nullptr);
  row->SetText(0, L"x");
  EXPECT_STREQ(row->GetText(0), L"x");
  t.w.pm.SetFocus(t[L"list"]);
  ASSERT_TRUE(t[L"list"]->IsFocused());
  // No cell editing to start: the list is not an extended one.
  Send(row, UIEVENT_BUTTONUP, 20, row->GetPos().top + 5);
  EXPECT_EQ(t.w.pm.FindControl(L"ListEx_Edit"), nullptr);
}

TEST(ListEx, RowTextsFollowTheColumns) {
  ListWindow w;
  CListTextExtElementUI* row = w.rows[1];
  EXPECT_STREQ(row->GetText(2), L"c1");
  row->SetText(3, L"beyond");  // three columns only
  EXPECT_EQ(row->GetText(3), nullptr);
  row->SetText(-1, L"x");
  row->SetText(0, nullptr);
  EXPECT_STREQ(row->GetText(0), L"");
  CListTextExtElementUI orphan;
  orphan.SetText(0, L"no owner");
  EXPECT_EQ(orphan.GetText(0), nullptr);
  // The cell is inset by a pixel and relative to the list.
  EXPECT_TRUE(SameRect(row->GetCellRect(1), RECT{81, 45, 159, 63}));
  EXPECT_EQ(row->HitTestColumn(POINT{95, 70}), 1);
  EXPECT_EQ(row->HitTestColumn(POINT{260, 70}), -1);
}

TEST(ListEx, AClickOnlyEditsInAFocusedList) {
  ListWindow w;
  // A release over the row while the list does not have the focus.
  Send(w.rows[0], UIEVENT_BUTTONUP, kColumnMid[0], kRowTop[0] + 10);
  EXPECT_EQ(w.Edit(), nullptr);
  EXPECT_EQ(w.list->GetEditedRow(), -1);
}

TEST(ListEx, EditableCellIsEditedAndWrittenBackOnFocusLoss) {
  ListWindow w;
  w.ClickCell(1, 0);
  CRichEditUI* edit = w.Edit();
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->IsVisible());
  EXPECT_TRUE(edit->IsFloat());
  EXPECT_EQ(w.t.w.pm.GetFocus(), edit);
  EXPECT_EQ(edit->GetText(), UiString(L"a1"));
  EXPECT_EQ(w.list->GetEditedRow(), 1);
  EXPECT_EQ(w.list->GetEditedColumn(), 0);
  // Over the cell, relative to the list.
  EXPECT_EQ(edit->GetFixedXY().cx, 1);
  EXPECT_EQ(edit->GetFixedXY().cy, 65 - 20);
  EXPECT_EQ(edit->GetFixedWidth(), 78);
  EXPECT_EQ(edit->GetFixedHeight(), 18);

  edit->SetText(L"typed");
  // Clicking another row ends the edit: the text goes into the edited cell.
  w.ClickCell(2, 2);
  EXPECT_STREQ(w.rows[1]->GetText(0), L"typed");
  EXPECT_STREQ(w.rows[2]->GetText(0), L"a2");
  EXPECT_FALSE(edit->IsVisible());
  EXPECT_EQ(w.list->GetEditedRow(), -1);
  EXPECT_EQ(w.list->GetEditedColumn(), -1);
}

TEST(ListEx, ComboableCellGetsTheFilledComboOverIt) {
  ListWindow w;
  Filler filler;
  w.list->SetComboFillCallback(&filler);
  EXPECT_EQ(w.list->GetComboFillCallback(), &filler);
  w.ClickCell(0, 0);  // the edit exists first
  ASSERT_NE(w.Edit(), nullptr);
  w.ClickCell(2, 1);
  CComboBoxUI* combo = w.Combo();
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(filler.calls.size(), 1u);
  EXPECT_EQ(filler.calls[0], L"2,1");
  EXPECT_EQ(combo->GetCount(), 1);
  EXPECT_TRUE(combo->IsVisible());
  // At the cell in window coordinates (the cell rectangle is the list's).
  EXPECT_TRUE(SameRect(combo->GetPos(), RECT{91, 85, 169, 103}));
  EXPECT_EQ(combo->GetText(), UiString(L"b2"));
  // The edit was moved out of sight.
  EXPECT_TRUE(SameRect(w.Edit()->GetPos(), RECT{0, 0, 0, 0}));

  // The combo's choice goes into the cell; its rows are refilled next time.
  combo->SelectRow(0);
  EXPECT_STREQ(w.rows[2]->GetText(1), L"choice");
  EXPECT_TRUE(SameRect(combo->GetPos(), RECT{0, 0, 0, 0}));
  w.ClickCell(0, 1);
  EXPECT_EQ(combo->GetCount(), 1);
  EXPECT_EQ(filler.calls.size(), 2u);
  // Refilling selected nothing, so the next cell keeps its text until a
  // choice; "listitemselect" is taken as a choice too.
  EXPECT_STREQ(w.rows[0]->GetText(1), L"b0");
  combo->SetText(L"typed");
  w.t.w.pm.SendNotify(combo, L"listitemselect", 0, 0);
  EXPECT_STREQ(w.rows[0]->GetText(1), L"typed");

  // Laying the list out again does not give the combo a place of its own.
  const RECT body = w.list->GetBody()->GetPos();
  w.list->SetPos(w.list->GetPos());
  EXPECT_TRUE(SameRect(w.list->GetBody()->GetPos(), body));
}

TEST(ListEx, OtherColumnsScrollingClicksAndTheWheelHideTheEditors) {
  ListWindow w;
  auto open = [&]() {
    w.ClickCell(0, 1);
    w.ClickCell(1, 0);
    ASSERT_TRUE(w.Edit()->IsVisible());
    ASSERT_NE(w.list->GetEditedRow(), -1);
  };
  auto hidden = [&]() {
    return !w.Edit()->IsVisible() && SameRect(w.Edit()->GetPos(), RECT{0, 0, 0, 0}) &&
           SameRect(w.Combo()->GetPos(), RECT{0, 0, 0, 0});
  };
  open();
  // A plain column: nothing to edit there. The text was written back when
  // the edit lost the focus.
  w.Edit()->SetText(L"kept");
  w.ClickCell(0, 2);
  EXPECT_TRUE(hidden());
  EXPECT_STREQ(w.rows[1]->GetText(0), L"kept");

  open();
  w.t.w.pm.SendNotify(w.list->GetBody(), L"scroll");
  EXPECT_TRUE(hidden());

  for (int type : {UIEVENT_BUTTONDOWN, UIEVENT_SCROLLWHEEL}) {
    open();
    Send(w.list, type, 100, 30);
    EXPECT_TRUE(hidden()) << type;
  }
}

TEST(ListEx, HeaderAndRowCheckBoxesStayInStep) {
  ListWindow w;
  // Header check box: x 16-28, y 26-38.
  Click(w.hwnd(), 20, 30);
  EXPECT_TRUE(w.Header(0)->GetCheck());
  EXPECT_EQ(w.log.Take(L"listheaditemchecked"), L"0,1");
  for (auto* row : w.rows) EXPECT_TRUE(row->GetCheck());
  EXPECT_EQ(w.log.Take(L"listheaderclick"), L"0,0");

  // Row check box of row 1: x 16-28, y 68-80.
  Click(w.hwnd(), 20, 74);
  EXPECT_FALSE(w.rows[1]->GetCheck());
  EXPECT_EQ(w.log.Take(L"listitemchecked"), L"1,0");
  EXPECT_FALSE(w.Header(0)->GetCheck());
  Click(w.hwnd(), 20, 74);
  EXPECT_TRUE(w.rows[1]->GetCheck());
  EXPECT_EQ(w.log.Take(L"listitemchecked"), L"1,1");
  EXPECT_TRUE(w.Header(0)->GetCheck());

  // A press outside the box and a release inside change nothing.
  Press(w.hwnd(), 60, 74);
  Release(w.hwnd(), 20, 74);
  EXPECT_TRUE(w.rows[1]->GetCheck());
  EXPECT_EQ(w.log.Take(L"listitemchecked"), L"");
}

TEST(ListEx, CheckBoxShowsHotButNeverPushed) {
  SkinZip zip;
  ListWindow w;
  CListTextExtElementUI* row = w.rows[0];
  auto redAndMagenta = [&](int& red, int& magenta) {
    tesvatest::Canvas c(300, 200);
    w.list->Paint(c.dc(), RECT{0, 0, 300, 200});
    red = magenta = 0;
    for (int y = 48; y < 60; ++y)
      for (int x = 16; x < 28; ++x) {
        red += Near(c.Rgb(x, y), 0xFF0000) ? 1 : 0;
        magenta += Near(c.Rgb(x, y), 0xFF00FF) ? 1 : 0;
      }
  };
  int red = 0, magenta = 0;
  redAndMagenta(red, magenta);
  EXPECT_EQ(red, 0);
  Send(row, UIEVENT_MOUSEENTER, 20, 54);
  EXPECT_NE(row->GetCheckBoxState() & UISTATE_HOT, 0u);
  redAndMagenta(red, magenta);
  // The row's first text overlaps the box's right part.
  EXPECT_GT(red, 100);
  Send(row, UIEVENT_BUTTONDOWN, 20, 54);
  EXPECT_NE(row->GetCheckBoxState() & UISTATE_PUSHED, 0u);
  redAndMagenta(red, magenta);
  EXPECT_EQ(magenta, 0);
  EXPECT_GT(red, 100);
  Send(row, UIEVENT_MOUSELEAVE, 200, 54);
  redAndMagenta(red, magenta);
  EXPECT_EQ(red, 0);
}

TEST(ListEx, CellColoursFillTheirCells) {
  ListWindow w;
  w.rows[2]->SetCellColor(1, 0xFF00FF00);
  tesvatest::Canvas c(300, 200);
  w.list->Paint(c.dc(), RECT{0, 0, 300, 200});
  EXPECT_TRUE(Near(c.Rgb(92, 86), 0x00FF00));
  EXPECT_TRUE(Near(c.Rgb(168, 102), 0x00FF00));
  EXPECT_FALSE(Near(c.Rgb(92, 66), 0x00FF00));
  EXPECT_FALSE(Near(c.Rgb(88, 86), 0x00FF00));
}
