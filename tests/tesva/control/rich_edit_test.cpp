// The rich edit and its text host against the system's own text services:
// text, limits, return and tab keys, scrolling through the container's bars,
// the context menu, notifications, the tip text, and a control whose
// services cannot be loaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/planted_files.h"
#include "tesva/control/control_test_support.h"
#include "tesva/control/rich_edit.h"
#include "tesva/control/scroll_bar.h"
#include "tesva/control/txt_win_host.h"
#include "tesva/core/dialog_builder.h"
#include "tesva/render/render_engine.h"

using namespace Tesva;
using namespace controltest;

namespace {

// Keeps the WM_NOTIFY records the paint window receives.
class NotifyWindow : public tesvatest::ManagedWindow {
 public:
  // Keeps a copy of each WM_NOTIFY header and answers it here; other messages go on to the base
  // window. OnTextNotify is expected to hand this window's answer back to its caller.
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_NOTIFY) {
      // Copies the NMHDR part alone, so a larger record such as SELCHANGE loses its own fields,
      // and notes never points into a record that the sender owns.
      notes.push_back(*reinterpret_cast<NMHDR*>(lParam));
      // A result other than zero shows that the answer came from this window:
      // ServicesNoticesReachThePaintWindow expects the same 7 from OnTextNotify.
      return 7;
    }
    return ManagedWindow::HandleMessage(uMsg, wParam, lParam);
  }
  std::vector<NMHDR> notes;
};

// Rich edits in a vertical layout that fills a hidden window.
struct RichTree {
  // rc gives both the window size and the place of the root, with right and bottom taken as width
  // and height, so it has to start at 0,0. The notifier is added last, which keeps notifications
  // delivered while the tree is being built out of the counts.
  RichTree(const wchar_t* xml, RECT rc) {
    w.Open(rc.right, rc.bottom);
    std::wstring text = std::wstring(L"<Window><VerticalLayout>") + xml + L"</VerticalLayout></Window>";
    UiDialogBuilder builder;
    root = builder.Create(text.c_str(), nullptr, nullptr, &w.pm);
    if (root != nullptr) {
      w.pm.AttachDialog(root);
      root->SetPos(rc, false);
    }
    w.pm.AddNotifier(&notified);
  }
  // Runs before the members are destroyed. notified is destroyed before w, so without this call
  // the manager would still hold a pointer to a dead notifier while the window goes away.
  ~RichTree() { w.pm.RemoveNotifier(&notified); }
  // Gives null for an unknown name and also for a control that does not answer to "RichEdit", a
  // name matched with its exact case.
  CRichEditUI* operator[](const wchar_t* name) {
    CControlUI* c = w.pm.FindControl(name);
    return c ? static_cast<CRichEditUI*>(c->GetInterface(L"RichEdit")) : nullptr;
  }
  NotifyWindow w;
  CControlUI* root = nullptr;
  Notifications notified;
};

// Holds the ctrl key down for this thread while it lives.
class CtrlDown {
 public:
  // Reads the key table twice: one copy is kept for the destructor, the other is changed and
  // written back. SetKeyboardState changes the table that GetKeyState reads, not what
  // GetAsyncKeyState reports.
  CtrlDown() {
    ::GetKeyboardState(saved_);
    BYTE state[256];
    ::GetKeyboardState(state);
    // The high bit of a key's byte means that the key is down.
    state[VK_CONTROL] = 0x80;
    ::SetKeyboardState(state);
  }
  // Puts the whole table back, so other key changes made during the object's life are undone as
  // well.
  ~CtrlDown() { ::SetKeyboardState(saved_); }

 private:
  BYTE saved_[256];
};

// Sends one WM_CHAR per UTF-16 unit straight to the text services. This goes round MessageHandler
// and its focus check, so the control need not have the focus.
void Type(CRichEditUI* r, const wchar_t* text) {
  for (const wchar_t* p = text; *p; ++p) r->SendTextMessage(WM_CHAR, *p, 0, nullptr);
}

// Returns the message's own result, which SendTextMessage passes through its last parameter; its
// return value is a status such as S_FALSE. lr starts at 0 so that it is defined even if nothing
// writes it.
LRESULT Ask(CRichEditUI* r, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
  LRESULT lr = 0;
  r->SendTextMessage(msg, wParam, lParam, &lr);
  return lr;
}

std::wstring Lines(int n) {
  std::wstring s;
  for (int i = 0; i < n; ++i) s += L"line " + std::to_wstring(i) + (i + 1 < n ? L"\r" : L"");
  return s;
}

}  // namespace

// The first control shows the defaults, the second changes nearly every attribute, and the third
// covers combined values. Attribute names match in any case used here (MultiLine, MAXCHAR), but
// values do not: "TRUE" and "True" count as false.
TEST(RichEdit, SkinAttributesSetStyleBitsAndFlags) {
  RichTree t(L"<RichEdit name=\"plain\"/>"
             L"<RichEdit name=\"a\" vscrollbar=\"true\" autovscroll=\"true\" hscrollbar=\"true\" readonly=\"true\" "
             L"password=\"true\" align=\"right\" wanttab=\"false\" wantreturn=\"false\" wantctrlreturn=\"TRUE\" "
             L"rich=\"false\" transparent=\"false\" MultiLine=\"false\" textcolor=\"  #FF102030\" MAXCHAR=\"12\" "
             L"textpadding=\"1,2,3,4\" tipvalue=\"tip\" tipvaluecolor=\"FF00FF00\" tipvaluealign=\"right\"/>"
             L"<RichEdit name=\"h\" hscrollbar=\"true\" autohscroll=\"true\" align=\"left center\" readonly=\"True\"/>",
             RECT{0, 0, 200, 300});
  CRichEditUI* plain = t[L"plain"];
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->GetClass(), L"RichEditUI");
  EXPECT_EQ(plain->GetInterface(L"richedit"), nullptr);
  EXPECT_NE(plain->GetInterface(L"Container"), nullptr);
  EXPECT_EQ(plain->GetWinStyle(), ES_MULTILINE);
  EXPECT_TRUE(plain->IsWantTab() && plain->IsWantReturn() && plain->IsWantCtrlReturn());
  EXPECT_TRUE(plain->IsRich() && plain->IsTransparent());
  EXPECT_EQ(plain->GetLimitText(), 32767);
  EXPECT_EQ(plain->GetTipValueColor(), 0xFFBAC0C5u);
  EXPECT_EQ(plain->GetControlFlags(), 3u);
  EXPECT_EQ(plain->GetVerticalScrollBar(), nullptr);

  CRichEditUI* a = t[L"a"];
  // Either bar attribute brings ES_DISABLENOSCROLL along with its own scroll bit. ES_MULTILINE,
  // which is there by default, is gone because of MultiLine="false".
  EXPECT_EQ(a->GetWinStyle(), static_cast<LONG>(ES_DISABLENOSCROLL | WS_VSCROLL | ES_AUTOVSCROLL | WS_HSCROLL |
                                                 ES_READONLY | ES_PASSWORD | ES_RIGHT));
  EXPECT_TRUE(a->IsReadOnly());
  EXPECT_FALSE(a->IsWantTab());
  EXPECT_FALSE(a->IsWantReturn());
  EXPECT_FALSE(a->IsWantCtrlReturn());  // "TRUE" is not "true"
  EXPECT_FALSE(a->IsRich());
  EXPECT_FALSE(a->IsTransparent());
  // The colour is accepted with leading spaces and a "#"; tipvaluecolor below has neither.
  EXPECT_EQ(a->GetTextColor(), 0xFF102030u);
  EXPECT_EQ(a->GetLimitText(), 12);
  RECT pad = a->GetTextPadding();
  // Packs the four sides into one number: 1 + 2*10 + 3*100 + 4*1000 = 4321. Two swapped sides
  // would give a different sum.
  EXPECT_EQ(pad.left + pad.top * 10 + pad.right * 100 + pad.bottom * 1000, 4321);
  EXPECT_EQ(a->GetTipValue(), UiString(L"tip"));
  EXPECT_EQ(a->GetTipValueColor(), 0xFF00FF00u);
  EXPECT_EQ(a->GetTipValueAlign(), static_cast<UINT>(DT_SINGLELINE | DT_RIGHT));
  // The bar attributes also reach the container, which makes the bars.
  EXPECT_NE(a->GetVerticalScrollBar(), nullptr);
  EXPECT_NE(a->GetHorizontalScrollBar(), nullptr);
  a->SetEnabled(false);
  EXPECT_EQ(a->GetControlFlags(), 0u);

  CRichEditUI* h = t[L"h"];
  // "left center" yields ES_CENTER: ES_LEFT is 0 and so adds no bit. readonly="True" leaves
  // ES_READONLY out.
  EXPECT_EQ(h->GetWinStyle(), static_cast<LONG>(ES_MULTILINE | ES_DISABLENOSCROLL | WS_HSCROLL | ES_AUTOHSCROLL | ES_CENTER));
  EXPECT_FALSE(h->IsReadOnly());
}

TEST(RichEdit, TextGoesThroughTheServicesAndReportsChanges) {
  RichTree t(L"<RichEdit name=\"r\" text=\"hello\"/>", RECT{0, 0, 200, 60});
  CRichEditUI* r = t[L"r"];
  // A fatal check, because the rest of the test has no meaning without the services.
  ASSERT_NE(r->GetTextHost(), nullptr) << "the system's text services did not load";
  EXPECT_EQ(r->GetText(), UiString(L"hello"));
  EXPECT_EQ(r->GetTextLength(), 5);

  r->SetText(L"one\rtwo");
  // Pumped before the count below, so that a notification that is queued rather than sent directly
  // is counted too.
  tesvatest::PumpMessages();
  EXPECT_EQ(r->GetText(), UiString(L"one\rtwo"));
  EXPECT_EQ(Ask(r, EM_GETLINECOUNT), 2);
  // At least one, since the number of reports that a single SetText causes is left open.
  EXPECT_GE(t.notified.Count(L"textchanged"), 1);
  // Text set by the program cannot be undone.
  EXPECT_FALSE(r->CanUndo());

  r->SetSel(0, 3);
  EXPECT_NE(r->GetSelectionType(), 0);
  // The true argument makes the replacement undoable, which the undo and redo steps below depend
  // on. The range 0 to 3 excludes its end, so "one" is replaced and the "\r" stays.
  r->ReplaceSel(L"ONE", true);
  EXPECT_EQ(r->GetText(), UiString(L"ONE\rtwo"));
  EXPECT_TRUE(r->CanUndo());
  EXPECT_TRUE(r->Undo());
  EXPECT_EQ(r->GetText(), UiString(L"one\rtwo"));
  EXPECT_TRUE(r->CanRedo());
  EXPECT_TRUE(r->Redo());
  EXPECT_EQ(r->GetText(), UiString(L"ONE\rtwo"));
  r->SetSel(0, 0);
  EXPECT_EQ(r->GetSelectionType(), 0);
  r->SetSelAll();
  r->Clear();
  EXPECT_EQ(r->GetText(), UiString(L""));
}

TEST(RichEdit, TextLimitHoldsTypedTextAndBelowOneMeansTheDefault) {
  RichTree t(L"<RichEdit name=\"r\" maxchar=\"3\"/>", RECT{0, 0, 200, 60});
  CRichEditUI* r = t[L"r"];
  ASSERT_NE(r->GetTextHost(), nullptr);
  // The limit of 3 cuts "abcde" to "abc". Raising it to 4 later leaves room for a single
  // character, so of "xyz" just the "x" goes in.
  Type(r, L"abcde");
  EXPECT_EQ(r->GetText(), UiString(L"abc"));
  r->SetLimitText(4);
  Type(r, L"xyz");
  EXPECT_EQ(r->GetText(), UiString(L"abcx"));
  EXPECT_EQ(Ask(r, EM_GETLIMITTEXT), 4);
  r->SetLimitText(0);
  // The host and the services each hold a limit, and both have to show the default. If they
  // differed, the services would stop typing at another length than the host reports.
  EXPECT_EQ(r->GetTextHost()->GetMaxLength(), 32767);
  EXPECT_EQ(Ask(r, EM_GETLIMITTEXT), 32767);
}

// Plain return follows wantreturn and ctrl+return follows wantctrlreturn; the fourth case shows
// that switching off the second leaves plain return alone. A key press either changes the text or
// sends one "return" notification, never both.
TEST(RichEdit, ReturnKeyInsertsALineOrSendsReturn) {
  struct Case {
    const wchar_t* attrs;
    bool ctrl;
    bool inserted;
  } cases[] = {
      {L"", false, true},
      {L"wantreturn=\"false\"", false, false},
      {L"wantctrlreturn=\"false\"", true, false},
      {L"wantctrlreturn=\"false\"", false, true},
      {L"", true, true},
  };
  for (const Case& c : cases) {
    std::wstring xml = std::wstring(L"<RichEdit name=\"r\" text=\"ab\" ") + c.attrs + L"/>";
    RichTree t(xml.c_str(), RECT{0, 0, 200, 60});
    CRichEditUI* r = t[L"r"];
    ASSERT_NE(r->GetTextHost(), nullptr);
    // Puts the caret between "a" and "b", so an inserted line changes the text in its middle.
    r->SetSel(1, 1);
    {
      // The inner block ends before the pump, so ctrl is down for this one key message and not for
      // whatever the pump delivers.
      std::unique_ptr<CtrlDown> ctrl(c.ctrl ? new CtrlDown : nullptr);
      r->SendTextMessage(WM_KEYDOWN, VK_RETURN, 0, nullptr);
    }
    tesvatest::PumpMessages();
    EXPECT_EQ(r->GetText() == L"ab", !c.inserted) << c.attrs << " ctrl " << c.ctrl;
    EXPECT_EQ(t.notified.Count(L"return"), c.inserted ? 0 : 1) << c.attrs << " ctrl " << c.ctrl;
  }
}

TEST(RichEdit, TabStaysInARichEditThatWantsIt) {
  RichTree t(L"<RichEdit name=\"wants\" height=\"30\"/><RichEdit name=\"not\" height=\"30\" wanttab=\"false\"/>"
             L"<RichEdit name=\"last\" height=\"30\"/>",
             RECT{0, 0, 200, 120});
  // Serves as a bundle of message values: it is never posted, and its parts go straight to
  // PreMessageHandler, where the manager handles tabbing.
  MSG tab{t.w.GetHWND(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  LRESULT lr = 0;
  // A paint pass first: the manager defers tabbing while a layout is due.
  t.w.ShowWindow(true, false);
  ::UpdateWindow(t.w.GetHWND());
  t.w.pm.SetFocus(t[L"wants"]);
  t.w.pm.PreMessageHandler(tab.message, tab.wParam, tab.lParam, lr);
  EXPECT_EQ(t.w.pm.GetFocus(), t[L"wants"]);
  t.w.pm.SetFocus(t[L"not"]);
  t.w.pm.PreMessageHandler(tab.message, tab.wParam, tab.lParam, lr);
  // The tab moves on from "not" to the next control. That "last" wants tabs itself matters only
  // for a tab pressed while it has the focus.
  EXPECT_EQ(t.w.pm.GetFocus(), t[L"last"]);
}

TEST(RichEdit, ServicesDriveTheContainerBars) {
  RichTree t(L"<RichEdit name=\"r\" vscrollbar=\"true\" rich=\"false\"/>", RECT{0, 0, 200, 60});
  CRichEditUI* r = t[L"r"];
  ASSERT_NE(r->GetTextHost(), nullptr);
  CScrollBarUI* bar = r->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  // Twenty lines do not fit into a height of 60, so the services report a range larger than the
  // client height and the bar appears.
  r->SetText(Lines(20).c_str());
  ASSERT_TRUE(bar->IsVisible());
  // With the bar shown the text area ends where the bar starts.
  t.root->SetPos(RECT{0, 0, 200, 60}, false);
  RECT client = r->GetTextHost()->GetClientRect();
  EXPECT_EQ(client.right, 200 - bar->GetFixedWidth());
  EXPECT_EQ(bar->GetPos().left, client.right);
  const int range = bar->GetScrollRange();
  // The steps below need this room: with a smaller range, position 50 could be cut short or leave
  // nothing for the wheel to scroll.
  EXPECT_GT(range, 100);

  // Asks the services directly, so that the bar is compared with their position and not with a
  // copy kept by the control. pos starts at -1, which no expected position equals.
  auto servicesPos = [&] {
    LONG mn = 0, mx = 0, pos = -1, page = 0;
    BOOL enabled = FALSE;
    r->GetTextHost()->GetTextServices()->TxGetVScroll(&mn, &mx, &pos, &page, &enabled);
    return static_cast<int>(pos);
  };
  r->LineDown();
  EXPECT_GT(bar->GetScrollPos(), 0);
  EXPECT_EQ(bar->GetScrollPos(), servicesPos());
  r->EndDown();
  // The range is the largest position the bar can take, not the height of the text, so the end of
  // the text puts the bar exactly on it.
  EXPECT_EQ(bar->GetScrollPos(), range);
  r->HomeUp();
  EXPECT_EQ(bar->GetScrollPos(), 0);
  r->SetScrollPos(SIZE{0, 50});
  EXPECT_EQ(bar->GetScrollPos(), 50);
  EXPECT_EQ(servicesPos(), 50);

  // Plain wheel scrolls through the container; ctrl+wheel is left to the
  // services (zoom) and does not move the bar.
  UiEvent wheel = MakeEvent(UIEVENT_SCROLLWHEEL, 10, 10, SB_LINEDOWN);
  r->DoEvent(wheel);
  EXPECT_GT(bar->GetScrollPos(), 50);
  const int afterWheel = bar->GetScrollPos();
  wheel.wKeyState = UIKEYSTATE_CONTROL;
  r->DoEvent(wheel);
  EXPECT_EQ(bar->GetScrollPos(), afterWheel);
  // WM_MOUSEWHEEL carries screen coordinates, unlike the mouse button messages, so the point is
  // converted first.
  POINT inside{20, 20};
  ::ClientToScreen(t.w.GetHWND(), &inside);
  const LPARAM at = MAKELPARAM(inside.x, inside.y);
  bool handled = false;
  // The wheel distance is the signed high word: -120 as a WORD is 0xFF88. The message stays
  // unclaimed here, which leaves it to the container's scrolling, while the same message with
  // MK_CONTROL is claimed for the services.
  r->MessageHandler(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), at, handled);
  EXPECT_FALSE(handled);
  r->MessageHandler(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-WHEEL_DELTA)), at, handled);
  EXPECT_TRUE(handled);

  // Fewer lines than fit: the services' range no larger than the client
  // height hides the bar.
  r->SetText(L"short");
  EXPECT_FALSE(bar->IsVisible());
  RECT c = r->GetTextHost()->GetClientRect();
  // SetText has already hidden the bar. It is shown again so that the last check proves the effect
  // of TxSetScrollRange: a range equal to the client height already counts as fitting.
  bar->SetVisible(true);
  r->GetTextHost()->TxSetScrollRange(SB_VERT, 0, c.bottom - c.top, TRUE);
  EXPECT_FALSE(bar->IsVisible());
}

TEST(RichEdit, HostShowsAndCreatesBarsOnRequest) {
  RichTree t(L"<RichEdit name=\"r\"/>", RECT{0, 0, 200, 60});
  CRichEditUI* r = t[L"r"];
  ASSERT_NE(r->GetTextHost(), nullptr);
  CTxtWinHost* host = r->GetTextHost();
  EXPECT_EQ(r->GetHorizontalScrollBar(), nullptr);
  // Enabling a bar that does not exist creates and shows it, and leaves the other direction
  // without one.
  host->TxEnableScrollBar(SB_HORZ, ESB_ENABLE_BOTH);
  ASSERT_NE(r->GetHorizontalScrollBar(), nullptr);
  EXPECT_EQ(r->GetVerticalScrollBar(), nullptr);
  EXPECT_TRUE(r->GetHorizontalScrollBar()->IsVisible());
  // SB_BOTH creates the missing vertical bar even though the request is to disable, so both bars
  // now exist and both are hidden.
  host->TxEnableScrollBar(SB_BOTH, ESB_DISABLE_BOTH);
  ASSERT_NE(r->GetVerticalScrollBar(), nullptr);
  EXPECT_FALSE(r->GetVerticalScrollBar()->IsVisible());
  EXPECT_FALSE(r->GetHorizontalScrollBar()->IsVisible());
  host->TxShowScrollBar(SB_VERT, TRUE);
  EXPECT_TRUE(r->GetVerticalScrollBar()->IsVisible());
  EXPECT_FALSE(r->GetHorizontalScrollBar()->IsVisible());
  host->TxShowScrollBar(SB_BOTH, TRUE);
  EXPECT_TRUE(r->GetHorizontalScrollBar()->IsVisible());
}

TEST(RichEdit, TextWrapsToTheCurrentWidthAndKeepsItsPaddingWhenMoved) {
  RichTree t(L"<RichEdit name=\"r\" textpadding=\"5,6,7,8\" text=\"aaaa bbbb cccc dddd eeee ffff gggg hhhh\"/>",
             RECT{0, 0, 400, 100});
  CRichEditUI* r = t[L"r"];
  ASSERT_NE(r->GetTextHost(), nullptr);
  EXPECT_EQ(Ask(r, EM_GETLINECOUNT), 1);
  // The services hear of each new width through the client-rect change bit
  // (0x100000); any other bit leaves the old wrapping.
  r->SetPos(RECT{0, 0, 70, 100});
  // The paddings of 5 and 7 leave 58 of the 70 pixels for text, too little for the eight words to
  // fit on three lines.
  EXPECT_GT(Ask(r, EM_GETLINECOUNT), 3);
  r->SetPos(RECT{0, 0, 400, 100});
  EXPECT_EQ(Ask(r, EM_GETLINECOUNT), 1);

  // textpadding is in the order left, top, right, bottom: the right edge is 400 - 7 = 393 and the
  // bottom edge 100 - 8 = 92.
  RECT before = r->GetTextHost()->GetClientRect();
  EXPECT_EQ(before.left, 5);
  EXPECT_EQ(before.top, 6);
  EXPECT_EQ(before.right, 393);
  EXPECT_EQ(before.bottom, 92);
  r->Move(SIZE{10, 20});
  RECT after = r->GetTextHost()->GetClientRect();
  EXPECT_TRUE(::EqualRect(&after, &before)) << after.left << "," << after.top << "," << after.right << ","
                                            << after.bottom;
}

TEST(RichEdit, ContextMenuGreysWhatCannotBeDoneAndShowsOnlyWhenAsked) {
  RichTree t(L"<RichEdit name=\"rw\" height=\"40\" text=\"some text\"/>"
             L"<RichEdit name=\"ro\" height=\"40\" text=\"some text\" readonly=\"true\" menu=\"true\"/>",
             RECT{0, 0, 200, 80});
  // GetMenuState returns 0xFFFFFFFF for an id that the menu lacks, which reads as greyed too. A
  // false answer therefore also shows that the item exists.
  auto greyed = [](HMENU m, UINT id) { return (::GetMenuState(m, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
  CRichEditUI* rw = t[L"rw"];
  CRichEditUI* ro = t[L"ro"];
  ASSERT_NE(rw->GetTextHost(), nullptr);

  // The caller owns the menu and destroys it. With no selection there is nothing to cut or copy,
  // and text from the skin leaves nothing to undo. The count of 9 includes separators.
  HMENU m = rw->BuildContextMenu();
  EXPECT_EQ(::GetMenuItemCount(m), 9);
  EXPECT_TRUE(greyed(m, CRichEditUI::kMenuUndo));
  EXPECT_TRUE(greyed(m, CRichEditUI::kMenuCut));
  EXPECT_TRUE(greyed(m, CRichEditUI::kMenuCopy));
  EXPECT_FALSE(greyed(m, CRichEditUI::kMenuPaste));
  EXPECT_FALSE(greyed(m, CRichEditUI::kMenuSelAll));
  wchar_t label[32] = {0};
  ::GetMenuStringW(m, CRichEditUI::kMenuPaste, label, 32, MF_BYCOMMAND);
  EXPECT_STREQ(label, L"粘帖(&V)");
  ::DestroyMenu(m);
  rw->SetSel(0, 4);
  // The menu is built again because items are greyed while it is built; a menu made earlier does
  // not follow the selection.
  m = rw->BuildContextMenu();
  EXPECT_FALSE(greyed(m, CRichEditUI::kMenuCut));
  EXPECT_FALSE(greyed(m, CRichEditUI::kMenuCopy));
  EXPECT_FALSE(greyed(m, CRichEditUI::kMenuClear));
  ::DestroyMenu(m);

  ro->SetSel(0, 4);
  // Copy remains usable in a read-only control because it leaves the text alone; cut, paste and
  // clear would change it.
  m = ro->BuildContextMenu();
  EXPECT_TRUE(greyed(m, CRichEditUI::kMenuCut));
  EXPECT_FALSE(greyed(m, CRichEditUI::kMenuCopy));
  EXPECT_TRUE(greyed(m, CRichEditUI::kMenuPaste));
  EXPECT_TRUE(greyed(m, CRichEditUI::kMenuClear));
  ::DestroyMenu(m);

  // A timer closes the pop-up menu and records whether one was open.
  static bool seen;
  // SetTimer takes a plain function pointer, so the lambda may not capture anything; that is why
  // seen is static. "#32768" is the window class of Win32 menus.
  auto closer = [](HWND, UINT, UINT_PTR, DWORD) {
    if (::FindWindowW(L"#32768", nullptr) != nullptr) seen = true;
    ::EndMenu();
  };
  auto rightClick = [&](CRichEditUI* r) {
    seen = false;
    POINT pt{r->GetPos().left + 20, r->GetPos().top + 20};
    ::ClientToScreen(t.w.GetHWND(), &pt);
    // Set before the message is sent: an open pop-up menu runs its own message loop inside
    // MessageHandler, and this timer, dispatched by that loop, is what ends it. Without a menu,
    // MessageHandler returns at once and the timer is killed before it can run.
    UINT_PTR timer = ::SetTimer(nullptr, 0, 100, closer);
    bool handled = false;
    r->MessageHandler(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(t.w.GetHWND()), MAKELPARAM(pt.x, pt.y), handled);
    ::KillTimer(nullptr, timer);
    return seen;
  };
  t.w.ShowWindow(true, false);
  // ro has menu="true" and rw does not, although BuildContextMenu worked for both above: the
  // attribute governs showing the menu, not building it.
  EXPECT_TRUE(rightClick(ro));
  EXPECT_FALSE(rightClick(rw));

  // The menu's commands reach only the focused control.
  rw->SetSel(0, -1);
  bool handled = false;
  // rw has no focus yet, so the command is ignored and the selected text stays. The same command
  // after SetFocus clears it, and undo then brings it back.
  rw->MessageHandler(WM_COMMAND, CRichEditUI::kMenuClear, 0, handled);
  EXPECT_EQ(rw->GetText(), UiString(L"some text"));
  t.w.pm.SetFocus(rw);
  rw->MessageHandler(WM_COMMAND, CRichEditUI::kMenuClear, 0, handled);
  EXPECT_EQ(rw->GetText(), UiString(L""));
  rw->MessageHandler(WM_COMMAND, CRichEditUI::kMenuUndo, 0, handled);
  EXPECT_EQ(rw->GetText(), UiString(L"some text"));
}

TEST(RichEdit, ServicesNoticesReachThePaintWindow) {
  RichTree t(L"<RichEdit name=\"r\"/>", RECT{0, 0, 200, 60});
  CRichEditUI* r = t[L"r"];
  ::SetWindowLongPtrW(t.w.GetHWND(), GWL_ID, 77);
  SELCHANGE sel{};
  // sel is all zeros, so the window handle, id and code checked below were filled in by
  // OnTextNotify.
  EXPECT_EQ(r->OnTextNotify(EN_SELCHANGE, &sel), 7);
  ASSERT_EQ(t.w.notes.size(), 1u);
  EXPECT_EQ(t.w.notes[0].hwndFrom, t.w.GetHWND());
  EXPECT_EQ(t.w.notes[0].idFrom, 77u);
  EXPECT_EQ(t.w.notes[0].code, static_cast<UINT>(EN_SELCHANGE));
  // Codes outside the list, and listed ones without a record, stay here.
  NMHDR other{};
  EXPECT_EQ(r->OnTextNotify(EN_MAXTEXT, &other), 0);
  EXPECT_EQ(r->OnTextNotify(EN_LINK, nullptr), 0);
  EXPECT_EQ(t.w.notes.size(), 1u);
}

TEST(RichEdit, TipShowsOnlyWhileEmptyAndUnfocused) {
  RichTree t(L"<RichEdit name=\"r\" height=\"40\" multiline=\"false\" font=\"0\" tipvalue=\"WWWWWW\" "
             L"tipvaluecolor=\"#FF00FF00\"/><Control/>",
             RECT{0, 0, 200, 80});
  // A large bold font gives strokes with enough solid green pixels to count; thin ones would be
  // mostly blended edges.
  t.w.pm.AddFont(0, L"Tahoma", 24, true, false, false);
  CRichEditUI* r = t[L"r"];
  // Paints the control on a white canvas and counts the pixels close to the tip colour, so the tip
  // is found without knowing where its letters lie.
  auto green = [&] {
    tesvatest::Canvas c(200, 40, 0xFFFFFFFF);
    r->Paint(c.dc(), RECT{0, 0, 200, 40});
    int n = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x) n += Near(c.Rgb(x, y), 0x00FF00, 60) ? 1 : 0;
    return n;
  };
  EXPECT_GT(green(), 20);
  t.w.pm.SetFocus(r);
  EXPECT_EQ(green(), 0);
  // The focus is taken away first, so that the text alone is the reason for the missing tip.
  t.w.pm.SetFocus(nullptr);
  r->SetText(L"x");
  EXPECT_EQ(green(), 0);
}

TEST(RichEdit, HostReportsItsPropertiesAndFormats) {
  RichTree t(L"<RichEdit name=\"r\" readonly=\"true\" password=\"true\"/><RichEdit name=\"h\" autohscroll=\"true\" rich=\"false\"/>"
             L"<RichEdit name=\"d\" enabled=\"false\" textcolor=\"#FF0000FF\"/>",
             RECT{0, 0, 200, 80});
  ASSERT_NE(t[L"d"]->GetTextHost(), nullptr);
  // A control that is disabled from the start shows the manager's disabled colour, not the blue of
  // its own textcolor.
  EXPECT_EQ(t[L"d"]->GetTextHost()->GetCharFormat().crTextColor, ToColorRef(t.w.pm.GetDefaultDisabledColor()));
  CTxtWinHost* host = t[L"r"]->GetTextHost();
  ASSERT_NE(host, nullptr);
  DWORD bits = 0;
  host->TxGetPropertyBits(0xFFFFFFFF, &bits);
  EXPECT_EQ(bits, kTxtBitRichText | kTxtBitMultiLine | kTxtBitReadOnly | kTxtBitUsePassword | kTxtBitHideSelection |
                      kTxtBitWordWrap);
  // The mask picks which bits are reported: read-only is set and asked for, save-selection is
  // asked for but not set, and the other set bits are left out.
  host->TxGetPropertyBits(kTxtBitReadOnly | kTxtBitSaveSelection, &bits);
  EXPECT_EQ(bits, kTxtBitReadOnly);
  CTxtWinHost* h = t[L"h"]->GetTextHost();
  h->TxGetPropertyBits(0xFFFFFFFF, &bits);
  EXPECT_EQ(bits, kTxtBitMultiLine | kTxtBitHideSelection) << "no wrap with auto horizontal scroll";
  DWORD bars = 0;
  h->TxGetScrollBars(&bars);
  EXPECT_EQ(bars, static_cast<DWORD>(ES_AUTOHSCROLL));

  void* unknown = nullptr;
  EXPECT_EQ(host->QueryInterface(kIidITextHost, &unknown), S_OK);
  EXPECT_EQ(unknown, static_cast<ITextHost*>(host));
  // A successful QueryInterface adds a reference, which has to be given back here or the host
  // would outlive its control.
  host->Release();
  EXPECT_EQ(host->QueryInterface(kIidITextServices, &unknown), E_NOINTERFACE);

  // Weight 700 is bold, 699 is not.
  for (int weight : {699, 700}) {
    HFONT font = ::CreateFontW(-16, 0, 0, 0, weight, TRUE, FALSE, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    host->SetFont(font);
    EXPECT_EQ((host->GetCharFormat().dwEffects & CFE_BOLD) != 0, weight == 700) << weight;
    EXPECT_TRUE(host->GetCharFormat().dwEffects & CFE_ITALIC);
    EXPECT_STREQ(host->GetCharFormat().szFaceName, L"Tahoma");
    ::DeleteObject(font);
  }
  host->SetTextColor(0xFF112233);
  // The control's colours are ARGB and COLORREF keeps red in the low byte, so 0xFF112233 becomes
  // 0x00332211 and the alpha is dropped.
  EXPECT_EQ(host->GetCharFormat().crTextColor, RGB(0x11, 0x22, 0x33));

  // Disabled text takes the manager's disabled colour, enabled text the
  // control's own again.
  CRichEditUI* r = t[L"r"];
  t.w.pm.SetDefaultDisabledColor(0xFF808182);
  r->SetTextColor(0xFF0000FF);
  r->SetEnabled(false);
  EXPECT_EQ(host->GetCharFormat().crTextColor, RGB(0x80, 0x81, 0x82));
  r->SetEnabled(true);
  EXPECT_EQ(host->GetCharFormat().crTextColor, RGB(0, 0, 0xFF));
  // Starts with the opposite value, so the check fails if the host writes nothing.
  TXTBACKSTYLE style = TXTBACK_OPAQUE;
  host->TxGetBackStyle(&style);
  EXPECT_EQ(style, TXTBACK_TRANSPARENT);
  // 188 and 116 are the sizes of PARAFORMAT2 and CHARFORMAT2W. The services use cbSize to tell
  // which version of the structure they are given.
  EXPECT_EQ(host->GetParaFormat().cbSize, 188u);
  EXPECT_EQ(host->GetCharFormat().cbSize, 116u);
}

TEST(RichEdit, CaretMoveRepaintsTheOldCaretOnlyAfterAResize) {
  RichTree t(L"<RichEdit name=\"r\"/>", RECT{0, 0, 200, 60});
  CRichEditUI* r = t[L"r"];
  CTxtWinHost* host = r->GetTextHost();
  ASSERT_NE(host, nullptr);
  HWND hwnd = t.w.GetHWND();
  t.w.ShowWindow(true, false);
  host->TxCreateCaret(nullptr, 2, 16);
  host->TxSetCaretPos(40, 10);
  ::ValidateRect(hwnd, nullptr);
  host->TxSetCaretPos(80, 10);
  RECT dirty{};
  // No resize has come before this move, so the host leaves the old caret's place alone. The
  // ValidateRect calls clear earlier damage, so that what is found comes from the move just made.
  EXPECT_FALSE(::GetUpdateRect(hwnd, &dirty, FALSE));
  UiEvent size = MakeEvent(UIEVENT_WINDOWSIZE);
  r->DoEvent(size);
  ::ValidateRect(hwnd, nullptr);
  host->TxSetCaretPos(120, 10);
  ASSERT_TRUE(::GetUpdateRect(hwnd, &dirty, FALSE));
  // The repainted part is the place the caret left, not the one it went to: from x 80 to 80 plus
  // its width of 2.
  EXPECT_EQ(dirty.left, 80);
  EXPECT_EQ(dirty.right, 82);
  // Only once.
  ::ValidateRect(hwnd, nullptr);
  host->TxSetCaretPos(160, 10);
  EXPECT_FALSE(::GetUpdateRect(hwnd, &dirty, FALSE));
  ::DestroyCaret();
}

TEST(RichEdit, TextServicesComeFromTheSystemFolderOnly) {
  testsupport::PlantedSearchFolder planted;
  // Planted before the tree is built, since creating the control is what loads the library.
  planted.Plant(L"Msftedit.dll");
  RichTree t(L"<RichEdit name=\"r\" text=\"kept\"/>", RECT{0, 0, 200, 60});
  CRichEditUI* r = t[L"r"];
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(planted.Loaded(L"Msftedit.dll"));
  EXPECT_NE(r->GetTextHost(), nullptr);  // the system's services
}

TEST(RichEdit, WithoutServicesTheControlStillPaintsAndDoesNothing) {
  // Two ways to fail: kernel32.dll loads but does not offer the text services, and the other
  // library does not load at all.
  for (const wchar_t* library : {L"kernel32.dll", L"no_such_text_library.dll"}) {
    CTxtWinHost::SetLibraryForTesting(library);
    RichTree t(L"<RichEdit name=\"r\" text=\"kept\" vscrollbar=\"true\" bkcolor=\"#FF0000FF\"/>", RECT{0, 0, 200, 60});
    // Reset as soon as the tree exists, before a fatal check can leave the function and pass the
    // setting on to later tests.
    CTxtWinHost::SetLibraryForTesting(nullptr);
    CRichEditUI* r = t[L"r"];
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetTextHost(), nullptr) << library;
    EXPECT_EQ(r->GetText(), UiString(L"kept"));
    EXPECT_EQ(r->SendTextMessage(WM_CHAR, 'a', 0, nullptr), S_FALSE);
    EXPECT_FALSE(r->CanUndo());
    EXPECT_FALSE(r->Undo());
    // The length is 0 although GetText still gives "kept": the text survives in the control, while
    // the length is not taken from it.
    EXPECT_EQ(r->GetTextLength(), 0);
    // These calls have no checks of their own. They have to return without a host to work on.
    r->SetSelAll();
    r->Cut();
    r->SetLimitText(0);
    r->SetFont(0);
    r->LineDown();
    r->SetEnabled(false);
    r->SetEnabled(true);
    bool handled = false;
    r->MessageHandler(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10), handled);
    EXPECT_FALSE(handled);
    tesvatest::Canvas c(200, 60, 0xFFFFFFFF);
    r->Paint(c.dc(), RECT{0, 0, 200, 60});
    EXPECT_TRUE(Near(c.Rgb(10, 10), 0x0000FF));
  }
}

TEST(RichEdit, MessageFilterFeedsTheFocusedControl) {
  RichTree t(L"<RichEdit name=\"a\" height=\"40\" text=\"ab\"/><RichEdit name=\"b\" height=\"40\" wantreturn=\"false\"/>",
             RECT{0, 0, 200, 80});
  CRichEditUI* a = t[L"a"];
  CRichEditUI* b = t[L"b"];
  ASSERT_NE(a->GetTextHost(), nullptr);
  // Timer 20 is there without any focus; LayeredWindowsGetAPaintedBlinkingCaret sends its event to
  // blink the caret.
  EXPECT_TRUE(controltest::HasTimer(t.w.pm, a, 20));
  t.w.ShowWindow(true, false);
  ::UpdateWindow(t.w.GetHWND());

  // Keys reach only the focused control.
  bool handled = false;
  a->MessageHandler(WM_CHAR, 'x', 0, handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(a->GetText(), UiString(L"ab"));

  // A left click inside focuses the control; one over the other control is
  // not this control's.
  a->MessageHandler(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 60), handled);
  EXPECT_FALSE(handled);
  EXPECT_NE(t.w.pm.GetFocus(), a);
  a->MessageHandler(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 20), handled);
  EXPECT_EQ(t.w.pm.GetFocus(), a);
  EXPECT_TRUE(handled);
  handled = false;
  // Ends the press, so that no drag selection goes on. SetSel then puts the caret behind "ab",
  // wherever the click had left it.
  a->MessageHandler(WM_LBUTTONUP, 0, MAKELPARAM(100, 20), handled);
  a->SetSel(2, 2);
  handled = false;
  a->MessageHandler(WM_CHAR, 'x', 0, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(a->GetText(), UiString(L"abx"));
  // The input method's window follows the caret; the message stays unclaimed.
  handled = false;
  a->MessageHandler(WM_IME_COMPOSITION, 0, GCS_RESULTSTR, handled);
  EXPECT_FALSE(handled);
  handled = true;
  a->MessageHandler(WM_SETCURSOR, reinterpret_cast<WPARAM>(t.w.GetHWND()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), handled);
  EXPECT_TRUE(handled) << "set-cursor is never claimed";

  // A control that does not want return sends "return" and inserts nothing,
  // neither on the key nor on the character the key makes.
  t.w.pm.SetFocus(b);
  // One press of the key arrives as two messages, and VK_RETURN has the same value, 13, as the
  // character it makes. The pair must yield a single "return".
  b->MessageHandler(WM_KEYDOWN, VK_RETURN, 0, handled);
  b->MessageHandler(WM_CHAR, VK_RETURN, 0, handled);
  tesvatest::PumpMessages();
  EXPECT_EQ(b->GetText(), UiString(L""));
  EXPECT_EQ(t.notified.Count(L"return"), 1);
}

TEST(RichEdit, HostTimersAndResizeRequests) {
  RichTree t(L"<RichEdit name=\"r\"/>", RECT{0, 0, 200, 60});
  CRichEditUI* r = t[L"r"];
  CTxtWinHost* host = r->GetTextHost();
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->TxSetTimer(5, 1000));
  EXPECT_TRUE(controltest::HasTimer(t.w.pm, r, 5));
  // The host's flag follows the timer: it is set while timer 5 runs and cleared by TxKillTimer.
  EXPECT_TRUE(host->GetFlags() & CTxtWinHost::kTimer);
  host->TxKillTimer(5);
  EXPECT_FALSE(controltest::HasTimer(t.w.pm, r, 5));
  EXPECT_FALSE(host->GetFlags() & CTxtWinHost::kTimer);

  RECT before = host->GetClientRect();
  REQRESIZE req{};
  // Lies far from the control on purpose: only the size, 50 by 30, is taken over, and the client
  // rectangle keeps its top left corner.
  req.rc = RECT{500, 500, 550, 530};
  EXPECT_EQ(host->TxNotify(EN_REQUESTRESIZE, &req), S_OK);
  RECT after = host->GetClientRect();
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, 50);
  EXPECT_EQ(after.bottom - after.top, 30);
  // The extent is in hundredths of a millimetre, 2540 to the inch. At 96 dots per inch, 50 pixels
  // make 1323 after rounding.
  EXPECT_EQ(host->GetExtent().cx, ::MulDiv(50, 2540, ::GetDeviceCaps(t.w.pm.GetPaintDC(), LOGPIXELSX)));
}

TEST(RichEdit, LayeredWindowsGetAPaintedBlinkingCaret) {
  RichTree t(L"<RichEdit name=\"r\" textcolor=\"#FFFF0000\" textpadding=\"10,10,10,10\"/>", RECT{0, 0, 200, 60});
  CRichEditUI* r = t[L"r"];
  ASSERT_NE(r->GetTextHost(), nullptr);
  t.w.pm.SetLayered(true);
  ASSERT_TRUE(t.w.pm.IsLayered());
  t.w.ShowWindow(true, false);
  ::SetFocus(t.w.GetHWND());
  // Checked apart from the caret below, so that a window that could not get the Win32 focus is not
  // mistaken for a caret failure.
  ASSERT_EQ(::GetFocus(), t.w.GetHWND());
  t.w.pm.SetFocus(r);
  ASSERT_TRUE(r->GetTextHost()->IsShowCaret()) << "the services did not show their caret";
  POINT caret{};
  ::GetCaretPos(&caret);
  // Looks 2 pixels below the top of the caret, at the place where the services put the system
  // caret. The control holds no text, so red there can only be the caret, painted in the text
  // colour.
  auto redAtCaret = [&] {
    tesvatest::Canvas c(200, 60, 0xFFFFFFFF);
    r->Paint(c.dc(), RECT{0, 0, 200, 60});
    return Near(c.Rgb(caret.x, caret.y + 2), 0xFF0000, 40);
  };
  EXPECT_TRUE(r->IsDrawCaret());
  EXPECT_TRUE(redAtCaret());
  UiEvent blink = MakeEvent(UIEVENT_TIMER, 0, 0, 20);
  // Each event of timer 20 flips the caret state, and the next paint follows it: hidden after the
  // first event, shown again after the second.
  r->DoEvent(blink);
  EXPECT_FALSE(r->IsDrawCaret());
  EXPECT_FALSE(redAtCaret());
  r->DoEvent(blink);
  EXPECT_TRUE(r->IsDrawCaret());
}
