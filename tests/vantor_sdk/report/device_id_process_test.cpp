// The device id across processes of one executable: they share it through
// the image's shared data section.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

struct Started {
  HANDLE process = nullptr;
  ~Started() {
    if (process) {
      ::TerminateProcess(process, 1);
      ::WaitForSingleObject(process, 5000);
      ::CloseHandle(process);
    }
  }
};

std::wstring HelperCommand(const testsupport::TempDir& appdata, const std::filesystem::path& out,
                           int delay_ms, bool hold = false) {
  return L"\"" + (testsupport::ProgramDir() / L"device_id_helper.exe").wstring() + L"\" \"" +
         appdata.path().wstring() + L"\" \"" + out.wstring() + L"\" " +
         std::to_wstring(delay_ms) + (hold ? L" hold" : L"");
}

bool Start(const std::wstring& command, Started& started) {
  std::wstring cmd = command;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // Under load Wine now and then refuses a start right after another
  // instance of the image was killed; a moment later it works.
  for (int attempt = 0;; ++attempt) {
    if (::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                         &pi))
      break;
    if (attempt == 10) {
      ADD_FAILURE() << "CreateProcessW failed with " << ::GetLastError();
      return false;
    }
    ::Sleep(200);
  }
  ::CloseHandle(pi.hThread);
  started.process = pi.hProcess;
  return true;
}

std::pair<std::string, std::string> ReadResult(const std::filesystem::path& out) {
  std::ifstream in(out);
  std::string id, generated;
  in >> id >> generated;
  return {id, generated};
}

bool WaitForFile(const std::filesystem::path& path, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (std::filesystem::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

TEST(DeviceIdProcesses, TwoInstancesTogetherGetOneIdAndOnlyOneReadsTheHardware) {
  testsupport::TempDir appdata;
  testsupport::TempDir out;
  Started first;
  ASSERT_TRUE(Start(HelperCommand(appdata, out / "a.txt", 1500), first));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(testsupport::RunProcess(HelperCommand(appdata, out / "b.txt", 0)), 0);
  ASSERT_EQ(::WaitForSingleObject(first.process, 30000), WAIT_OBJECT_0);
  auto [id_a, generated_a] = ReadResult(out / "a.txt");
  auto [id_b, generated_b] = ReadResult(out / "b.txt");
  EXPECT_EQ(id_a.size(), 32u);
  EXPECT_EQ(id_a, id_b);
  // Whichever started computing first did it alone.
  EXPECT_EQ((generated_a == "1") + (generated_b == "1"), 1) << generated_a << generated_b;

  // A later run reads the stored profile back to the same id.
  ASSERT_EQ(testsupport::RunProcess(HelperCommand(appdata, out / "c.txt", 0)), 0);
  EXPECT_EQ(ReadResult(out / "c.txt").first, id_a);
}

TEST(DeviceIdProcesses, AnInstanceStuckComputingDelaysOthersOnlyABoundedTime) {
  testsupport::TempDir appdata;
  testsupport::TempDir out;
  Started stuck;
  ASSERT_TRUE(Start(HelperCommand(appdata, out / "stuck.txt", 0, /*hold=*/true), stuck));
  ASSERT_TRUE(WaitForFile(out / "stuck.txt.ready", 20000));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(testsupport::RunProcess(HelperCommand(appdata, out / "late.txt", 0), {}, 30000), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  auto [id, generated] = ReadResult(out / "late.txt");
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(generated, "1");  // computed its own copy
  EXPECT_GE(waited, std::chrono::seconds(4));
}
