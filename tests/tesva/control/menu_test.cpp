// Pop-up menus: sub-menus opening beside, above or to the left of their
// parents, the menu-click message with its record, closing by broadcast and
// by focus, check items whose state outlives the menu, and separators.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tesva/control/control_test_support.h"
#include "tesva/control/menu.h"

using namespace Tesva;
using namespace controltest;

namespace {

// The window that opens the menus; it counts the menu clicks it receives.
class MainWindow : public tesvatest::ManagedWindow {
 public:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_MENUCLICK) {
      auto* record = reinterpret_cast<MenuCommandRecord*>(wParam);
      records.push_back(*record);
      delete record;
      return 0;
    }
    return tesvatest::ManagedWindow::HandleMessage(uMsg, wParam, lParam);
  }
  std::vector<MenuCommandRecord> records;
};

// root: "open" (with "sub1" and "deep", which has "deep1"), "plain" and
// "holder" (with a button);
// the separator and the check item below them.
const wchar_t kMenu[] =
    L"<Window><Menu name=\"root\">"
    L"<MenuElement name=\"open\" text=\"Open\" userdata=\"u-open\" expland=\"true\">"
    L"  <MenuElement name=\"sub1\" text=\"Sub 1\"/>"
    L"  <MenuElement name=\"deep\" text=\"Deep\"><MenuElement name=\"deep1\" text=\"Deep 1\"/></MenuElement>"
    L"  <MenuElement name=\"sub3\" text=\"Sub 3\"/>"
    L"</MenuElement>"
    L"<MenuElement name=\"plain\" text=\"Plain\" userdata=\"u-plain\"/>"
    L"<MenuElement name=\"holder\" text=\"Holder\"><Button name=\"inner\" float=\"true\" pos=\"100,5,140,25\"/></MenuElement>"
    L"<MenuElement name=\"line\" linetype=\"true\"/>"
    L"<MenuElement name=\"tall\" height=\"10\" linetype=\"true\"/>"
    L"<MenuElement name=\"check\" text=\"Check\" checkitem=\"true\" ischeck=\"true\" icon=\"images/stripe.png\"/>"
    L"</Menu></Window>";

RECT WindowRect(HWND hWnd) {
  RECT rc{};
  ::GetWindowRect(hWnd, &rc);
  return rc;
}

RECT WorkArea() {
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
  return mi.rcWork;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(main_.Open(200, 100));
    checks_ = new UiStringPtrMap;
  }
  void TearDown() override {
    GetMenuObserver().Broadcast(MenuBroadcastParam{MenuBroadcastParam::kCloseAll, nullptr});
    tesvatest::PumpMessages(50);
    for (CMenuWnd* m : roots_) delete m;
    for (int i = 0; i < checks_->GetSize(); ++i) delete static_cast<MenuItemCheckInfo*>(checks_->Find(checks_->GetKeyAt(i), false));
    delete checks_;
  }

  CMenuWnd* Open(POINT at, DWORD align = CMenuWnd::kAlignLeft | CMenuWnd::kAlignTop) {
    auto* m = new CMenuWnd;
    roots_.push_back(m);
    m->Init(nullptr, kMenu, at, &main_.pm, checks_, align);
    tesvatest::PumpMessages(30);  // the first paint lays the items out
    return m;
  }
  CMenuElementUI* Item(CMenuWnd* m, const wchar_t* name) {
    CControlUI* c = m->GetPaintManager().FindControl(name);
    return c ? static_cast<CMenuElementUI*>(c->GetInterface(L"MenuElement")) : nullptr;
  }
  // Enters "open" of the root menu and answers its sub-menu's window.
  HWND OpenSubMenu(CMenuWnd* root) {
    CMenuElementUI* open = Item(root, L"open");
    Send(open, UIEVENT_MOUSEENTER);
    return open->GetMenuWnd() != nullptr ? open->GetMenuWnd()->GetHWND() : nullptr;
  }
  CMenuElementUI* SubItem(CMenuElementUI* owner, const wchar_t* name) {
    for (int i = 0; i < owner->GetCount(); ++i) {
      CControlUI* c = owner->GetItemAt(i);
      if (c->GetName() == name) return static_cast<CMenuElementUI*>(c->GetInterface(L"MenuElement"));
    }
    return nullptr;
  }

  MainWindow main_;
  UiStringPtrMap* checks_ = nullptr;
  std::vector<CMenuWnd*> roots_;
};

}  // namespace

TEST(MenuRecords, LayoutAndBroadcastOrder) {
  EXPECT_EQ(offsetof(MenuCommandRecord, szUserData), 512u);
  EXPECT_EQ(offsetof(MenuCommandRecord, szText), 2560u);
  EXPECT_EQ(offsetof(MenuCommandRecord, bChecked), 4608u);

  struct Probe : MenuReceiverImpl {
    Probe(std::vector<int>* log, int id) : log(log), id(id) {}
    BOOL Receive(MenuBroadcastParam) override {
      log->push_back(id);
      return TRUE;
    }
    std::vector<int>* log;
    int id;
  };
  std::vector<int> log;
  Probe a(&log, 1), b(&log, 2), c(&log, 3);
  MenuObserverImpl observer;
  observer.AddReceiver(&a);
  observer.AddReceiver(&b);
  observer.AddReceiver(&c);
  observer.Broadcast(MenuBroadcastParam{MenuBroadcastParam::kCloseAll, nullptr});
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));  // newest first
  b.RemoveObserver();
  log.clear();
  observer.Broadcast(MenuBroadcastParam{MenuBroadcastParam::kCloseAll, nullptr});
  EXPECT_EQ(log, (std::vector<int>{3, 1}));
  a.RemoveObserver();
  c.RemoveObserver();
}

TEST_F(MenuTest, EnteringAnItemOpensItsSubMenuBesideAndASiblingClosesIt) {
  CMenuWnd* root = Open(POINT{100, 100});
  ASSERT_TRUE(::IsWindow(root->GetHWND()));
  CMenuUI* list = root->GetMenuUI();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->m_pWindow, root);
  EXPECT_EQ(list->GetListType(), 3u);
  RECT rcRoot = WindowRect(root->GetHWND());
  EXPECT_EQ(rcRoot.left, 100);
  EXPECT_EQ(rcRoot.top, 100);
  EXPECT_EQ(rcRoot.right - rcRoot.left, 150);  // the items' default width
  // Sub-menu items do not show inside the root menu.
  EXPECT_FALSE(SubItem(Item(root, L"open"), L"sub1")->IsVisible());

  CMenuElementUI* open = Item(root, L"open");
  Send(open, UIEVENT_MOUSEENTER);
  CMenuWnd* sub = open->GetMenuWnd();
  ASSERT_NE(sub, nullptr);
  RECT rcSub = WindowRect(sub->GetHWND());
  RECT rcOpen = open->GetPos();
  EXPECT_EQ(rcSub.left, rcRoot.right);
  EXPECT_EQ(rcSub.top, rcRoot.top + rcOpen.top);
  EXPECT_EQ(rcSub.bottom - rcSub.top, 90);  // three items of 30
  EXPECT_EQ(list->GetCurrentRow(), open->GetIndex());
  // While the sub-menu is open its items live in its own manager.
  CMenuElementUI* sub1 = SubItem(open, L"sub1");
  EXPECT_EQ(sub1->GetManager(), &sub->GetPaintManager());
  EXPECT_TRUE(sub1->IsVisible());

  Send(Item(root, L"plain"), UIEVENT_MOUSEENTER);
  tesvatest::PumpMessages(50);
  EXPECT_EQ(open->GetMenuWnd(), nullptr);
  EXPECT_TRUE(::IsWindow(root->GetHWND()));
  EXPECT_EQ(sub1->GetManager(), &root->GetPaintManager());
  EXPECT_FALSE(sub1->IsVisible());
}

TEST_F(MenuTest, SubMenusAvoidTheWorkAreaEdgesAndFollowTheirParentsSide) {
  RECT work = WorkArea();
  // Bottom alignment: the menu ends at the point.
  CMenuWnd* above = Open(POINT{300, 400}, CMenuWnd::kAlignRight | CMenuWnd::kAlignBottom);
  RECT rcAbove = WindowRect(above->GetHWND());
  EXPECT_EQ(rcAbove.right, 300);
  EXPECT_EQ(rcAbove.bottom, 400);
  GetMenuObserver().Broadcast(MenuBroadcastParam{MenuBroadcastParam::kCloseAll, nullptr});
  tesvatest::PumpMessages(30);

  // Root at the right edge, its first item near the bottom: the sub-menu
  // cannot go right or down.
  CMenuWnd* root = Open(POINT{work.right - 150, work.bottom - 50});
  RECT rcRoot = WindowRect(root->GetHWND());
  CMenuElementUI* open = Item(root, L"open");
  Send(open, UIEVENT_MOUSEENTER);
  CMenuWnd* sub = open->GetMenuWnd();
  ASSERT_NE(sub, nullptr);
  tesvatest::PumpMessages(30);
  RECT rcSub = WindowRect(sub->GetHWND());
  int openTop = rcRoot.top + open->GetPos().top;
  EXPECT_EQ(rcSub.bottom, openTop);  // opens upward, ending at the item's top
  EXPECT_EQ(rcSub.right, rcRoot.left);  // and to the left of the root

  // The third level follows: its grand-parent lies right of its parent, so
  // it opens to the left of its parent too.
  CMenuElementUI* deep = SubItem(open, L"deep");
  Send(deep, UIEVENT_MOUSEENTER);
  CMenuWnd* third = deep->GetMenuWnd();
  ASSERT_NE(third, nullptr);
  RECT rcThird = WindowRect(third->GetHWND());
  EXPECT_EQ(rcThird.right, rcSub.left);
  EXPECT_EQ(GetMenuObserver().GetReceivers().GetSize(), 3);
}

TEST_F(MenuTest, PlainItemClickPostsOneRecordAndClosesEveryMenu) {
  CMenuWnd* root = Open(POINT{100, 100});
  CMenuElementUI* open = Item(root, L"open");
  Send(open, UIEVENT_MOUSEENTER);
  CMenuWnd* sub = open->GetMenuWnd();
  ASSERT_NE(sub, nullptr);
  HWND hSub = sub->GetHWND();

  CMenuElementUI* plain = Item(root, L"plain");
  Send(plain, UIEVENT_BUTTONUP, 10, 40);
  EXPECT_TRUE(root->IsClosing());
  Send(plain, UIEVENT_BUTTONUP, 10, 40);  // the windows are not gone yet
  tesvatest::PumpMessages(50);
  ASSERT_EQ(main_.records.size(), 1u);
  EXPECT_STREQ(main_.records[0].szName, L"plain");
  EXPECT_STREQ(main_.records[0].szUserData, L"u-plain");
  EXPECT_STREQ(main_.records[0].szText, L"Plain");
  EXPECT_EQ(main_.records[0].bChecked, TRUE);  // with a check map every named item keeps a state
  EXPECT_FALSE(::IsWindow(root->GetHWND()));
  EXPECT_FALSE(::IsWindow(hSub));
  EXPECT_EQ(GetMenuObserver().GetReceivers().GetSize(), 0);
}

TEST_F(MenuTest, FocusToAnotherMenuKeepsThemOpenFocusElsewhereClosesAll) {
  CMenuWnd* root = Open(POINT{100, 100});
  CMenuElementUI* open = Item(root, L"open");
  Send(open, UIEVENT_MOUSEENTER);
  CMenuWnd* sub = open->GetMenuWnd();
  ASSERT_NE(sub, nullptr);
  ::SendMessageW(root->GetHWND(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(sub->GetHWND()), 0);
  EXPECT_FALSE(root->IsClosing());
  EXPECT_FALSE(sub->IsClosing());
  ::SendMessageW(sub->GetHWND(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(main_.GetHWND()), 0);
  EXPECT_TRUE(root->IsClosing());
  EXPECT_TRUE(sub->IsClosing());
  tesvatest::PumpMessages(50);
  EXPECT_FALSE(::IsWindow(root->GetHWND()));
}

TEST_F(MenuTest, EscapeAndLeftCloseOnlyTheirMenu) {
  CMenuWnd* root = Open(POINT{100, 100});
  CMenuElementUI* open = Item(root, L"open");
  // Right opens it like entering.
  UiEvent e = MakeEvent(UIEVENT_KEYDOWN);
  e.chKey = VK_RIGHT;
  e.pSender = open;
  open->DoEvent(e);
  CMenuWnd* sub = open->GetMenuWnd();
  ASSERT_NE(sub, nullptr);
  ::SendMessageW(sub->GetHWND(), WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_TRUE(sub->IsClosing());
  EXPECT_FALSE(root->IsClosing());
  tesvatest::PumpMessages(50);
  EXPECT_EQ(open->GetMenuWnd(), nullptr);
  EXPECT_TRUE(::IsWindow(root->GetHWND()));
}

// Neither road below sends WM_CLOSE, and the sub-menu's manager is freed
// right after: the items must point at the root menu's manager again.
namespace {
void ExpectItemsBackAfterDestroying(CMenuWnd* root, HWND hDestroy, HWND hSub, CMenuElementUI* open) {
  ::DestroyWindow(hDestroy);
  EXPECT_FALSE(::IsWindow(hSub));
  EXPECT_EQ(open->GetMenuWnd(), nullptr);
  for (int i = 0; i < open->GetCount(); ++i) EXPECT_EQ(open->GetItemAt(i)->GetManager(), &root->GetPaintManager()) << i;
  EXPECT_FALSE(open->GetItemAt(0)->IsVisible());
}
}  // namespace

TEST_F(MenuTest, SubMenuDestroyedWithoutClosingGivesItsItemsBack) {
  CMenuWnd* root = Open(POINT{100, 100});
  HWND hSub = OpenSubMenu(root);
  ASSERT_NE(hSub, nullptr);
  CMenuElementUI* open = Item(root, L"open");
  ASSERT_EQ(SubItem(open, L"sub1")->GetManager(), &open->GetMenuWnd()->GetPaintManager());
  ExpectItemsBackAfterDestroying(root, hSub, hSub, open);
}

TEST_F(MenuTest, SubMenuDestroyedWithItsParentMenuGivesItsItemsBack) {
  CMenuWnd* root = Open(POINT{100, 100});
  HWND hSub = OpenSubMenu(root);
  ASSERT_NE(hSub, nullptr);
  ExpectItemsBackAfterDestroying(root, root->GetHWND(), hSub, Item(root, L"open"));
}

TEST_F(MenuTest, ItemDeletedWithItsSubMenuOpenTakesTheSubMenuAlong) {
  CMenuWnd* root = Open(POINT{100, 100});
  HWND hSub = OpenSubMenu(root);
  ASSERT_NE(hSub, nullptr);
  ASSERT_TRUE(root->GetMenuUI()->Remove(Item(root, L"open")));
  tesvatest::PumpMessages(50);  // the delayed deletion
  EXPECT_FALSE(::IsWindow(hSub));
  // The remaining menus still close normally.
  GetMenuObserver().Broadcast(MenuBroadcastParam{MenuBroadcastParam::kCloseAll, nullptr});
  tesvatest::PumpMessages(50);
  EXPECT_FALSE(::IsWindow(root->GetHWND()));
}

TEST_F(MenuTest, ItemsRemovedFromTheOwnerOfAnOpenSubMenuLeaveTheSubMenu) {
  CMenuWnd* root = Open(POINT{100, 100});
  ASSERT_NE(OpenSubMenu(root), nullptr);
  CMenuElementUI* open = Item(root, L"open");
  CMenuWnd* sub = open->GetMenuWnd();
  CMenuUI* subList = sub->GetMenuUI();
  ASSERT_EQ(subList->GetCount(), 3);
  auto expectGone = [&](CControlUI* gone, int left) {
    EXPECT_EQ(subList->GetCount(), left);
    for (int i = 0; i < subList->GetCount(); ++i) EXPECT_NE(subList->GetItemAt(i), gone) << i;
  };

  CControlUI* sub1 = SubItem(open, L"sub1");
  ASSERT_TRUE(open->Remove(sub1));
  tesvatest::PumpMessages(50);  // the delayed deletion, and the sub-menu paints
  expectGone(sub1, 2);
  EXPECT_EQ(sub->GetPaintManager().FindControl(L"sub1"), nullptr);

  // By index, with a sub-item of its own.
  CControlUI* deep = SubItem(open, L"deep");
  ASSERT_TRUE(open->RemoveAt(open->GetItemIndex(deep)));
  tesvatest::PumpMessages(50);
  expectGone(deep, 1);
  EXPECT_EQ(sub->GetPaintManager().FindControl(L"deep1"), nullptr);

  open->RemoveAll();
  tesvatest::PumpMessages(50);
  EXPECT_EQ(subList->GetCount(), 0);

  // Every menu still closes normally.
  GetMenuObserver().Broadcast(MenuBroadcastParam{MenuBroadcastParam::kCloseAll, nullptr});
  tesvatest::PumpMessages(50);
  EXPECT_FALSE(::IsWindow(root->GetHWND()));
  EXPECT_EQ(open->GetMenuWnd(), nullptr);
}

TEST_F(MenuTest, AMenuOpenedAfterEveryMenuClosedForgetsTheOldWindowAndCheckMap) {
  Notifications seen;
  main_.pm.AddNotifier(&seen);
  CMenuWnd* root = Open(POINT{100, 100});
  EXPECT_EQ(GetMenuObserver().GetManager(), &main_.pm);
  EXPECT_EQ(GetMenuObserver().GetMenuCheckInfo(), checks_);
  GetMenuObserver().Broadcast(MenuBroadcastParam{MenuBroadcastParam::kCloseAll, nullptr});
  tesvatest::PumpMessages(50);
  ASSERT_FALSE(::IsWindow(root->GetHWND()));
  // The application may free both now.
  EXPECT_EQ(GetMenuObserver().GetManager(), nullptr);
  EXPECT_EQ(GetMenuObserver().GetMenuCheckInfo(), nullptr);

  // A menu opened without them neither reaches the old window nor reads the
  // old map.
  auto* bare = new CMenuWnd;
  roots_.push_back(bare);
  bare->Init(nullptr, kMenu, POINT{100, 100}, nullptr, nullptr);
  tesvatest::PumpMessages(30);
  CControlUI* inner = bare->GetPaintManager().FindControl(L"inner");
  ASSERT_NE(inner, nullptr);
  bare->GetPaintManager().SendNotify(inner, L"click");
  EXPECT_EQ(seen.Count(L"click"), 0);
  CMenuElementUI* check = Item(bare, L"check");
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->GetChecked());
  main_.pm.RemoveNotifier(&seen);
}

TEST_F(MenuTest, CheckItemStateOutlivesTheMenuAndShowsItsIcon) {
  SkinZip zip;
  CMenuWnd* root = Open(POINT{100, 100});
  CMenuElementUI* check = Item(root, L"check");
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->GetChecked());  // "ischeck" recorded the first state
  auto paintIcon = [&](CMenuElementUI* item) {
    RECT rc = item->GetPos();
    tesvatest::Canvas canvas(rc.right, rc.bottom, 0xFFFFFFFF);
    item->DoPaint(canvas.dc(), rc, nullptr);
    // The icon sits in the middle of the left margin (no text padding: at 0).
    return canvas.Rgb(rc.left + 2, rc.top + 15);
  };
  EXPECT_NE(paintIcon(check), 0xFFFFFFu);

  Send(check, UIEVENT_BUTTONUP, 10, 10);
  tesvatest::PumpMessages(50);
  ASSERT_EQ(main_.records.size(), 1u);
  EXPECT_EQ(main_.records[0].bChecked, FALSE);
  auto* info = static_cast<MenuItemCheckInfo*>(checks_->Find(L"check"));
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->bChecked);

  // The next menu from the same skin keeps the clicked state.
  CMenuWnd* again = Open(POINT{100, 100});
  CMenuElementUI* check2 = Item(again, L"check");
  EXPECT_FALSE(check2->GetChecked());
  EXPECT_EQ(paintIcon(check2), 0xFFFFFFu);
}

TEST_F(MenuTest, SeparatorsAreSixHighUnlessGivenAndCannotBeUsed) {
  CMenuWnd* root = Open(POINT{100, 100});
  CMenuElementUI* line = Item(root, L"line");
  CMenuElementUI* tall = Item(root, L"tall");
  EXPECT_TRUE(line->IsLineType());
  EXPECT_EQ(line->GetFixedHeight(), 6);
  EXPECT_EQ(tall->GetFixedHeight(), 10);
  EXPECT_FALSE(line->IsEnabled());
  EXPECT_FALSE(line->IsMouseEnabled());
  Send(line, UIEVENT_BUTTONUP, 5, 5);
  tesvatest::PumpMessages(20);
  EXPECT_TRUE(main_.records.empty());
  EXPECT_FALSE(root->IsClosing());

  // The menu accepts only menu items.
  CMenuUI* list = root->GetMenuUI();
  auto* label = new CControlUI;
  EXPECT_FALSE(list->Add(label));
  EXPECT_EQ(list->GetItemIndex(label), -1);
  delete label;
}

TEST_F(MenuTest, ClicksInsideAMenuReachTheMainWindowsNotifiers) {
  Notifications seen;
  main_.pm.AddNotifier(&seen);
  CMenuWnd* root = Open(POINT{100, 100});
  CControlUI* inner = root->GetPaintManager().FindControl(L"inner");
  ASSERT_NE(inner, nullptr);
  root->GetPaintManager().SendNotify(inner, L"click");
  root->GetPaintManager().SendNotify(inner, L"valuechanged");
  root->GetPaintManager().SendNotify(inner, L"itemselect");  // not passed on
  EXPECT_EQ(seen.Count(L"click"), 1);
  EXPECT_EQ(seen.Count(L"valuechanged"), 1);
  EXPECT_EQ(seen.Count(L"itemselect"), 0);
  main_.pm.RemoveNotifier(&seen);
}
