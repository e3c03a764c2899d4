// The list: single and multiple selection by mouse and keys, keyboard and
// wheel navigation, scrolling a row into view, and the bookkeeping of rows
// added, moved and removed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tesva/control/list.h"
#include "tesva/control/list_body.h"
#include "tesva/control/list_element.h"
#include "tesva/control/list_header.h"
#include "tesva/control/list_test_support.h"
#include "tesva/control/scroll_bar.h"

using namespace Tesva;
using namespace controltest;
using namespace listtest;

namespace {

// Rows of 20 pixels; row i spans y = 20 i .. 20 i + 20 while unscrolled.
std::wstring Rows(int count, const wchar_t* extra = L"") {
  std::wstring xml;
  for (int i = 0; i < count; ++i) {
    xml += L"<ListLabelElement name=\"r" + std::to_wstring(i) + L"\" text=\"row " + std::to_wstring(i) +
           L"\" height=\"20\" " + extra + L"/>";
  }
  return xml;
}

std::wstring ListXml(const wchar_t* attrs, int rows) {
  return std::wstring(L"<List name=\"list\" header=\"hidden\" ") + attrs + L">" + Rows(rows) + L"</List>";
}

IListItemUI* Row(CListUI* list, int i) { return static_cast<IListItemUI*>(list->GetItemAt(i)->GetInterface(L"ListItem")); }

// The selected rows in selection order, and each row's own flag, e.g. "1 3|1 3".
std::wstring Selection(CListUI* list) {
  std::wstring order, flags;
  for (int i = list->GetNextSelected(-1); i >= 0; i = list->GetNextSelected(i)) order += std::to_wstring(i) + L" ";
  for (int i = 0; i < list->GetCount(); ++i) {
    if (Row(list, i)->IsSelected()) flags += std::to_wstring(i) + L" ";
  }
  return order + L"|" + flags;
}

}  // namespace

TEST(List, ClassesInterfacesAndShape) {
  WindowTree t(L"<List name=\"list\"><ListHeader><ListHeaderItem text=\"a\"/></ListHeader>"
               L"<ListLabelElement name=\"row\"/><Control name=\"plain\"/></List>",
               RECT{0, 0, 200, 100});
  CListUI* list = ListOf(t);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->GetClass(), L"ListUI");
  EXPECT_EQ(list->GetInterface(L"IList"), static_cast<IListUI*>(list));
  EXPECT_EQ(list->GetInterface(L"IListOwner"), static_cast<IListOwnerUI*>(list));
  EXPECT_EQ(list->GetControlFlags(), static_cast<UINT>(UIFLAG_TABSTOP));
  EXPECT_EQ(list->GetListType(), 0u);
  // The skin's header replaced the empty one; the plain control is a body child too.
  ASSERT_NE(list->GetHeader(), nullptr);
  EXPECT_EQ(list->GetHeader()->GetCount(), 1);
  EXPECT_EQ(list->GetListInfo()->nColumns, 1);
  // Another control added by the skin is a child of the list itself.
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->CVerticalLayoutUI::GetCount(), 3);
  EXPECT_EQ(list->CVerticalLayoutUI::GetItemAt(2), t[L"plain"]);
  EXPECT_EQ(Row(list, 0)->GetOwner(), static_cast<IListOwnerUI*>(list));
  EXPECT_EQ(Row(list, 0)->GetIndex(), 0);
  EXPECT_STREQ(t[L"row"]->GetClass(), L"ListLabelElementUI");
  // The list's scroll operations are its body's.
  list->EnableScrollBar(true, false);
  EXPECT_EQ(list->GetVerticalScrollBar(), list->GetBody()->GetVerticalScrollBar());
  EXPECT_NE(list->GetVerticalScrollBar(), nullptr);

  // A second header does not replace one that has items, but is still the first child.
  auto* second = new CListHeaderUI;
  EXPECT_TRUE(list->Add(second));
  EXPECT_NE(list->GetHeader(), second);
  EXPECT_EQ(list->CVerticalLayoutUI::GetItemAt(0), second);
}

TEST(List, ClicksSelectOneRowAndReportIt) {
  WindowTree t(ListXml(L"", 5).c_str(), RECT{0, 0, 200, 100});
  CListUI* list = ListOf(t);
  Log log;
  t.w.pm.AddNotifier(&log);
  HWND hwnd = t.w.GetHWND();

  Click(hwnd, 50, 45);
  EXPECT_EQ(log.Take(L"itemselect"), L"2,0");
  EXPECT_EQ(log.Take(L"itemclick"), L"0,0");
  EXPECT_EQ(Selection(list), L"2 |2 ");
  EXPECT_EQ(list->GetCurrentRow(), 2);

  Click(hwnd, 50, 5);
  EXPECT_EQ(log.Take(L"itemselect"), L"0,0");
  EXPECT_EQ(Selection(list), L"0 |0 ");

  // The row already selected: true and nothing sent.
  EXPECT_TRUE(list->SelectRow(0));
  EXPECT_EQ(log.Take(L"itemselect"), L"");

  // A disabled row cannot be selected, the selection stays.
  t[L"r3"]->SetEnabled(false);
  Click(hwnd, 50, 65);
  EXPECT_FALSE(list->SelectRow(3));
  EXPECT_FALSE(list->SelectRow(9));
  EXPECT_EQ(Selection(list), L"0 |0 ");

  // Index -1 clears the selection and fails.
  EXPECT_FALSE(list->SelectRow(-1));
  EXPECT_EQ(Selection(list), L"|");
  EXPECT_EQ(list->GetCurrentRow(), -1);
  EXPECT_EQ(log.Take(L"itemselect"), L"");

  // A row's own Select(false) takes it out of the list's selection.
  list->SelectRow(4);
  EXPECT_TRUE(Row(list, 4)->Select(false));
  EXPECT_EQ(Selection(list), L"|");
  t.w.pm.RemoveNotifier(&log);
}

TEST(List, CtrlAndShiftClicksBuildAMultipleSelection) {
  WindowTree t(ListXml(L"multiselect=\"true\"", 6).c_str(), RECT{0, 0, 200, 120});
  CListUI* list = ListOf(t);
  ASSERT_TRUE(list->IsMultiSelect());
  Log log;
  t.w.pm.AddNotifier(&log);
  HWND hwnd = t.w.GetHWND();

  Click(hwnd, 50, 25);  // row 1
  log.got.clear();
  {
    HeldKeys ctrl({VK_CONTROL});
    Click(hwnd, 50, 65);  // row 3 joins
    EXPECT_EQ(Selection(list), L"1 3 |1 3 ");
    EXPECT_EQ(log.Take(L"itemselect"), L"3,0");
    Click(hwnd, 50, 25);  // row 1 leaves
    EXPECT_EQ(Selection(list), L"3 |3 ");
    EXPECT_EQ(log.Take(L"itemselect"), L"-1,0");
  }
  {
    // The anchor stays at row 1, where the Ctrl clicks began.
    HeldKeys shift({VK_SHIFT});
    Click(hwnd, 50, 85);  // row 4
    EXPECT_EQ(Selection(list), L"1 2 3 4 |1 2 3 4 ");
    EXPECT_EQ(log.Take(L"itemselect"), L"4,1");
    Click(hwnd, 50, 5);  // row 0: from the same anchor
    EXPECT_EQ(Selection(list), L"0 1 |0 1 ");
    EXPECT_EQ(log.Take(L"itemselect"), L"0,1");
  }
  {
    HeldKeys ctrl({VK_CONTROL});
    Key(hwnd, 'A');
    EXPECT_EQ(Selection(list), L"0 1 2 3 4 5 |0 1 2 3 4 5 ");
    EXPECT_EQ(list->GetSelectedCount(), 6);
    EXPECT_EQ(log.Take(L"itemselect"), L"-1,-1");
  }
  EXPECT_EQ(list->GetNextSelected(5), -1);
  EXPECT_EQ(list->GetNextSelected(9), -1);

  // A plain click goes back to one row; selections of other rows are reported as cleared.
  Click(hwnd, 50, 45);
  EXPECT_EQ(Selection(list), L"2 |2 ");
  EXPECT_NE(log.Take(L"itemselect").find(L"-1,-1"), std::wstring::npos);

  // Switching multiple selection off clears the selection.
  list->SetMultiSelect(false);
  EXPECT_EQ(Selection(list), L"|");
  t.w.pm.RemoveNotifier(&log);
}

TEST(List, KeysMoveTheSelectionAndStopAtTheEnds) {
  WindowTree t(ListXml(L"", 5).c_str(), RECT{0, 0, 200, 100});
  CListUI* list = ListOf(t);
  Log log;
  t.w.pm.AddNotifier(&log);
  HWND hwnd = t.w.GetHWND();
  Click(hwnd, 50, 5);
  ASSERT_EQ(list->GetCurrentRow(), 0);

  struct Step {
    UINT key;
    int row;
  } steps[] = {{VK_UP, 0}, {VK_DOWN, 1}, {VK_DOWN, 2}, {VK_END, 4}, {VK_DOWN, 4}, {VK_HOME, 0}, {VK_DOWN, 1}, {VK_UP, 0}};
  for (const Step& s : steps) {
    Key(hwnd, s.key);
    EXPECT_EQ(list->GetCurrentRow(), s.row) << s.key;
    EXPECT_EQ(t.w.pm.GetFocus(), list->GetItemAt(s.row)) << s.key;
  }
  // Home and End skip rows that cannot be selected; Return activates the current row.
  Key(hwnd, VK_DOWN);
  t[L"r0"]->SetEnabled(false);
  t[L"r4"]->SetVisible(false);
  Key(hwnd, VK_END);
  EXPECT_EQ(list->GetCurrentRow(), 3);
  Key(hwnd, VK_HOME);
  EXPECT_EQ(list->GetCurrentRow(), 1);
  log.got.clear();
  Key(hwnd, VK_RETURN);
  EXPECT_EQ(log.Take(L"itemactivate"), L"0,0");
  t.w.pm.RemoveNotifier(&log);
}

TEST(List, SelectionScrollsTheRowIntoViewAndTheWheelScrollsOrSelects) {
  // Ten rows of 20 in a body of 100: a scroll range of 100.
  WindowTree t(ListXml(L"vscrollbar=\"true\"", 10).c_str(), RECT{0, 0, 200, 100});
  CListUI* list = ListOf(t);
  HWND hwnd = t.w.GetHWND();
  CScrollBarUI* bar = list->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetScrollRange(), 100);

  list->SelectRow(7);
  EXPECT_EQ(list->GetScrollPos().cy, 60);  // row 7 (140..160) ends at the bottom
  EXPECT_EQ(list->GetItemAt(7)->GetPos().bottom, 100);
  list->SelectRow(4);
  EXPECT_EQ(list->GetScrollPos().cy, 60);  // already in view
  list->SelectRow(1);
  EXPECT_EQ(list->GetScrollPos().cy, 20);  // row 1 starts at the top
  EXPECT_EQ(list->GetItemAt(1)->GetPos().top, 0);

  // The wheel scrolls by a step; with scroll select it moves the selection.
  Wheel(hwnd, 50, 50, -120);
  EXPECT_GT(list->GetScrollPos().cy, 20);
  EXPECT_EQ(list->GetCurrentRow(), 1);
  list->SetScrollSelect(true);
  Wheel(hwnd, 50, 50, -120);
  EXPECT_EQ(list->GetCurrentRow(), 2);
  Wheel(hwnd, 50, 50, 120);
  Wheel(hwnd, 50, 50, 120);
  EXPECT_EQ(list->GetCurrentRow(), 0);
  EXPECT_EQ(list->GetScrollPos().cy, 0);
  // Page Down scrolls the body by its height.
  Key(hwnd, VK_NEXT);
  EXPECT_EQ(list->GetScrollPos().cy, 100);
}

TEST(List, RowsAddedMovedAndRemovedKeepIndicesAndCurrentRow) {
  WindowTree t(ListXml(L"", 5).c_str(), RECT{0, 0, 200, 100});
  CListUI* list = ListOf(t);
  auto indices = [&] {
    std::wstring s;
    for (int i = 0; i < list->GetCount(); ++i) s += std::to_wstring(Row(list, i)->GetIndex());
    return s;
  };
  list->SelectRow(2);
  auto* added = new CListLabelElementUI;
  ASSERT_TRUE(list->AddAt(added, 1));
  EXPECT_EQ(indices(), L"012345");
  EXPECT_EQ(list->GetCurSelField(), 3);
  EXPECT_EQ(Row(list, 1)->GetOwner(), static_cast<IListOwnerUI*>(list));

  // Moving a row renumbers the rows between and follows the current row.
  ASSERT_TRUE(list->SetItemIndex(t[L"r4"], 0));
  EXPECT_EQ(indices(), L"012345");
  EXPECT_EQ(list->GetItemAt(0), t[L"r4"]);
  EXPECT_EQ(list->GetCurSelField(), 4);

  // Removing the current row selects the row that moved into its place.
  CControlUI* next = list->GetItemAt(5);
  Log log;
  t.w.pm.AddNotifier(&log);
  ASSERT_TRUE(list->RemoveAt(4));
  EXPECT_EQ(indices(), L"01234");
  EXPECT_EQ(Selection(list), L"4 |4 ");
  EXPECT_EQ(list->GetItemAt(4), next);
  EXPECT_EQ(list->GetCurSelField(), 4);
  EXPECT_EQ(log.Take(L"itemselect"), L"4,0");
  t.w.pm.RemoveNotifier(&log);
  // ... or, when that one cannot be selected, the nearest before it.
  list->SelectRow(3);
  list->GetItemAt(4)->SetEnabled(false);
  ASSERT_TRUE(list->Remove(list->GetItemAt(3)));
  EXPECT_EQ(Selection(list), L"2 |2 ");
  // Removing before the current row moves it up; a stranger is not removed.
  ASSERT_TRUE(list->RemoveAt(0));
  EXPECT_EQ(list->GetCurSelField(), 1);
  CListLabelElementUI stranger;
  EXPECT_FALSE(list->Remove(&stranger));

  list->RemoveAll();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(list->GetCurrentRow(), -1);
  EXPECT_EQ(list->GetCurSelField(), -1);
}

// The selected rows' names in selection order, then the names of the rows
// whose own flag is set, e.g. "r1 r3|r1 r3"; controls that are not rows are
// skipped.
std::wstring SelectedNames(CListUI* list) {
  std::wstring order, flags;
  for (int i = list->GetNextSelected(-1); i >= 0; i = list->GetNextSelected(i))
    order += std::wstring(list->GetItemAt(i)->GetName().GetData()) + L" ";
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* row = static_cast<IListItemUI*>(list->GetItemAt(i)->GetInterface(L"ListItem"));
    if (row != nullptr && row->IsSelected()) flags += std::wstring(list->GetItemAt(i)->GetName().GetData()) + L" ";
  }
  return order + L"|" + flags;
}

TEST(List, SelectedRowsFollowTheirRowsWhenOthersComeAndGo) {
  {
    // Single selection: a row inserted before the selected one.
    WindowTree t(ListXml(L"", 5).c_str(), RECT{0, 0, 200, 100});
    CListUI* list = ListOf(t);
    list->SelectRow(2);
    auto* added = new CListLabelElementUI;
    added->SetName(L"new");
    ASSERT_TRUE(list->AddAt(added, 0));
    EXPECT_EQ(SelectedNames(list), L"r2 |r2 ");
    EXPECT_EQ(list->GetCurrentRow(), 3);
    list->SelectRow(4);  // only one row shows selected afterwards
    EXPECT_EQ(SelectedNames(list), L"r3 |r3 ");
    ASSERT_TRUE(list->RemoveAt(0));
    EXPECT_EQ(SelectedNames(list), L"r3 |r3 ");
    EXPECT_TRUE(list->DeselectRow(3, false));  // the selected row can still be deselected
    EXPECT_EQ(SelectedNames(list), L"|");
  }
  {
    // Multiple selection, with a control that is not a row among the rows.
    WindowTree t(ListXml(L"multiselect=\"true\"", 5).c_str(), RECT{0, 0, 200, 100});
    CListUI* list = ListOf(t);
    list->ExtendSelection(1, false);
    list->ExtendSelection(3, false);
    ASSERT_EQ(SelectedNames(list), L"r1 r3 |r1 r3 ");
    auto* plain = new CControlUI;
    plain->SetName(L"plain");
    ASSERT_TRUE(list->AddAt(plain, 2));
    EXPECT_EQ(SelectedNames(list), L"r1 r3 |r1 r3 ");
    EXPECT_EQ(Row(list, 4)->GetIndex(), 4);  // the rows after it are renumbered
    EXPECT_EQ(Row(list, 5)->GetIndex(), 5);
    EXPECT_EQ(list->GetCurSelField(), 4);

    ASSERT_TRUE(list->SetItemIndex(t[L"r3"], 0));  // r3 r0 r1 plain r2 r4
    EXPECT_EQ(SelectedNames(list), L"r1 r3 |r3 r1 ");
    ASSERT_TRUE(list->Remove(t[L"r0"]));  // r3 r1 plain r2 r4
    EXPECT_EQ(SelectedNames(list), L"r1 r3 |r3 r1 ");
    EXPECT_TRUE(list->DeselectRow(1, false));
    EXPECT_EQ(SelectedNames(list), L"r3 |r3 ");
    ASSERT_TRUE(list->Remove(plain));  // r3 r1 r2 r4
    EXPECT_EQ(Row(list, 2)->GetIndex(), 2);
    list->ExtendSelection(3, false);
    EXPECT_EQ(SelectedNames(list), L"r3 r4 |r3 r4 ");
  }
}

TEST(List, RemovedHeaderIsForgottenAndANewOneTakesItsPlace) {
  WindowTree t(ListXml(L"", 2).c_str(), RECT{0, 0, 200, 100});
  CListUI* list = ListOf(t);
  ASSERT_NE(list->GetHeader(), nullptr);
  ASSERT_TRUE(list->Remove(list->GetHeader()));
  EXPECT_EQ(list->GetHeader(), nullptr);
  tesvatest::PumpMessages();  // the delayed deletion of the old header
  list->SetPos(RECT{0, 0, 200, 90}, false);
  EXPECT_EQ(list->GetListInfo()->nColumns, 0);
  auto* header = new CListHeaderUI;
  ASSERT_TRUE(list->Add(header));
  EXPECT_EQ(list->GetHeader(), header);
  EXPECT_EQ(list->GetCount(), 2);
}

TEST(List, HidingTheSelectedRowLeavesNothingSelected) {
  WindowTree t(ListXml(L"", 3).c_str(), RECT{0, 0, 200, 100});
  CListUI* list = ListOf(t);
  list->SelectRow(1);
  t[L"r1"]->SetVisible(false);
  EXPECT_FALSE(Row(list, 1)->IsSelected());
  EXPECT_EQ(Selection(list), L"|");
}

TEST(List, AttributesSetRowAppearanceAndSelectionModes) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    UINT style;  // the rows' text style afterwards (starts at vcenter | singleline)
  } styles[] = {
      {L"itemalign", L"center", 0x25},      {L"itemalign", L"right", 0x26},     {L"itemalign", L"left center", 0x25},
      {L"ItemVAlign", L"top", 0x20},        {L"itemvalign", L"bottom", 0x28},   {L"itemvalign", L"vcenter", 0x24},
      {L"itemendellipsis", L"TRUE", 0x8024},
  };
  for (const Case& c : styles) {
    CListUI list;
    list.SetAttribute(c.name, c.value);
    EXPECT_EQ(list.GetListInfo()->uTextStyle, c.style) << c.name << L"=" << c.value;
  }

  CListUI list;
  list.SetAttribute(L"itemtextcolor", L"#FF112233");
  list.SetAttribute(L"itembkcolor", L"FF445566");
  list.SetAttribute(L"itemtextpadding", L"1,2,3,4");
  list.SetAttribute(L"itemfont", L"3");
  list.SetAttribute(L"ITEMSHOWROWLINE", L"true");
  UiListInfo* info = list.GetListInfo();
  EXPECT_EQ(info->dwTextColor, 0xFF112233u);
  EXPECT_EQ(info->dwBkColor, 0xFF445566u);
  EXPECT_EQ(info->rcTextPadding.left, 1);
  EXPECT_EQ(info->rcTextPadding.bottom, 4);
  EXPECT_EQ(info->nFont, 3);
  EXPECT_TRUE(info->bShowRowLine);
  EXPECT_EQ(info->dwSelectedBkColor, 0xFFC1E3FFu);  // untouched defaults
  EXPECT_EQ(info->dwDisabledTextColor, 0xFFCCCCCCu);

  // Multiple selection and right-button selection take exactly "multiselect"="true".
  for (auto attr : {std::make_pair(L"MultiSelect", L"true"), std::make_pair(L"multiselect", L"TRUE")}) {
    list.SetAttribute(attr.first, attr.second);
    EXPECT_FALSE(list.IsMultiSelect()) << attr.first << L"=" << attr.second;
  }
  list.SetAttribute(L"multiselect", L"true");
  EXPECT_TRUE(list.IsMultiSelect());
  list.SetAttribute(L"ItemRSelected", L"true");
  EXPECT_FALSE(info->bRSelected);
  list.SetAttribute(L"itemrselected", L"true");
  EXPECT_TRUE(info->bRSelected);
  list.SetAttribute(L"header", L"hidden");
  EXPECT_FALSE(list.GetHeader()->IsVisible());
  list.SetAttribute(L"header", L"shown");
  EXPECT_TRUE(list.GetHeader()->IsVisible());

  // Rows of this framework never expand.
  list.Add(new CListLabelElementUI);
  EXPECT_FALSE(list.SetRowExpanded(0, true));
  EXPECT_EQ(list.GetExpandedRow(), -1);
  EXPECT_TRUE(list.SetRowExpanded(0, false));
}

namespace {
// A row that can expand, as an application's own row class would.
class ExpandableRow : public CListLabelElementUI {
 public:
  bool Expand(bool bExpand) override {
    expanded = bExpand;
    return true;
  }
  bool IsExpanded() const override { return expanded; }
  bool expanded = false;
};

ExpandableRow* NamedRow(const wchar_t* name) {
  auto* row = new ExpandableRow;
  row->SetName(name);
  return row;
}
}  // namespace

TEST(List, ExpandedRowFollowsRowsInsertedRemovedAndMoved) {
  struct Case {
    const wchar_t* what;
    std::function<void(CListUI&)> change;
    int expanded;  // where the expanded row "r2" is afterwards; -1 when gone
  } cases[] = {
      {L"insert before", [](CListUI& l) { l.AddAt(NamedRow(L"new"), 0); }, 3},
      {L"insert after", [](CListUI& l) { l.AddAt(NamedRow(L"new"), 4); }, 2},
      {L"remove before", [](CListUI& l) { l.RemoveAt(0); }, 1},
      {L"remove after", [](CListUI& l) { l.RemoveAt(3); }, 2},
      {L"remove itself", [](CListUI& l) { l.RemoveAt(2); }, -1},
      {L"move it down", [](CListUI& l) { l.SetItemIndex(l.GetItemAt(2), 4); }, 4},
      {L"move one over it", [](CListUI& l) { l.SetItemIndex(l.GetItemAt(4), 0); }, 3},
      {L"move one past it", [](CListUI& l) { l.SetItemIndex(l.GetItemAt(0), 3); }, 1},
  };
  for (const Case& c : cases) {
    CListUI list;
    for (const wchar_t* name : {L"r0", L"r1", L"r2", L"r3", L"r4"}) list.Add(NamedRow(name));
    ASSERT_TRUE(list.SetRowExpanded(2, true));
    c.change(list);
    EXPECT_EQ(list.GetExpandedRow(), c.expanded) << c.what;
    if (c.expanded >= 0) EXPECT_EQ(list.GetItemAt(c.expanded)->GetName(), UiString(L"r2")) << c.what;
    // A single-expand list never shows two expanded rows.
    const int other = c.expanded == 0 ? 1 : 0;
    ASSERT_TRUE(list.SetRowExpanded(other, true)) << c.what;
    int shown = 0;
    for (int i = 0; i < list.GetCount(); ++i) shown += static_cast<ExpandableRow*>(list.GetItemAt(i))->expanded ? 1 : 0;
    EXPECT_EQ(shown, 1) << c.what;
    EXPECT_EQ(list.GetExpandedRow(), other) << c.what;
  }
}
