// The paint manager's input side in a real window: timers, notifications,
// delayed deletion, focus and tab order, capture and hover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tesva/core/paint_manager.h"
#include "tesva/tesva_test_helpers.h"
#include "support/test_support.h"

using namespace Tesva;
using tesvatest::ManagedWindow;
using tesvatest::PumpMessages;

namespace {

// Entry i of the three vectors comes from the same Notify call. Senders are bare pointers that may
// outlive their controls, so compare them but don't follow them. Each test removes its recorder
// from the manager before returning, because the recorder is declared after the window and is
// destroyed first.
struct Recorder : INotifyUI {
  std::vector<std::wstring> types;
  std::vector<CControlUI*> senders;
  std::vector<WPARAM> wparams;
  void Notify(NotifyMsgUI& msg) override {
    types.push_back(msg.sType.GetData());
    senders.push_back(msg.pSender);
    wparams.push_back(msg.wParam);
  }
  int Count(const wchar_t* type) const {
    int n = 0;
    for (auto& t : types) n += t == type;
    return n;
  }
};

// Builds the tree inside a Window element and attaches it to the window's manager. The control
// returned is the one inside Window, not Window itself: in the reaping test it is the layout that
// holds box. Tests whose markup uses TestButton pass callbacks to create it.
CControlUI* Build(ManagedWindow& w, const wchar_t* xml, tesvatest::TestControls* callbacks = nullptr) {
  UiDialogBuilder builder;
  std::wstring text = std::wstring(L"<Window>") + xml + L"</Window>";
  CControlUI* root = builder.Create(text.c_str(), nullptr, callbacks, &w.pm);
  w.pm.AttachDialog(root);
  return root;
}

}  // namespace

TEST(PaintManager, TimersGetWindowIdsFromSeventeenAndRestartAfterKill) {
  ManagedWindow w;
  ASSERT_TRUE(w.Open());
  CControlUI* root = Build(w, L"<Control name=\"c\"/>");
  EXPECT_TRUE(w.pm.SetTimer(root, 5, 1000));
  EXPECT_FALSE(w.pm.SetTimer(root, 5, 10));  // running: left alone
  auto* t = static_cast<TimerInfo*>(w.pm.GetTimers().GetAt(0));
  EXPECT_EQ(t->uWinTimer, 17u);
  EXPECT_TRUE(w.pm.KillTimer(root, 5));
  EXPECT_FALSE(w.pm.KillTimer(root, 5));
  EXPECT_TRUE(w.pm.SetTimer(root, 5, 1000));
  // The kill emptied the list, and numbering starts again at 17 instead of going on to 18.
  EXPECT_EQ(static_cast<TimerInfo*>(w.pm.GetTimers().GetAt(0))->uWinTimer, 17u);
  // Ids 6 to 244 add 239 timers to the one running. The period of 100 seconds keeps them from
  // firing while the test counts.
  for (UINT id = 6; id < 6 + 239; ++id) ASSERT_TRUE(w.pm.SetTimer(root, id, 100000));
  // 240 timers so far: ids 17..239, then 0..16; the 241st reuses 17.
  EXPECT_TRUE(w.pm.SetTimer(root, 1000, 100000));
  // Index 240 is the 241st timer. It now shares window id 17 with the timer at index 0, so past
  // 240 timers a window id alone no longer tells two of them apart.
  EXPECT_EQ(static_cast<TimerInfo*>(w.pm.GetTimers().GetAt(240))->uWinTimer, 17u);
  // Without an id, KillTimer drops all timers of the control.
  w.pm.KillTimer(root);
  EXPECT_EQ(w.pm.GetTimers().GetSize(), 0);
}

TEST(PaintManager, TimerEventsBecomeTimerNotifications) {
  ManagedWindow w;
  ASSERT_TRUE(w.Open());
  CControlUI* root = Build(w, L"<Control name=\"c\"/>");
  Recorder rec;
  w.pm.AddNotifier(&rec);
  root->SetTimer(42, 10);
  // The timer message arrives only through the message loop, so the test pumps until the first
  // notification or for at most 5 seconds.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return rec.Count(L"timer") != 0; }, 5000));
  EXPECT_EQ(rec.wparams[0], 42u);
  w.pm.RemoveNotifier(&rec);
}

TEST(PaintManager, QueuedNotificationsShareOnePostedMessage) {
  ManagedWindow w;
  ASSERT_TRUE(w.Open());
  CControlUI* root = Build(w, L"<HorizontalLayout name=\"root\"><Control name=\"a\"/></HorizontalLayout>");
  // Clears messages left over from opening and building, so that the count below covers just the
  // two SendNotify calls.
  PumpMessages();
  Recorder rec;
  w.pm.AddNotifier(&rec);
  w.pm.SendNotify(root, L"first", 0, 0, true);
  w.pm.SendNotify(root, L"second", 0, 0, true);
  MSG msg;
  int posted = 0;
  // The filter takes only WM_APP + 1, which delivers queued work. Dispatching inside the loop
  // would also expose a second message posted while the first is handled.
  while (::PeekMessageW(&msg, w.GetHWND(), WM_APP + 1, WM_APP + 1, PM_REMOVE)) {
    ++posted;
    ::DispatchMessageW(&msg);
  }
  EXPECT_EQ(posted, 1);
  ASSERT_EQ(rec.types.size(), 2u);
  EXPECT_EQ(rec.types[0], L"first");
  EXPECT_EQ(rec.types[1], L"second");
  w.pm.RemoveNotifier(&rec);
}

TEST(PaintManager, ReapedControlsAreForgottenBeforeTheyAreDeleted) {
  ManagedWindow w;
  ASSERT_TRUE(w.Open());
  CControlUI* root = Build(w, L"<HorizontalLayout name=\"root\"><HorizontalLayout name=\"box\"><Control name=\"inner\"/>"
                              L"</HorizontalLayout></HorizontalLayout>");
  // Hover is found by position, so the controls need their rectangles before the mouse message;
  // (10, 10) must fall inside inner.
  root->SetPos(RECT{0, 0, 200, 100}, false);
  CControlUI* inner = w.pm.FindControl(L"inner");
  CControlUI* box = w.pm.FindControl(L"box");
  ASSERT_NE(inner, nullptr);
  Recorder rec;
  w.pm.AddNotifier(&rec);
  // The timer and the queued notification both refer to inner, so removing its parent has to clean
  // up after the child too.
  w.pm.SetTimer(inner, 1, 100000);
  w.pm.SendNotify(inner, L"late", 0, 0, true);
  // Hover and click designate the inner control.
  ::SendMessageW(w.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(w.pm.GetHover(), inner);
  auto* container = static_cast<IContainerUI*>(root->GetInterface(L"IContainer"));
  // Names, hover and timers are forgotten at once, while the deletion itself waits for the message
  // loop. Only box counts as pending, because inner goes with it.
  ASSERT_TRUE(container->Remove(box));  // delayed destruction
  EXPECT_EQ(w.pm.GetHover(), nullptr);
  EXPECT_EQ(w.pm.FindControl(L"inner"), nullptr);
  EXPECT_EQ(w.pm.FindControl(L"box"), nullptr);
  EXPECT_EQ(w.pm.GetTimers().GetSize(), 0);
  EXPECT_EQ(w.pm.GetPendingDeletionCount(), 1);
  PumpMessages();
  EXPECT_EQ(w.pm.GetPendingDeletionCount(), 0);
  EXPECT_EQ(rec.Count(L"late"), 0);  // its sender is gone: dropped
  w.pm.RemoveNotifier(&rec);
}

TEST(PaintManager, TabOrderWrapsBothWays) {
  ManagedWindow w;
  ASSERT_TRUE(w.Open(200, 100, true));
  tesvatest::TestControls callbacks;
  // plain is no tab stop and b3 is disabled, which leaves b1 and b2 as the whole ring.
  Build(w, L"<HorizontalLayout><TestButton name=\"b1\"/><Control name=\"plain\"/><TestButton name=\"b2\"/>"
           L"<TestButton name=\"b3\" enabled=\"false\"/></HorizontalLayout>",
        &callbacks);
  CControlUI* b1 = w.pm.FindControl(L"b1");
  CControlUI* b2 = w.pm.FindControl(L"b2");
  w.pm.GetRoot()->SetPos(RECT{0, 0, 200, 100}, false);
  w.pm.SetFocus(b2);
  ::UpdateWindow(w.GetHWND());
  PumpMessages();
  // Set again after pumping, so the checks start from b2 whatever the first paint did to the
  // focus.
  w.pm.SetFocus(b2);
  ASSERT_EQ(w.pm.GetFocus(), b2);
  // Simulate what the paint pass clears: no layout pending.
  ::UpdateWindow(w.GetHWND());
  w.pm.SetNextTabControl(true);
  EXPECT_EQ(w.pm.GetFocus(), b1);  // from the last tab stop to the first
  w.pm.SetNextTabControl(false);
  EXPECT_EQ(w.pm.GetFocus(), b2);  // and back to the last
  w.pm.SetNextTabControl(true);
  EXPECT_EQ(w.pm.GetFocus(), b1);
  w.pm.SetNextTabControl(true);
  EXPECT_EQ(w.pm.GetFocus(), b2);
}

TEST(PaintManager, CaptureSendsButtonUpToThePressedControl) {
  ManagedWindow w;
  ASSERT_TRUE(w.Open(200, 100, true));
  tesvatest::TestControls callbacks;
  Build(w, L"<HorizontalLayout><TestButton name=\"b1\" width=\"50\"/><Control name=\"rest\"/></HorizontalLayout>", &callbacks);
  w.pm.GetRoot()->SetPos(RECT{0, 0, 200, 100}, false);
  CControlUI* b1 = w.pm.FindControl(L"b1");
  // Counts button-up events. Returning true lets the control go on with its own handling, which
  // the click check further down depends on.
  struct Spy {
    int ups = 0;
    bool On(void* p) {
      if (static_cast<UiEvent*>(p)->Type == UIEVENT_BUTTONUP) ++ups;
      return true;
    }
  } spy;
  b1->OnEvent += MakeDelegate(&spy, &Spy::On);
  Recorder rec;
  w.pm.AddNotifier(&rec);
  ::SendMessageW(w.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(w.pm.GetClick(), b1);
  EXPECT_TRUE(w.pm.IsCaptured());
  ::SendMessageW(w.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(150, 10));
  // b1 is 50 wide, so a release at x = 150 is outside it; the capture taken on the press still
  // brings the event to b1.
  EXPECT_EQ(spy.ups, 1);
  EXPECT_EQ(rec.Count(L"click"), 0);  // released outside: no click
  ::SendMessageW(w.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  ::SendMessageW(w.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(12, 12));
  EXPECT_EQ(rec.Count(L"click"), 1);
  // Two presses but one notification: b1 already had the focus at the second.
  EXPECT_EQ(rec.Count(L"setfocus"), 1);
  w.pm.RemoveNotifier(&rec);
}

TEST(PaintManager, FirstPaintLaysOutAndSendsWindowInitOnce) {
  ManagedWindow w;
  ASSERT_TRUE(w.Open(120, 80, true));
  Recorder rec;
  // Added before the tree is built and painted, or windowinit could be sent with nobody listening.
  w.pm.AddNotifier(&rec);
  Build(w, L"<VerticalLayout name=\"root\"><Control name=\"a\" height=\"30\"/></VerticalLayout>");
  ::InvalidateRect(w.GetHWND(), nullptr, FALSE);
  ::UpdateWindow(w.GetHWND());
  PumpMessages();
  EXPECT_EQ(rec.Count(L"windowinit"), 1);
  EXPECT_EQ(rec.Count(L"windowsize"), 1);
  EXPECT_EQ(w.pm.FindControl(L"a")->GetPos().bottom, 30);
  EXPECT_EQ(w.pm.FindControl(L"root")->GetPos().right, 120);
  ::SetWindowPos(w.GetHWND(), nullptr, 0, 0, 150, 90, SWP_NOMOVE | SWP_NOZORDER);
  ::InvalidateRect(w.GetHWND(), nullptr, FALSE);
  ::UpdateWindow(w.GetHWND());
  PumpMessages();
  EXPECT_EQ(rec.Count(L"windowinit"), 1);
  EXPECT_EQ(rec.Count(L"windowsize"), 2);
  EXPECT_EQ(w.pm.FindControl(L"root")->GetPos().right, 150);
  RECT negative{-5, -5, 10, 10};
  // Invalidate changes the caller's rectangle: the negative left edge is clipped from -5 to 0.
  w.pm.Invalidate(negative);
  EXPECT_EQ(negative.left, 0);
  w.pm.RemoveNotifier(&rec);
}

TEST(PaintManager, WorkQueuedBeforeTheWindowExistsIsDeliveredOnceItDoes) {
  ManagedWindow w;
  // The tree is built while the manager has no window yet.
  CControlUI* root = Build(w, L"<HorizontalLayout name=\"root\"><Control name=\"gone\"/></HorizontalLayout>");
  ASSERT_NE(root, nullptr);
  Recorder rec;
  w.pm.AddNotifier(&rec);
  w.pm.SendNotify(root, L"early", 0, 0, true);
  ASSERT_TRUE(static_cast<IContainerUI*>(root->GetInterface(L"IContainer"))->Remove(w.pm.FindControl(L"gone")));
  EXPECT_EQ(w.pm.GetPendingDeletionCount(), 1);
  // With no window there is nowhere to post to, so pumping changes nothing and the requests stay
  // queued in the manager.
  PumpMessages();
  EXPECT_EQ(rec.Count(L"early"), 0);

  // Opening the window must itself set off delivery, since neither request is made again.
  ASSERT_TRUE(w.Open());
  PumpMessages();
  EXPECT_EQ(rec.Count(L"early"), 1);
  EXPECT_EQ(w.pm.GetPendingDeletionCount(), 0);
  // Later requests are posted as usual.
  w.pm.SendNotify(root, L"later", 0, 0, true);
  PumpMessages();
  EXPECT_EQ(rec.Count(L"later"), 1);
  w.pm.RemoveNotifier(&rec);
}
