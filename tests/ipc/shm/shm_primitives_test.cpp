/*
 * Checks the shared-memory primitives against real Windows kernel objects: segments, named
 * mutexes, semaphores and conditions, the waiter built for blocking on a predicate, and the spin
 * lock. Objects that processes would share are opened twice under one name within the test
 * process, often from a second thread, so one side's effect is seen through the other's handle.
 * Log text caught by DiagCapture is part of the expected behaviour where a failure or a takeover
 * is reported.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "diag_capture.h"
#include "ipc/shm/named_sync.h"
#include "ipc/shm/shm_segment.h"
#include "ipc/shm/shm_waiter.h"
#include "ipc/shm/spin_lock.h"
#include "platform/scoped_handle.h"
#include "support/folder_acl.h"
#include "support/test_support.h"

using namespace ipc::shm;
using testsupport::UniqueName;

TEST(ShmSegment, EmptyNameIsRefusedBeforeAnySystemCall) {
  DiagCapture diag;
  EXPECT_EQ(acquire("", 16, true), nullptr);
  ShmSegment segment;
  EXPECT_FALSE(segment.acquire("", 16));
  // Two, because both the free acquire and ShmSegment::acquire were called above and each must log
  // the refusal.
  EXPECT_EQ(diag.Count("error: fail acquire: name is empty\n"), 2);
  EXPECT_EQ(release(nullptr), -1);
  EXPECT_EQ(diag.Count("fail release: invalid id (null)"), 1);
}

TEST(ShmSegment, SecondOpenerGetsTheCreatorsSegment) {
  const std::string name = UniqueName("seg");
  ShmSegment first;
  ASSERT_TRUE(first.acquire(name, 100000, true));
  ShmSegment second;
  ASSERT_TRUE(second.acquire(name, 10, true));
  // The second opener's 10 bytes are ignored: 100000 bytes take 25 pages of 4096, which gives
  // 102400.
  EXPECT_EQ(second.size(), 102400u);  // the creator's size, page-aligned
  // Offset 99999 lies far past the 10 bytes asked for by the second opener, so reading it back
  // proves both map the same memory at full size.
  static_cast<char*>(first.get())[99999] = 'x';
  EXPECT_EQ(static_cast<char*>(second.get())[99999], 'x');

  // The Global\__IPC_SHM__ prefix is part of the wire format.
  HANDLE raw = ::OpenFileMappingW(FILE_MAP_READ, FALSE,
                                  ToSystemName("Global\\__IPC_SHM__" + name).c_str());
  ASSERT_NE(raw, nullptr);
  ::CloseHandle(raw);
}

// The channels' objects carry what the installer and its peers say to each
// other: only the interactive user, SYSTEM and Administrators may open them.
TEST(ShmObjects, AreOpenOnlyToTheUserSystemAndAdministrators) {
  const std::string name = UniqueName("acl");
  ShmSegment segment;
  ASSERT_TRUE(segment.acquire(name, 64, true));
  NamedMutex mutex;
  ASSERT_TRUE(mutex.open("Global\\" + name + "_mutex"));
  NamedSemaphore semaphore;
  ASSERT_TRUE(semaphore.open("Global\\" + name + "_sem"));
  struct Case {
    const char* what;
    HANDLE object;
    DWORD all_access;
  };
  // Reading a security descriptor needs READ_CONTROL, so the mapping is opened again by its system
  // name with just that right.
  const platform::ScopedHandle mapping(::OpenFileMappingW(
      READ_CONTROL, FALSE, ToSystemName("Global\\__IPC_SHM__" + name).c_str()));
  const Case cases[] = {{"segment", mapping.Get(), SECTION_ALL_ACCESS},
                        {"mutex", mutex.native(), MUTEX_ALL_ACCESS},
                        {"semaphore", semaphore.native(), SEMAPHORE_ALL_ACCESS}};
  for (const Case& c : cases) {
    ASSERT_NE(c.object, nullptr) << c.what;
    const testsupport::FileAcl acl = testsupport::ReadKernelObjectAcl(c.object);
    EXPECT_TRUE(testsupport::OnlyUserSystemAndAdministrators(acl, c.all_access))
        << c.what << ": " << testsupport::AclText(acl);
  }
}

TEST(NamedCondition, TimedOutWaitLeavesTheCountAndBroadcastWakesEveryWaiter) {
  const std::string name = UniqueName("cond");
  NamedCondition cond;
  NamedMutex mutex;
  ASSERT_TRUE(cond.open(name, true));
  ASSERT_TRUE(mutex.open(UniqueName("cond-lock")));

  ASSERT_TRUE(cond.broadcast());  // nobody waits: nothing is posted
  ASSERT_TRUE(mutex.lock());
  // A zero timeout must take the waiter off the count again and return with the mutex held, or the
  // unlock below would fail.
  EXPECT_FALSE(cond.wait(mutex, 0));
  EXPECT_EQ(cond.waiting(), 0);
  ASSERT_TRUE(mutex.unlock());

  std::atomic<int> woken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      NamedCondition c;
      NamedMutex m;
      c.open(name, true);
      m.open(UniqueName("own-lock"));
      m.lock();
      if (c.wait(m, 10000)) ++woken;
      m.unlock();
    });
  }
  // The broadcast must wait until three waiters are counted. As shown above, a broadcast with
  // nobody waiting posts nothing, so a thread arriving late would sleep until its 10 s limit and
  // leave woken below 3.
  testsupport::WaitUntil([&] { return cond.waiting() >= 3; }, std::chrono::seconds(5),
                         std::chrono::milliseconds(5));
  ASSERT_EQ(cond.waiting(), 3);
  ASSERT_TRUE(cond.broadcast());
  for (auto& t : threads) t.join();
  EXPECT_EQ(woken, 3);
  EXPECT_EQ(cond.waiting(), 0);
}

TEST(ShmWaiter, QuitEndsTheWaitAtOnceAndBroadcastEndsItWhenReady) {
  const std::string name = UniqueName("waiter");
  ShmWaiter waiter;
  ASSERT_TRUE(waiter.open(name, true));
  waiter.quit();
  // The quit came before the wait and must still end it: the predicate is never true and the
  // timeout is a full minute.
  EXPECT_EQ(waiter.wait_until([] { return false; }, 60000), ShmWaiter::WaitResult::kQuit);

  ASSERT_TRUE(waiter.open(name, true));  // opening again clears the quit
  EXPECT_EQ(waiter.wait_until([] { return false; }, 0), ShmWaiter::WaitResult::kTimeout);

  std::atomic<bool> ready{false};
  std::thread other([&] {
    ShmWaiter w;
    w.open(name, true);
    ::Sleep(50);
    // The flag is set before the broadcast so that the woken waiter finds its predicate true; the
    // other way round it could check too early and sleep on.
    ready = true;
    w.broadcast();
  });
  EXPECT_EQ(waiter.wait_until([&] { return ready.load(); }, 10000),
            ShmWaiter::WaitResult::kReady);
  other.join();
}

TEST(NamedMutex, AbandonedByADeadThreadIsTakenOver) {
  DiagCapture diag;
  const std::string name = UniqueName("mutex");
  NamedMutex mine;
  ASSERT_TRUE(mine.open(name));
  // Joining first makes sure the owner is gone before the lock is tried, while the handle in mine
  // keeps the kernel object alive after the thread's own handle closes.
  std::thread([&] {
    NamedMutex m;
    m.open(name);
    m.lock();  // the thread ends holding it
  }).join();
  EXPECT_TRUE(mine.lock());
  // The message is matched in two pieces because the text between the brackets varies.
  EXPECT_EQ(diag.Count("info: fail WaitForSingleObject["), 1);
  EXPECT_EQ(diag.Count("]: WAIT_ABANDONED, try again.\n"), 1);
  EXPECT_TRUE(mine.unlock());
}

TEST(SpinLock, SerialisesThreads) {
  uint32_t word = 0;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        SpinGuard guard(&word);
        // A plain int on purpose: without mutual exclusion, increments would get lost and the
        // total would miss 4 * 20000 = 80000.
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_EQ(word, 0u);
}
