/*
 * Takes a WinToast through its life on a fake runtime: shortcut, initialisation, showing, events,
 * hiding, clearing and shutdown. A test sets result fields in runtime_ before a call and reads
 * there what the sender asked for; it fires a notification's events by hand, and events_ collects
 * what the handler was told. A toast can be shown only after initialize, and the tests that use
 * the sender end with shutdown while runtime_ and events_ still exist. The last test covers the
 * reference counting of InternalDateTime on its own.
 */
#include "toast/wintoast.h"

#include "toast/internal_date_time.h"

#include "fake_toast_runtime.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using WinToastLib::IWinToastHandler;
using WinToastLib::WinToast;
using WinToastLib::WinToastTemplate;

namespace {

// The fields are atomic because handlers may run on several threads at once. The start value -100
// is none that the tests send, so an action of 1 or a dismissal of 0 cannot be mistaken for an
// untouched field.
struct Events {
  std::atomic<int> activated{0};
  std::atomic<int> action{-100};
  std::atomic<int> dismissed{-100};
  std::atomic<int> failed{0};
};

class RecordingHandler final : public IWinToastHandler {
 public:
  explicit RecordingHandler(Events& events) : events_(events) {}
  // The interface's methods are const, yet they can record, because the constness of the handler
  // does not extend to the object its reference points to.
  void toastActivatedWithAction(int32_t index) const override { events_.action = index; }
  void toastActivated() const override { ++events_.activated; }
  void toastDismissed(int32_t reason) const override { events_.dismissed = reason; }
  void toastFailed() const override { ++events_.failed; }

 private:
  // Not owned: the Events object must outlive every handler that can still be called.
  Events& events_;
};

// Each test gets its own roaming folder, so the shortcut lands somewhere private.
class WinToastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::SetEnvironmentVariableW(L"APPDATA", appdata_.path().c_str());
    std::filesystem::create_directories(Programs());
    toast_.setAppName(L"MorvathPellory\u5B89\u88C5\u5668");
    toast_.setAppUserModelId(L"MorvathPellory\u5B89\u88C5\u5668");
  }
  std::filesystem::path Programs() const {
    return appdata_.path() / L"Microsoft" / L"Windows" / L"Start Menu" / L"Programs";
  }
  std::wstring ShortcutPath() const {
    return (Programs() / L"MorvathPellory\u5B89\u88C5\u5668.lnk").wstring();
  }
  // Places a shortcut in both worlds: a file on disk at the real path and the fake's entry with
  // its stored id. An empty optional stands for an id that cannot be read as text.
  void PlaceShortcut(const std::optional<std::wstring>& aumid) {
    testsupport::WriteFile(ShortcutPath(), "link");
    runtime_.shortcuts[ShortcutPath()] = aumid;
  }

  // The order matters. toast_ is built on runtime_, so runtime_ has to come before it and is
  // destroyed after it. events_ is destroyed first of all, so no handler may still be called by
  // then.
  testsupport::TempDir appdata_;
  faketoast::Runtime runtime_;
  WinToast toast_{runtime_};
  Events events_;
};

}  // namespace

TEST_F(WinToastTest, ShortcutPathLivesInTheUsersStartMenu) {
  wchar_t path[MAX_PATH] = {};
  EXPECT_EQ(WinToast::GetToastShortcutPath(L"App", path), S_OK);
  EXPECT_EQ(std::wstring(path), (Programs() / L"App.lnk").wstring());
  // A name that cannot fit into MAX_PATH characters is refused, not cut short; a missing APPDATA
  // gives the same error.
  EXPECT_EQ(WinToast::GetToastShortcutPath(std::wstring(300, L'x'), path), E_INVALIDARG);
  ::SetEnvironmentVariableW(L"APPDATA", nullptr);
  EXPECT_EQ(WinToast::GetToastShortcutPath(L"App", path), E_INVALIDARG);
}

// Each block makes one step fail and expects the error that names it. toast_ is used throughout,
// which shows that a failed initialize leaves the object fit for another try once the cause is
// gone.
TEST_F(WinToastTest, InitializeErrors) {
  WinToast::WinToastError error = WinToast::NoError;
  runtime_.loads = false;
  EXPECT_FALSE(toast_.initialize(&error));
  EXPECT_EQ(error, WinToast::SystemNotSupported);

  runtime_.loads = true;
  WinToast unnamed(runtime_);
  // This sender has an id but no name, which is enough to be refused.
  unnamed.setAppUserModelId(L"id");
  EXPECT_FALSE(unnamed.initialize(&error));
  EXPECT_EQ(error, WinToast::InvalidParameters);
  EXPECT_TRUE(runtime_.created.empty());  // before any shortcut work

  runtime_.shortcut_write_result = E_ACCESSDENIED;
  EXPECT_FALSE(toast_.initialize(&error));
  EXPECT_EQ(error, WinToast::ShellLinkNotCreated);

  runtime_.shortcut_write_result = S_OK;
  // The shortcut can be written again, but now the id is refused, and the sender must still count
  // as not initialised.
  runtime_.aumid_result = E_FAIL;
  EXPECT_FALSE(toast_.initialize(&error));
  EXPECT_EQ(error, WinToast::InvalidAppUserModelID);
  EXPECT_FALSE(toast_.isInitialized());

  runtime_.aumid_result = S_OK;
  EXPECT_TRUE(toast_.initialize(&error));
  EXPECT_EQ(error, WinToast::NoError);
  EXPECT_EQ(runtime_.process_aumid, L"MorvathPellory\u5B89\u88C5\u5668");
  toast_.shutdown();
}

TEST_F(WinToastTest, ShortcutIsCreatedRewrittenOrLeftAlone) {
  // None there: one pointing at this program, started in its folder.
  EXPECT_EQ(toast_.ensureShortcut(), WinToast::SHORTCUT_WAS_CREATED);
  // The fake keeps new shortcuts in `created` and counts id rewrites in `aumid_writes`, so the
  // checks below can tell a rewrite from a second creation.
  ASSERT_EQ(runtime_.created.size(), 1u);
  wchar_t exe[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  EXPECT_EQ(runtime_.created[0].path, ShortcutPath());
  EXPECT_EQ(runtime_.created[0].target, exe);
  EXPECT_EQ(runtime_.created[0].working_dir,
            std::filesystem::path(exe).parent_path().wstring());
  EXPECT_EQ(runtime_.created[0].aumid, L"MorvathPellory\u5B89\u88C5\u5668");

  // Same id: nothing written.
  PlaceShortcut(L"MorvathPellory\u5B89\u88C5\u5668");
  EXPECT_EQ(toast_.ensureShortcut(), WinToast::SHORTCUT_UNCHANGED);
  EXPECT_EQ(runtime_.aumid_writes, 0);
  EXPECT_EQ(runtime_.created.size(), 1u);

  // Another id, or one that cannot be read as text: only the id is rewritten.
  for (const auto& stored : {std::optional<std::wstring>(L"Other"),
                             std::optional<std::wstring>()}) {
    PlaceShortcut(stored);
    EXPECT_EQ(toast_.ensureShortcut(), WinToast::SHORTCUT_WAS_CHANGED);
    EXPECT_EQ(runtime_.shortcuts[ShortcutPath()], L"MorvathPellory\u5B89\u88C5\u5668");
  }
  // One write for each of the two stored values; the matching id before them caused none.
  EXPECT_EQ(runtime_.aumid_writes, 2);
  EXPECT_EQ(runtime_.created.size(), 1u);

  // Only checked, never changed, under the lesser policy.
  PlaceShortcut(L"Other");
  // The loop left the right id behind, so a wrong one was put back first. Under this policy the
  // mismatch is reported as a failure.
  toast_.setShortcutPolicy(WinToast::SHORTCUT_POLICY_REQUIRE_NO_CREATE);
  EXPECT_EQ(toast_.ensureShortcut(), WinToast::SHORTCUT_CREATE_FAILED);

  // This sender has neither name nor id, and it is checked while the runtime still loads, so the
  // missing values are the only cause. The next check turns this round: the values are set but the
  // runtime does not load.
  WinToast nameless(runtime_);
  EXPECT_EQ(nameless.ensureShortcut(), WinToast::SHORTCUT_MISSING_PARAMETERS);
  runtime_.loads = false;
  EXPECT_EQ(toast_.ensureShortcut(), WinToast::SHORTCUT_INCOMPATIBLE_OS);
  toast_.shutdown();
}

// Every failure returns -1. The sender stays initialised after each one, so the fake's results are
// put back between the steps and the same sender shows a toast at the end.
TEST_F(WinToastTest, ShowToastErrors) {
  WinToast::WinToastError error = WinToast::NoError;
  WinToastTemplate toast;
  EXPECT_EQ(toast_.showToast(toast, new RecordingHandler(events_), &error), -1);
  EXPECT_EQ(error, WinToast::NotInitialized);

  ASSERT_TRUE(toast_.initialize());
  EXPECT_EQ(toast_.showToast(toast, nullptr, &error), -1);
  EXPECT_EQ(error, WinToast::InvalidHandler);

  // Here the call fails with the error still NoError, so the return value is what tells failure
  // from success.
  runtime_.notifier_result = static_cast<HRESULT>(0x80040154);  // class not registered
  EXPECT_EQ(toast_.showToast(toast, new RecordingHandler(events_), &error), -1);
  EXPECT_EQ(error, WinToast::NoError);
  runtime_.notifier_result = S_OK;

  // A handler that cannot be registered gives the same error as a null handler.
  runtime_.fail_registration = true;
  EXPECT_EQ(toast_.showToast(toast, new RecordingHandler(events_), &error), -1);
  EXPECT_EQ(error, WinToast::InvalidHandler);
  runtime_.fail_registration = false;

  runtime_.notifier->show_result = E_FAIL;
  EXPECT_EQ(toast_.showToast(toast, new RecordingHandler(events_), &error), -1);
  EXPECT_EQ(error, WinToast::NotDisplayed);
  runtime_.notifier->show_result = S_OK;

  const int64_t id = toast_.showToast(toast, new RecordingHandler(events_), &error);
  // An id fits into 32 bits, so in the 64-bit result it can never be confused with -1.
  EXPECT_GE(id, 0);
  EXPECT_LE(id, 0xFFFFFFFFll);
  EXPECT_EQ(error, WinToast::NoError);
  toast_.shutdown();
}

TEST_F(WinToastTest, EventsReachTheHandler) {
  ASSERT_TRUE(toast_.initialize());
  WinToastTemplate toast;
  ASSERT_GE(toast_.showToast(toast, new RecordingHandler(events_)), 0);
  auto& notification = *runtime_.notifications.back();
  // The text is the action's index, as EditToastXml writes it into the arguments. Absent or empty
  // text means a click on the toast itself, so the next two events raise `activated` to 2 and
  // leave `action` alone.
  notification.activated(std::wstring(L"1"));
  EXPECT_EQ(events_.action, 1);
  notification.activated(std::nullopt);
  notification.activated(std::wstring());
  EXPECT_EQ(events_.activated, 2);
  notification.dismissed(0);
  EXPECT_EQ(events_.dismissed, 0);  // no expiration: the user cancelled
  notification.dismissed(std::nullopt);
  EXPECT_EQ(events_.dismissed, 0);  // unreadable reason: not reported
  notification.failed();
  EXPECT_EQ(events_.failed, 1);

  // A user dismissal after the expiration counts as timed out.
  toast.setExpiration(1);
  ASSERT_GE(toast_.showToast(toast, new RecordingHandler(events_)), 0);
  auto& expiring = *runtime_.notifications.back();
  // The expiration must reach the notification as a set value; after the sleep it has passed.
  EXPECT_GT(expiring.expiration, 0);
  ::Sleep(20);
  expiring.dismissed(0);
  // Reason 0 goes in and 2 comes out. In the Windows ToastDismissalReason values 0 is a user's
  // dismissal and 2 a timeout.
  EXPECT_EQ(events_.dismissed, 2);
  toast_.shutdown();
}

TEST_F(WinToastTest, EntriesLeaveTheTableWithTheNextEventOrAHide) {
  ASSERT_TRUE(toast_.initialize());
  WinToastTemplate toast;
  const int64_t first = toast_.showToast(toast, new RecordingHandler(events_));
  const int64_t second = toast_.showToast(toast, new RecordingHandler(events_));
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_EQ(toast_.shownToastCount(), 2u);
  // Shared pointers are copied, so the notifications can still be inspected after their entries
  // have left the table.
  auto first_notification = runtime_.notifications[0];
  auto second_notification = runtime_.notifications[1];

  first_notification->failed();  // marks the first
  EXPECT_EQ(toast_.shownToastCount(), 2u);
  // Marking alone unbinds nothing; the three handlers go only when the entry itself is removed.
  EXPECT_TRUE(first_notification->removed.empty());
  second_notification->activated(std::nullopt);  // sweeps the first, marks the second
  EXPECT_EQ(toast_.shownToastCount(), 1u);
  EXPECT_EQ(first_notification->removed,
            (std::vector<std::wstring>{L"activated", L"dismissed", L"failed"}));

  EXPECT_FALSE(toast_.hideToast(first));  // gone already
  // A hide that fails keeps the entry, so the same id can be hidden successfully on the next try.
  runtime_.notifier->hide_result = E_FAIL;
  EXPECT_FALSE(toast_.hideToast(second));
  runtime_.notifier->hide_result = S_OK;
  EXPECT_TRUE(toast_.hideToast(second));
  EXPECT_EQ(toast_.shownToastCount(), 0u);
  // Exactly three removals: the failed hide did not unbind the handlers a first time.
  EXPECT_EQ(second_notification->removed.size(), 3u);

  // Toasts that no event marked: a hide and a clear unbind their handlers too.
  const int64_t third = toast_.showToast(toast, new RecordingHandler(events_));
  ASSERT_GE(third, 0);
  EXPECT_TRUE(toast_.hideToast(third));
  EXPECT_EQ(runtime_.notifications[2]->removed.size(), 3u);
  ASSERT_GE(toast_.showToast(toast, new RecordingHandler(events_)), 0);
  ASSERT_GE(toast_.showToast(toast, new RecordingHandler(events_)), 0);
  // Earlier hides are in this count already, so the clear is measured by the difference, one hide
  // for each of the two toasts.
  const int hidden = runtime_.notifier->hidden;
  toast_.clearToasts();
  EXPECT_EQ(runtime_.notifier->hidden, hidden + 2);
  EXPECT_EQ(toast_.shownToastCount(), 0u);
  // The fake's list keeps notifications whose entries are gone, so the fourth and fifth toasts are
  // at 3 and 4.
  EXPECT_EQ(runtime_.notifications[3]->removed,
            (std::vector<std::wstring>{L"activated", L"dismissed", L"failed"}));
  EXPECT_EQ(runtime_.notifications[4]->removed.size(), 3u);
  toast_.shutdown();
}

// The sender is cleared before it goes (shutdown): when the notifier cannot
// be had then, the toasts cannot be hidden, but their handlers must still be
// unbound, or an event could reach a sender that is gone.
TEST_F(WinToastTest, ClearWithoutANotifierStillUnbindsEveryHandler) {
  ASSERT_TRUE(toast_.initialize());
  WinToastTemplate toast;
  ASSERT_GE(toast_.showToast(toast, new RecordingHandler(events_)), 0);
  ASSERT_GE(toast_.showToast(toast, new RecordingHandler(events_)), 0);
  runtime_.notifications[1]->failed();  // one marked, one not
  // Set only now, because showing the two toasts needed a notifier. The unchanged `hidden` count
  // below shows that no hide took place.
  runtime_.notifier_result = E_FAIL;
  const int hidden = runtime_.notifier->hidden;
  toast_.clearToasts();
  EXPECT_EQ(runtime_.notifier->hidden, hidden);
  EXPECT_EQ(toast_.shownToastCount(), 0u);
  for (const auto& notification : runtime_.notifications)
    EXPECT_EQ(notification->removed,
              (std::vector<std::wstring>{L"activated", L"dismissed", L"failed"}));
  toast_.shutdown();
}

// Four threads fire events, which mark and sweep entries, while this thread adds new ones to the
// same table.
TEST_F(WinToastTest, EventThreadsAndTheShowingThreadShareTheTable) {
  ASSERT_TRUE(toast_.initialize());
  WinToastTemplate toast;
  std::atomic<bool> stop{false};
  std::vector<std::shared_ptr<faketoast::Notification>> fired;
  for (int i = 0; i < 20; ++i)
    ASSERT_GE(toast_.showToast(toast, new RecordingHandler(events_)), 0);
  // A copy taken before the threads start: the fake's own list grows with every toast shown below,
  // and the threads must not read it while it does.
  fired = runtime_.notifications;
  std::vector<std::thread> events;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the thread is already running.
    events.emplace_back([&, t] {
      for (int round = 0; !stop; ++round) {
        // With 20 notifications the threads start at 0, 5, 10 and 15 and go round the whole list,
        // so they also fire events on notifications whose entries have been swept.
        auto& n = *fired[(t * 5 + round) % fired.size()];
        n.failed();
      }
    });
  }
  for (int i = 0; i < 200; ++i) toast_.showToast(toast, new RecordingHandler(events_));
  stop = true;
  // Joined before the clear, so no event is under way when the table is expected to be empty.
  for (auto& thread : events) thread.join();
  toast_.clearToasts();
  EXPECT_EQ(toast_.shownToastCount(), 0u);
  toast_.shutdown();
}

TEST(InternalDateTime, CountsItsReferencesAndAnswersItsInterfaces) {
  // A new object holds one reference, so AddRef gives 2 and the successful QueryInterface makes it
  // 3.
  auto* value = new WinToastLib::InternalDateTime(132000000000000000ll);
  EXPECT_EQ(value->AddRef(), 2u);
  void* out = nullptr;
  EXPECT_EQ(value->QueryInterface(__uuidof(IUnknown), &out), S_OK);
  EXPECT_EQ(out, static_cast<void*>(static_cast<WinToastLib::winrt::IReferenceDateTime*>(value)));
  // A refused interface clears the out pointer and takes no reference, as the count of 2 after the
  // first Release confirms.
  EXPECT_EQ(value->QueryInterface(__uuidof(IInspectable), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(value->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);
  WinToastLib::winrt::DateTime when = {};
  EXPECT_EQ(value->get_Value(&when), S_OK);
  EXPECT_EQ(when.UniversalTime, 132000000000000000ll);
  EXPECT_EQ(value->GetIids(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(value->Release(), 2u);
  EXPECT_EQ(value->Release(), 1u);
  EXPECT_EQ(value->Release(), 0u);  // gone
}
