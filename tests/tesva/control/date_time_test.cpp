// Date/time control: text formats, and the native picker that edits the
// value while the control has the focus.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <string>
#include <thread>

#include <fmt/xchar.h>

#include "tesva/control/date_time.h"
#include "tesva/control/native_window_support.h"
#include "support/test_support.h"

using namespace Tesva;
using nativetest::VisibleTree;

namespace {

CDateTimeUI* AsDateTime(CControlUI* c) { return c ? static_cast<CDateTimeUI*>(c->GetInterface(L"DateTime")) : nullptr; }

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  SYSTEMTIME t{};
  t.wYear = year;
  t.wMonth = month;
  t.wDay = day;
  t.wHour = hour;
  t.wMinute = minute;
  t.wSecond = second;
  // The picker fills in the day of the week; compare it out.
  return t;
}

bool SameDateTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
         a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

const wchar_t* kTwoControls =
    L"<VerticalLayout><DateTime name=\"d\" height=\"30\"/><Button name=\"b\" height=\"30\"/></VerticalLayout>";

}  // namespace

TEST(DateTime, FormatsChooseTheTextLayout) {
  struct Case {
    const wchar_t* format;
    const wchar_t* text;
  } cases[] = {
      {L"yyyy-MM-dd HH:mm:ss", L"2026-03-07 05:04:09"},
      {L"HH:mm:ss", L"05:04:09"},
      {L"hh:MM:SS", L"05:04:09"},
      {L"yyyy-MM-dd", L"2026-03-07"},
      {L"YYYY-mm-DD", L"2026-03-07"},
      {L"dd/MM/yyyy", L"2026-03-07 05:04:09"},
      {L"", L"2026-03-07 05:04:09"},
  };
  for (const auto& c : cases) {
    CDateTimeUI d;
    d.SetTime(Time(2026, 3, 7, 5, 4, 9));
    d.SetAttribute(L"TimeFormat", c.format);
    EXPECT_EQ(d.GetText(), UiString(c.text)) << c.format;
    EXPECT_STREQ(d.GetTimeFormat(), c.format);
  }
}

TEST(DateTime, StartsWithTheLocalTimeAndAnswersItsNames) {
  SYSTEMTIME before{};
  ::GetLocalTime(&before);
  CDateTimeUI d;
  const SYSTEMTIME& t = d.GetTime();
  EXPECT_EQ(t.wYear, before.wYear);
  wchar_t expected[64];
  _snwprintf(expected, 63, L"%4d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  EXPECT_EQ(d.GetText(), UiString(expected));
  EXPECT_STREQ(d.GetClass(), L"DateTimeUI");
  EXPECT_EQ(d.GetInterface(L"DateTime"), &d);
  EXPECT_EQ(d.GetInterface(L"datetime"), nullptr);
  EXPECT_NE(d.GetInterface(L"Label"), nullptr);
  EXPECT_FALSE(d.IsReadOnly());
  d.SetAttribute(L"ReadOnly", L"TRUE");
  EXPECT_TRUE(d.IsReadOnly());
  d.SetAttribute(L"readonly", L"1");
  EXPECT_FALSE(d.IsReadOnly());
}

TEST(DateTime, PickerOpensWithTheValueAndHandsChangesBack) {
  VisibleTree t(kTwoControls);
  CDateTimeUI* d = AsDateTime(t[L"d"]);
  ASSERT_NE(d, nullptr);
  d->SetAttribute(L"timeformat", L"yyyy-MM-dd");
  d->SetTime(Time(2026, 3, 7, 5, 4, 9));
  t.window.pm.SetFocus(d);
  ASSERT_NE(d->GetNativeWindow(), nullptr);
  HWND native = d->GetNativeWindow()->GetHWND();
  EXPECT_EQ(nativetest::ClassOf(native), L"DateTimeWnd");
  EXPECT_TRUE(::IsWindowVisible(native));
  EXPECT_EQ(::GetFocus(), native);
  SYSTEMTIME shown{};
  EXPECT_EQ(::SendMessageW(native, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown)), GDT_VALID);
  EXPECT_TRUE(SameDateTime(shown, Time(2026, 3, 7, 5, 4, 9)));
  RECT rc{};
  ::GetWindowRect(native, &rc);
  ::MapWindowPoints(nullptr, t.window.GetHWND(), reinterpret_cast<POINT*>(&rc), 2);
  EXPECT_EQ(rc.top, d->GetPos().top);
  EXPECT_EQ(rc.bottom, d->GetPos().bottom);

  // The picker's own keyboard handling changes the selected field (Right
  // selects the first one, the year in this format).
  ::SendMessageW(native, WM_KEYDOWN, VK_RIGHT, 0);
  ::SendMessageW(native, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(d->GetText(), UiString(L"2027-03-07"));
  EXPECT_EQ(d->GetTime().wYear, 2027);

  // Leaving it closes it; the text keeps the edited value.
  t.FocusWindow();
  EXPECT_TRUE(nativetest::DispatchPosted(native, WM_CLOSE));
  EXPECT_FALSE(::IsWindow(native));
  EXPECT_EQ(d->GetNativeWindow(), nullptr);
  EXPECT_EQ(d->GetText(), UiString(L"2027-03-07"));
}

TEST(DateTime, EscapeRestoresTheValueFromBeforeOpening) {
  VisibleTree t(kTwoControls);
  CDateTimeUI* d = AsDateTime(t[L"d"]);
  d->SetTime(Time(2026, 3, 7, 5, 4, 9));
  t.window.pm.SetFocus(d);
  ASSERT_NE(d->GetNativeWindow(), nullptr);
  HWND native = d->GetNativeWindow()->GetHWND();
  ::SendMessageW(native, WM_KEYDOWN, VK_RIGHT, 0);
  ::SendMessageW(native, WM_KEYDOWN, VK_UP, 0);
  ASSERT_NE(d->GetText(), UiString(L"2026-03-07 05:04:09"));
  ::SendMessageW(native, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(d->GetText(), UiString(L"2026-03-07 05:04:09"));
  EXPECT_TRUE(SameDateTime(d->GetTime(), Time(2026, 3, 7, 5, 4, 9)));
  EXPECT_TRUE(nativetest::DispatchPosted(native, WM_CLOSE));
  EXPECT_FALSE(::IsWindow(native));
  EXPECT_EQ(d->GetNativeWindow(), nullptr);
}

TEST(DateTime, PickingADayInTheCalendarClosesAtOnce) {
  VisibleTree t(kTwoControls);
  CDateTimeUI* d = AsDateTime(t[L"d"]);
  d->SetAttribute(L"timeformat", L"yyyy-MM-dd");
  d->SetTime(Time(2026, 3, 7, 5, 4, 9));
  t.window.pm.SetFocus(d);
  ASSERT_NE(d->GetNativeWindow(), nullptr);
  HWND native = d->GetNativeWindow()->GetHWND();
  RECT client{};
  ::GetClientRect(native, &client);
  // The drop-down button sits at the right edge.
  const LPARAM at = MAKELPARAM(client.right - 5, client.bottom / 2);
  ::SendMessageW(native, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(native, WM_LBUTTONUP, 0, at);
  EXPECT_TRUE(d->GetNativeWindow()->IsDropDownOpen());
  HWND calendar = reinterpret_cast<HWND>(::SendMessageW(native, DTM_GETMONTHCAL, 0, 0));
  ASSERT_NE(calendar, nullptr);
  ASSERT_TRUE(::IsWindowVisible(calendar));
  // The drop-down took the focus; the picker must stay open meanwhile.
  tesvatest::PumpMessages(30);
  ASSERT_TRUE(::IsWindow(native));

  // Find the 20th of the shown month and click it.
  RECT cal{};
  ::GetClientRect(calendar, &cal);
  POINT hit{-1, -1};
  for (int y = 0; y < cal.bottom && hit.x < 0; y += 2) {
    for (int x = 0; x < cal.right; x += 2) {
      MCHITTESTINFO info{};
      info.cbSize = sizeof(info);
      info.pt = POINT{x, y};
      ::SendMessageW(calendar, MCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
      if (info.uHit == MCHT_CALENDARDATE && info.st.wDay == 20 && info.st.wMonth == 3) {
        hit = info.pt;
        break;
      }
    }
  }
  ASSERT_GE(hit.x, 0);
  ::SendMessageW(calendar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hit.x, hit.y));
  ::SendMessageW(calendar, WM_LBUTTONUP, 0, MAKELPARAM(hit.x, hit.y));
  EXPECT_EQ(d->GetText(), UiString(L"2026-03-20"));
  EXPECT_TRUE(nativetest::DispatchPosted(native, WM_CLOSE));
  EXPECT_FALSE(::IsWindow(native));
  EXPECT_EQ(d->GetNativeWindow(), nullptr);
  EXPECT_EQ(d->GetText(), UiString(L"2026-03-20"));
}

TEST(DateTime, EmptyTextStartsThePickerAtTheLocalTime) {
  VisibleTree t(kTwoControls);
  CDateTimeUI* d = AsDateTime(t[L"d"]);
  d->SetTime(Time(2001, 1, 1, 0, 0, 0));
  d->SetText(L"");
  t.window.pm.SetFocus(d);
  ASSERT_NE(d->GetNativeWindow(), nullptr);
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  EXPECT_EQ(d->GetTime().wYear, now.wYear);
  SYSTEMTIME shown{};
  ::SendMessageW(d->GetNativeWindow()->GetHWND(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&shown));
  EXPECT_EQ(shown.wYear, now.wYear);
}

TEST(DateTime, LayoutMovesTheOpenPickerClippedByItsContainers) {
  VisibleTree t(L"<VerticalLayout><VerticalLayout name=\"box\" height=\"50\"><Control height=\"30\"/>"
                L"<DateTime name=\"d\" height=\"40\"/></VerticalLayout><Button name=\"b\"/></VerticalLayout>");
  CDateTimeUI* d = AsDateTime(t[L"d"]);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->GetPos().top, 30);
  t.window.pm.SetFocus(d);
  ASSERT_NE(d->GetNativeWindow(), nullptr);
  HWND native = d->GetNativeWindow()->GetHWND();
  RECT rc{};
  ::GetWindowRect(native, &rc);
  // Only the part inside the 50-pixel box shows.
  EXPECT_EQ(rc.bottom - rc.top, 20);
  d->SetPos(RECT{10, 5, 110, 35});
  ::GetWindowRect(native, &rc);
  ::MapWindowPoints(nullptr, t.window.GetHWND(), reinterpret_cast<POINT*>(&rc), 2);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 5);
  EXPECT_EQ(rc.right, 110);
  EXPECT_EQ(rc.bottom, 35);
}

TEST(DateTime, RemovingTheControlWhileEditingClosesThePicker) {
  VisibleTree t(kTwoControls);
  CDateTimeUI* d = AsDateTime(t[L"d"]);
  t.window.pm.SetFocus(d);
  ASSERT_NE(d->GetNativeWindow(), nullptr);
  HWND native = d->GetNativeWindow()->GetHWND();
  auto* box = static_cast<CContainerUI*>(t.root->GetInterface(L"Container"));
  ASSERT_TRUE(box->Remove(d));
  tesvatest::PumpMessages(50);
  EXPECT_FALSE(::IsWindow(native));
}

// Notifications come from the window's own children, on its own thread.
// Another program on the desktop, or another thread, can post or send the
// window a notification, or the picker the reflected one, with any pointer
// as its header: a forged one (that would close the picker) or none at all.
// None of them is followed; the picker still follows its own changes.
TEST(DateTime, NotificationsFromOtherThreadsAndProgramsAreIgnored) {
  VisibleTree t(kTwoControls);
  CDateTimeUI* d = AsDateTime(t[L"d"]);
  d->SetAttribute(L"timeformat", L"yyyy-MM-dd");
  d->SetTime(Time(2026, 3, 7, 5, 4, 9));
  // This test answers the window while the picker is open: the first paint,
  // which hands the focus to the first tab stop, is over before it opens.
  tesvatest::PumpMessages(50);
  t.window.pm.SetFocus(d);
  ASSERT_NE(d->GetNativeWindow(), nullptr);
  HWND native = d->GetNativeWindow()->GetHWND();
  NMHDR forged{native, static_cast<UINT_PTR>(::GetDlgCtrlID(native)), static_cast<UINT>(DTN_CLOSEUP)};
  const struct {
    const char* what;
    HWND target;
    UINT message;
    LPARAM header;
  } cases[] = {
      {"a forged header to the window", t.window.GetHWND(), WM_NOTIFY, reinterpret_cast<LPARAM>(&forged)},
      {"a forged header to the picker", native, 0x2000 + WM_NOTIFY, reinterpret_cast<LPARAM>(&forged)},
      {"no header to the window", t.window.GetHWND(), WM_NOTIFY, 0x10},  // never mapped
      {"no header to the picker", native, 0x2000 + WM_NOTIFY, 0x10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ChildProcess sender(
        L"\"" + (testsupport::ProgramDir() / L"window_message_sender.exe").wstring() + L"\" " +
        fmt::format(L"--lparam={} {:x} {} {}", c.header, reinterpret_cast<uintptr_t>(c.target), c.message,
                    static_cast<unsigned>(forged.idFrom)));
    ASSERT_TRUE(sender.started());
    // Answered, or refused on the way (Wine does not carry WM_NOTIFY from
    // another program): either way its post came first.
    const int sent = sender.WaitPumping(30000);
    EXPECT_TRUE(sent == 0 || sent == 1) << sent;

    std::atomic<bool> done{false};
    std::thread other([&] {
      ::PostMessageW(c.target, c.message, forged.idFrom, c.header);
      ::SendMessageW(c.target, c.message, forged.idFrom, c.header);
      done = true;
    });
    EXPECT_TRUE(testsupport::PumpUntil([&] { return done.load(); }, 10000));
    other.join();
    testsupport::DispatchWaitingMessages();
    ASSERT_TRUE(::IsWindow(native));  // not closed by a forged close-up
    EXPECT_NE(d->GetNativeWindow(), nullptr);
  }
  ::SendMessageW(native, WM_KEYDOWN, VK_RIGHT, 0);
  ::SendMessageW(native, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(d->GetText(), UiString(L"2027-03-07"));
}
