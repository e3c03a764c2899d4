// The device id across processes of one executable: they share it through
// the image's shared data section.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <memory>

namespace {

std::wstring HelperCommand(const testsupport::TempDir& appdata, const std::filesystem::path& out,
                           int delay_ms, bool hold = false) {
  return L"\"" + (testsupport::ProgramDir() / L"device_id_helper.exe").wstring() + L"\" \"" +
         appdata.path().wstring() + L"\" \"" + out.wstring() + L"\" " +
         std::to_wstring(delay_ms) + (hold ? L" hold" : L"");
}

// A started helper; killed when the test leaves early.
std::unique_ptr<testsupport::ChildProcess> Start(const std::wstring& command) {
  // Under load Wine now and then refuses a start right after another
  // instance of the image was killed; a moment later it works.
  for (int attempt = 0;; ++attempt) {
    auto started = std::make_unique<testsupport::ChildProcess>(command);
    if (started->started()) return started;
    if (attempt == 10) {
      ADD_FAILURE() << "the helper did not start";
      return nullptr;
    }
    ::Sleep(200);
  }
}

std::pair<std::string, std::string> ReadResult(const std::filesystem::path& out) {
  std::ifstream in(out);
  std::string id, generated;
  in >> id >> generated;
  return {id, generated};
}

bool WaitForFile(const std::filesystem::path& path) {
  return testsupport::WaitUntil([&] { return std::filesystem::exists(path); });
}

}  // namespace

TEST(DeviceIdProcesses, TwoInstancesTogetherGetOneIdAndOnlyOneReadsTheHardware) {
  testsupport::TempDir appdata;
  testsupport::TempDir out;
  const auto first = Start(HelperCommand(appdata, out / "a.txt", 1500));
  ASSERT_TRUE(first);
  // The second starts while the first computes.
  ASSERT_TRUE(WaitForFile(out / "a.txt.ready"));
  ASSERT_EQ(testsupport::RunProcess(HelperCommand(appdata, out / "b.txt", 0)), 0);
  ASSERT_EQ(first->Wait(30000), 0);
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
  const auto stuck = Start(HelperCommand(appdata, out / "stuck.txt", 0, /*hold=*/true));
  ASSERT_TRUE(stuck);
  ASSERT_TRUE(WaitForFile(out / "stuck.txt.ready"));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(testsupport::RunProcess(HelperCommand(appdata, out / "late.txt", 0), {}, 30000), 0);
  const auto waited = std::chrono::steady_clock::now() - start;
  auto [id, generated] = ReadResult(out / "late.txt");
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(generated, "1");  // computed its own copy
  EXPECT_GE(waited, std::chrono::seconds(4));
}
