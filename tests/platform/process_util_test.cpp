#include "platform/process_util.h"

#include "platform/scoped_handle.h"
#include "support/folder_acl.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

fs::path Helper() { return testsupport::ProgramDir() / L"process_helper.exe"; }

// A copy of the helper under a name no other process has.
fs::path UniqueHelperCopy(const testsupport::TempDir& dir, std::wstring* name) {
  *name = fs::path(testsupport::UniqueName("qvx_helper")).wstring() + L".exe";
  const fs::path copy = dir / *name;
  fs::copy_file(Helper(), copy);
  return copy;
}

}  // namespace

TEST(ProcessUtil, ExtractResourceWritesTheResourceAndCreatesTheFolder) {
  testsupport::TempDir dir;
  const fs::path out = dir / L"deep" / L"er" / L"7za.dll";
  HMODULE self = ::GetModuleHandleW(nullptr);
  EXPECT_EQ(ExtractResourceToFile(self, MAKEINTRESOURCEW(201), out.wstring(), L"CUSTOM"), 0u);
  EXPECT_EQ(testsupport::ReadFile(out), std::string("resource bytes\0", 15));

  // Written again over the old file.
  testsupport::WriteFile(out, std::string(100, 'x'));
  EXPECT_EQ(ExtractResourceToFile(self, MAKEINTRESOURCEW(201), out.wstring(), L"CUSTOM"), 0u);
  EXPECT_EQ(testsupport::ReadFile(out).size(), 15u);
}

TEST(ProcessUtil, ExtractResourceReportsItsFailures) {
  testsupport::TempDir dir;
  const std::wstring out = (dir / L"x.bin").wstring();
  HMODULE self = ::GetModuleHandleW(nullptr);
  const LPCWSTR id = MAKEINTRESOURCEW(201);
  EXPECT_EQ(ExtractResourceToFile(nullptr, id, out, L"CUSTOM"), 87u);
  EXPECT_EQ(ExtractResourceToFile(self, nullptr, out, L"CUSTOM"), 87u);
  EXPECT_EQ(ExtractResourceToFile(self, id, L"", L"CUSTOM"), 87u);
  EXPECT_EQ(ExtractResourceToFile(self, id, out, L""), 87u);
  EXPECT_EQ(ExtractResourceToFile(self, MAKEINTRESOURCEW(299), out, L"CUSTOM"), 1814u);
  EXPECT_EQ(ExtractResourceToFile(self, id, out, L"NOSUCHTYPE"), 1814u);
  EXPECT_EQ(ExtractResourceToFile(self, MAKEINTRESOURCEW(202), out, L"CUSTOM"), 1812u);
  EXPECT_FALSE(fs::exists(out));
  // A folder where the file should go.
  fs::create_directories(dir / L"taken");
  EXPECT_NE(ExtractResourceToFile(self, id, (dir / L"taken").wstring(), L"CUSTOM"), 0u);
}

TEST(ProcessUtil, FindsProcessesByNameWithoutRegardToCase) {
  testsupport::TempDir dir;
  std::wstring name;
  const fs::path copy = UniqueHelperCopy(dir, &name);
  EXPECT_EQ(RunProcessAndWait(copy.wstring(), L"sleep 20000 0", false, dir.path().wstring(),
                              SW_HIDE, 0),
            0u);
  std::wstring upper = name;
  for (auto& c : upper) c = static_cast<wchar_t>(::towupper(c));
  DWORD pid = 0;
  testsupport::WaitUntil([&] { return (pid = FindProcessIdByName(upper)) != 0; });
  ASSERT_NE(pid, 0u);
  std::vector<HANDLE> handles = OpenProcessesByName(upper);
  ASSERT_EQ(handles.size(), 1u);
  EXPECT_EQ(::GetProcessId(handles[0]), pid);
  ::TerminateProcess(handles[0], 0);
  ::WaitForSingleObject(handles[0], 5000);
  for (HANDLE h : handles) ::CloseHandle(h);

  EXPECT_TRUE(OpenProcessesByName(L"").empty());
  EXPECT_EQ(FindProcessIdByName(L"no-such-process.exe"), 0u);
}

TEST(ProcessUtil, RunAndWaitWithAndWithoutTimeOut) {
  const std::wstring helper = Helper().wstring();
  const std::wstring dir = testsupport::ProgramDir().wstring();
  EXPECT_EQ(RunProcessAndWait(helper, L"exit 7", true, dir, SW_HIDE, INFINITE), 7u);
  EXPECT_EQ(RunProcessAndWait(helper, L"sleep 200 3", true, dir, SW_HIDE, 10000), 3u);
  EXPECT_EQ(RunProcessAndWait(helper, L"sleep 2500 0", true, dir, SW_HIDE, 1000), 259u);
  {
    // Asked to, the wait ends a program still running at its time-out.
    testsupport::TempDir copies;
    std::wstring name;
    const fs::path copy = UniqueHelperCopy(copies, &name);
    EXPECT_EQ(RunProcessAndWait(copy.wstring(), L"sleep 20000 0", true, dir, SW_HIDE, 300, true),
              259u);
    EXPECT_EQ(FindProcessIdByName(name), 0u);
  }
  EXPECT_EQ(RunProcessWithOptions(helper, L"exit 5", dir), 5u);
  EXPECT_NE(RunProcessAndWait(L"C:\\no\\such.exe", L"", true, dir, SW_HIDE, 1000), 0u);
}

TEST(ProcessUtil, RunUnelevated) {
  uint32_t exit_code = 12345;
  EXPECT_EQ(RunProcessUnelevated(L"C:\\no\\such.exe", L"", &exit_code), 2u);
  EXPECT_EQ(exit_code, 12345u);
  const uint32_t started = RunProcessUnelevated(Helper().wstring(), L"exit 9", &exit_code);
  if (started == 0) {
    EXPECT_EQ(exit_code, 9u);
  }
}

TEST(ProcessUtil, Regsvr32OfAMissingLibraryFails) {
  const uint32_t code = RunRegsvr32Silent(L"C:\\no\\such\\library.dll");
  EXPECT_NE(code, 0u);
  EXPECT_NE(code, 0xFFFFFFFFu);  // regsvr32 itself was found and started
}

TEST(ProcessUtil, NamedMutexPair) {
  const std::string name = testsupport::UniqueName("qvx_mutex");
  EXPECT_FALSE(ReleaseNamedMutex(name, false));  // never acquired
  EXPECT_FALSE(AcquireNamedMutex(name, false));  // created: did not exist
  EXPECT_TRUE(AcquireNamedMutex(name, false));   // second call opens the existing one
  EXPECT_TRUE(ReleaseNamedMutex(name, false));
  EXPECT_FALSE(ReleaseNamedMutex(name, false));  // the table forgot it
  // Gone with the last handle.
  EXPECT_FALSE(AcquireNamedMutex(name, false));
  EXPECT_TRUE(ReleaseNamedMutex(name, false));

  // "Global\" and the plain name are separate table entries.
  EXPECT_FALSE(AcquireNamedMutex(name, true));
  EXPECT_FALSE(ReleaseNamedMutex(name, false));
  EXPECT_TRUE(ReleaseNamedMutex(name, true));
}

// Whoever may open the installer's mutex may also take it over: only the
// interactive user, SYSTEM and Administrators may, nobody else.
TEST(ProcessUtil, NamedMutexIsOpenOnlyToTheUserSystemAndAdministrators) {
  const std::string name = testsupport::UniqueName("qvx_mutex");
  for (bool global : {false, true}) {
    ASSERT_FALSE(AcquireNamedMutex(name, global));
    const std::string full = (global ? "Global\\" : "") + name;
    const platform::ScopedHandle mutex(::OpenMutexA(READ_CONTROL, FALSE, full.c_str()));
    ASSERT_TRUE(mutex.IsValid()) << full;
    const testsupport::FileAcl acl = testsupport::ReadKernelObjectAcl(mutex.Get());
    EXPECT_TRUE(testsupport::OnlyUserSystemAndAdministrators(acl, MUTEX_ALL_ACCESS))
        << full << ": " << testsupport::AclText(acl);
    EXPECT_TRUE(ReleaseNamedMutex(name, global));
  }
}

// A mutex of the name that another user made first is no installer: neither
// one this process may not open nor one that belongs to somebody else (made
// open to all). One this process's own user made is.
TEST(ProcessUtil, NamedMutexThatAnotherUserMadeFirstIsNoInstaller) {
  testsupport::ForeignMutexSecurity foreign;
  ASSERT_TRUE(foreign.made());

  struct Case {
    const char* what;
    PSID owner;  // null: the creator's own
    PACL dacl;   // null: a NULL DACL, open to all
    bool dacl_present;
    bool running;
  };
  const Case cases[] = {
      {"only SYSTEM may open it", nullptr, foreign.system_only(), true, false},
      {"another user's, open to all", foreign.other_user(), nullptr, true, false},
      {"this user's own, default security", nullptr, nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = testsupport::UniqueName("qvx_squat");
    const platform::ScopedHandle first(testsupport::CreateMutexWithSecurity(
        "Global\\" + name, c.owner, c.dacl, c.dacl_present));
    ASSERT_TRUE(first.IsValid()) << ::GetLastError();
    EXPECT_EQ(AcquireNamedMutex(name, true), c.running);
    ReleaseNamedMutex(name, true);
  }
}

TEST(ProcessUtil, NamedMutexCreationFailureRecordsNothing) {
  // A name with a backslash outside the two namespaces cannot be created.
  const std::string bad = "NoSuchNamespace\\" + testsupport::UniqueName("qvx");
  AcquireNamedMutex(bad, false);
  EXPECT_FALSE(ReleaseNamedMutex(bad, false));
}

// A loaded machine may hold this thread for longer than 250 ms between two
// calls: where it surely did, the later call must have sampled anew; where the
// clock straddles the boundary, either is right.
TEST(ProcessUtil, CpuMeterSamplesAtMostEvery250Ms) {
  ProcessCpuMeter meter(::GetCurrentProcessId());
  // Calls the meter again; checks that it sampled exactly when it was due.
  auto call_again = [&meter](const char* what) {
    const uint64_t last = meter.last_sample_tick;
    const uint16_t before_value = meter.cpu_percent;
    const uint64_t before = ::GetTickCount64();
    const uint16_t value = GetProcessCpuUsage(meter);
    const uint64_t after = ::GetTickCount64();
    if (after - last <= 250) {
      EXPECT_EQ(meter.last_sample_tick, last) << what;
      EXPECT_EQ(value, before_value) << what;
    } else if (before - last > 250) {
      EXPECT_GT(meter.last_sample_tick, last) << what;
      EXPECT_LE(value, 100) << what;
    }
    return value;
  };
  EXPECT_EQ(GetProcessCpuUsage(meter), 0xFFFF);
  ASSERT_NE(meter.last_sample_tick, 0u);
  call_again("right after the first sample");

  // Busy until the meter's own clock is past the next sample. (Wine's tick
  // count can lag the other clocks by tens of milliseconds under load.)
  const uint64_t first_sample = meter.last_sample_tick;
  volatile uint64_t spin = 0;
  while (::GetTickCount64() - first_sample <= 300) spin = spin + 1;
  const uint16_t busy = GetProcessCpuUsage(meter);
  EXPECT_LE(busy, 100);
  EXPECT_GT(meter.last_sample_tick, first_sample);
  call_again("right after the busy sample");

  ProcessCpuMeter gone(0xFFFFFFF0u);  // no such process: the value stays
  EXPECT_EQ(GetProcessCpuUsage(gone), 0xFFFF);
}

TEST(ProcessUtil, LocaleNames) {
  const std::wstring country = GetLocaleCountry();
  const std::wstring name = GetLocaleName();
  EXPECT_FALSE(country.empty());
  EXPECT_EQ(name.substr(name.size() - country.size()), country);
  EXPECT_NE(name.find(L'-'), std::wstring::npos);
}

TEST(ProcessUtil, ModuleDirIsTheProgramFolder) {
  EXPECT_EQ(fs::path(GetCurrentModuleDir()), testsupport::ProgramDir());
}

TEST(ProcessUtil, RetryCallStopsAtTheFirstSuccess) {
  int calls = 0;
  EXPECT_TRUE(RetryCall([&] { return ++calls == 3; }, 5, 10));
  EXPECT_EQ(calls, 3);
  calls = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RetryCall([&] { return ++calls < 0; }, 3, 100));
  EXPECT_EQ(calls, 3);
  // Three pauses of 100 ms (the clock here is coarse).
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  calls = 0;
  EXPECT_FALSE(RetryCall([&] { return ++calls > 0; }, 0, 10));
  EXPECT_EQ(calls, 0);
  EXPECT_THROW(RetryCall(std::function<bool()>(), 1, 0), std::bad_function_call);
}
