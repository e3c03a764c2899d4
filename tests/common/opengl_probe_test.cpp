#include "common/graphic_info_detector.h"
#include "common/opengl_probe.h"
#include "common/second_graphic_card.h"

#include "fake_inspect_host.h"
#include "support/planted_files.h"
#include "support/product_registry_fixture.h"
#include "support/test_support.h"

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using testsupport::kAssistantKey;
using testsupport::kDxdiagKey;
using testsupport::kProductKey;

namespace {

constexpr wchar_t kGpuPreferenceKey[] = L"Software\\Microsoft\\DirectX\\UserGpuPreferences";

class OpenglProbeTest : public testsupport::ProductRegistryTest {
 protected:
  void SetUp() override {
    ProductRegistryTest::SetUp();
    // The folder of this path is where an assistant beside the program is looked for, and its file
    // name is passed on to the assistant's command line.
    host_.module_file = (program_dir_ / "QuorvexInstaller.exe").wstring();
    // The probe as the client runs it; the elevated installer's own road is
    // the test ElevatedRunsOnlyTheAssistantOfTheVersionFolder.
    host_.elevated = false;
    ::SetEnvironmentVariableW(L"QV_ASSISTANT_VENDOR", L"NVIDIA Corporation");
    ::SetEnvironmentVariableW(L"QV_ASSISTANT_RENDERER", L"NVIDIA GeForce RTX 3060/PCIe/SSE2");
    ::SetEnvironmentVariableW(L"QV_ASSISTANT_VERSION", L"4.6.0 NVIDIA 536.23");
    ::SetEnvironmentVariableW(L"QV_ASSISTANT_MAJOR", L"4");
    ::SetEnvironmentVariableW(L"QV_ASSISTANT_MINOR", L"6");
    ::SetEnvironmentVariableW(L"QV_ASSISTANT_LOG", (program_dir_ / "assistant.log").c_str());
  }
  void TearDown() override {
    // The preference values are named after the full path of the assistant, so they are removed
    // path by path. Assistants placed in the version folder lie outside the temporary folder and
    // have to be deleted here as well.
    for (const fs::path& path : placed_) {
      ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kGpuPreferenceKey, path.c_str());
      std::error_code error;
      fs::remove(path, error);
    }
    ProductRegistryTest::TearDown();
  }

  fs::path PlaceAssistant(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path target = folder / "QuorvexAssistant.exe";
    testsupport::CopyOver(testsupport::ProgramDir() / "standins" / "QuorvexAssistant.exe", target);
    // Remembered so that TearDown can remove both the file and the preference stored for it.
    placed_.push_back(target);
    return target;
  }
  static fs::path VersionDir() {
    return ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication);
  }
  // Stores the time of the last probe as milliseconds since the epoch, ms_ago before now. Tests
  // that do not call this leave no timestamp, which makes the probe due.
  static void SetLastProbe(int64_t ms_ago) {
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    RegWriteQword(HKEY_CURRENT_USER, kProductKey + L"\\Duration",
                  L"FetchOpenglInfoQuorvexAssistant.exe", now - ms_ago);
  }
  size_t AssistantRuns() const {
    const std::string log = testsupport::ReadFile(program_dir_ / "assistant.log");
    return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
  }

  testsupport::TempDir program_dir_;
  testsupport::FakeInspectHost host_;
  std::vector<fs::path> placed_;
};

}  // namespace

// A probe exactly one interval old is not yet due, one a millisecond older is. A last probe of 0
// lies far enough back to be due.
TEST(OpenglProbeDue, StrictlyOlderThanFifteenDays) {
  const uint64_t now = 1'700'000'000'000;
  EXPECT_TRUE(IsOpenglProbeDue(0, now));
  EXPECT_FALSE(IsOpenglProbeDue(now - kOpenglProbeIntervalMs, now));
  EXPECT_TRUE(IsOpenglProbeDue(now - kOpenglProbeIntervalMs - 1, now));
  EXPECT_FALSE(IsOpenglProbeDue(now, now));
}

// With no assistant to run, waiting returns without making the detector ready, whereas a fetch
// marks it ready although nothing was started. The check reports success all the same.
TEST_F(OpenglProbeTest, NoAssistant) {
  GraphicInfoDetector detector;
  EXPECT_EQ(GetAssistantExePath(), L"");
  detector.WaitOpenglInfo();  // returns at once
  EXPECT_FALSE(detector.ready());
  detector.FetchOpenglInfo();
  EXPECT_TRUE(detector.ready());
  EXPECT_TRUE(host_.runs().empty());
  EXPECT_EQ(RunOpenglCheck(detector), kAssistantSuccess);
}

TEST_F(OpenglProbeTest, DueProbeRunsTheAssistantBesideTheProgram) {
  const fs::path assistant = PlaceAssistant(program_dir_.path());
  EXPECT_EQ(GetAssistantExePath(), assistant.wstring());
  GraphicInfoDetector detector;
  // Waiting is enough to trigger the probe here: no fetch came before it, and the detector is
  // ready afterwards.
  detector.WaitOpenglInfo();
  EXPECT_TRUE(detector.ready());

  const auto runs = host_.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].how, L"unelevated");
  EXPECT_EQ(runs[0].file, assistant.wstring());
  // The parameters end in a blank, which the comparison includes.
  EXPECT_EQ(runs[0].params, L"--check-opengl-process \"QuorvexInstaller.exe\" ");
  EXPECT_EQ(AssistantRuns(), 1u);
  // The graphics preference is stored under the assistant's own path, not that of the program that
  // starts it.
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kGpuPreferenceKey, assistant.wstring(), L""),
            L"GpuPreference=2;");

  const GraphicInfoRecord info = detector.Snapshot();
  EXPECT_EQ(info.opengl_vendor, "NVIDIA Corporation");
  EXPECT_EQ(info.opengl_renderer, "NVIDIA GeForce RTX 3060/PCIe/SSE2");
  EXPECT_EQ(info.opengl_version, "4.6.0 NVIDIA 536.23");
  EXPECT_EQ(info.opengl_major, 4);
  EXPECT_EQ(info.opengl_minor, 6);
  EXPECT_EQ(info.graphics_vendor, "NVIDIA");
  // Not the store: no second-card search.
  EXPECT_FALSE(detector.has_second_card_task());

  // No timestamp: the probe is due on every call.
  detector.FetchOpenglInfo();
  EXPECT_EQ(AssistantRuns(), 2u);
}

// A minor version of 0 counts as incomplete, so the assistant is started a second time, with the
// same parameters but through the shell. The second answer is just as incomplete; it is kept, and
// no third run follows.
TEST_F(OpenglProbeTest, IncompleteValuesRunTheAssistantAgainThroughTheShell) {
  ::SetEnvironmentVariableW(L"QV_ASSISTANT_MINOR", L"0");
  ::SetEnvironmentVariableW(L"QV_ASSISTANT_VERSION", L"4.0");
  PlaceAssistant(program_dir_.path());
  GraphicInfoDetector detector;
  detector.FetchOpenglInfo();
  const auto runs = host_.runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].how, L"unelevated");
  EXPECT_EQ(runs[1].how, L"shell");
  EXPECT_EQ(runs[1].params, runs[0].params);
  EXPECT_EQ(AssistantRuns(), 2u);
  EXPECT_EQ(detector.Snapshot().opengl_version, "4.0");
}

// Nothing lies beside the program in this test, so the search moves on to the version folder, and
// the preference is stored for the path found there.
TEST_F(OpenglProbeTest, AssistantInTheVersionFolder) {
  const fs::path assistant = PlaceAssistant(VersionDir());
  EXPECT_EQ(GetAssistantExePath(), assistant.wstring());
  GraphicInfoDetector detector;
  detector.FetchOpenglInfo();
  EXPECT_EQ(AssistantRuns(), 1u);
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kGpuPreferenceKey, assistant.wstring(), L""),
            L"GpuPreference=2;");
}

// Elevated, the folder of the running program is its user's (Downloads): an
// assistant there is never run, neither with the restricted token nor
// through the shell; the one in the client's version folder is.
TEST_F(OpenglProbeTest, ElevatedRunsOnlyTheAssistantOfTheVersionFolder) {
  host_.elevated = true;
  const fs::path planted = testsupport::Plant(program_dir_.path(), L"QuorvexAssistant.exe");
  placed_.push_back(planted);
  EXPECT_EQ(GetAssistantExePath(), L"");
  GraphicInfoDetector detector;
  detector.FetchOpenglInfo();
  EXPECT_TRUE(host_.runs().empty());
  EXPECT_FALSE(testsupport::PlantedWasUsed(planted));

  const fs::path assistant = PlaceAssistant(VersionDir());
  EXPECT_EQ(GetAssistantExePath(), assistant.wstring());
  // The same detector finds the assistant now, so the earlier fetch without one does not stop a
  // later search. Even when elevated, the start is the unelevated one.
  detector.FetchOpenglInfo();
  const auto runs = host_.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].how, L"unelevated");
  EXPECT_EQ(runs[0].file, assistant.wstring());
  EXPECT_EQ(AssistantRuns(), 1u);
  EXPECT_FALSE(testsupport::PlantedWasUsed(planted));
}

TEST_F(OpenglProbeTest, RecentProbeOnlyReloads) {
  PlaceAssistant(program_dir_.path());
  // One minute short of the interval, so the probe is not due yet.
  SetLastProbe(static_cast<int64_t>(kOpenglProbeIntervalMs) - 60'000);
  RegWriteString(HKEY_CURRENT_USER, kAssistantKey, L"OpenglRenderer", L"Cached renderer");
  // Built between the two writes: the renderer is in the registry by now, the vendor is not.
  // Seeing "Intel" later therefore proves that the values were read again without a run.
  GraphicInfoDetector detector;
  RegWriteString(HKEY_CURRENT_USER, kAssistantKey, L"OpenglVendor", L"Intel");
  detector.WaitOpenglInfo();
  EXPECT_TRUE(host_.runs().empty());
  EXPECT_EQ(detector.Snapshot().opengl_vendor, "Intel");  // reloaded
  EXPECT_FALSE(detector.has_second_card_task());  // not the store

  // One minute past the interval, so this fetch starts the assistant. Its values are complete, and
  // one run is enough.
  SetLastProbe(static_cast<int64_t>(kOpenglProbeIntervalMs) + 60'000);
  detector.FetchOpenglInfo();
  EXPECT_EQ(host_.runs().size(), 1u);
}

TEST_F(OpenglProbeTest, StoreStartsTheDelayedSearchOnlyWithoutCachedCount) {
  // The file name of the running program is what makes it the store; the tests with
  // QuorvexInstaller.exe get no second-card search.
  host_.module_file = (program_dir_ / "QuorvexStore.exe").wstring();
  PlaceAssistant(program_dir_.path());
  // A probe one second old keeps the assistant from running, which leaves the cached count as the
  // only difference between the two blocks.
  SetLastProbe(1000);
  RegWriteString(HKEY_CURRENT_USER, kAssistantKey, L"OpenglRenderer", L"Cached renderer");
  {
    // The count has to be in the machine hive, since a count in the user hive alone does not pass
    // as cached.
    RegWriteQword(HKEY_LOCAL_MACHINE, kDxdiagKey, L"GraphicCardCount", 1);
    GraphicInfoDetector detector;
    detector.FetchOpenglInfo();
    EXPECT_FALSE(detector.has_second_card_task());
  }
  RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, kDxdiagKey);
  {
    GraphicInfoDetector detector;
    detector.FetchOpenglInfo();
    EXPECT_TRUE(detector.has_second_card_task());
    detector.FetchOpenglInfo();  // once per process (one detector per process)
  }  // the destructor ends the waiting task before it runs dxdiag
  // Checked after both detectors are gone, so a search that had still started dxdiag would show up
  // here.
  for (const auto& run : host_.runs()) EXPECT_NE(run.file, L"dxdiag");
}

// Follows the whole chain for the store: no timestamp makes the probe due, the assistant reports
// NVIDIA, and the fake dxdiag then delivers a list with an Intel and an NVIDIA card.
TEST_F(OpenglProbeTest, StoreSearchesTheSecondCardAfterADueProbe) {
  host_.module_file = (program_dir_ / "QuorvexStore.exe").wstring();
  const fs::path fixture = testsupport::FixturesDir() / "dxdiag" / "intel_then_nvidia.txt";
  std::atomic<bool> dxdiag_ran{false};
  host_.run_and_wait = [&](const std::wstring& file, const std::wstring& params) -> uint32_t {
    if (file != L"dxdiag") return 1;
    // Dropping the first three characters of the parameters leaves the path of the output file,
    // where the prepared listing is put as if dxdiag had written it.
    testsupport::CopyOver(fixture, params.substr(3));
    dxdiag_ran = true;
    return 0;
  };
  PlaceAssistant(program_dir_.path());
  GraphicInfoDetector& detector = GraphicInfoDetector::Instance();
  detector.FetchOpenglInfo();
  // The search goes on after the fetch has returned, so the test waits for the count to appear in
  // the registry.
  testsupport::WaitUntil(
      [] { return RegReadQword(HKEY_LOCAL_MACHINE, kDxdiagKey, L"GraphicCardCount", 0) != 0; });
  EXPECT_TRUE(dxdiag_ran);
  // The NVIDIA card matches the vendor the assistant reported, so its driver version is stored and
  // the Intel card becomes the second one.
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, kDxdiagKey, L"GraphicCardCount", 0), 2);
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kDxdiagKey, L"OpenglDriverVersion", L""),
            L" 31.0.15.3623");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kDxdiagKey, L"SecondGCRenderer", L""),
            L" Intel(R) UHD Graphics 630");
  std::error_code error;
  // The listing was written to the client's temporary folder, not the test's own, so it is removed
  // by hand.
  fs::remove(ClientPaths::GetTempDir(TempDirKind::kRoot) + L"QuorvexStore_dxdiag.log", error);
  for (const auto& run : host_.runs()) {
    if (run.file == L"dxdiag") {
      // A dxdiag run is given one minute at most.
      EXPECT_EQ(run.timeout_ms, 60'000u);
    }
  }
}
