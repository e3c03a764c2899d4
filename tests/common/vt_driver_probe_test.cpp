/*
 * Runs the driver-based VT probe against a fake driver control that records each step instead of
 * touching the service manager. A table gives the start result and device answer for each case,
 * with the expected verdict and the exact order of steps. Each case then probes a second time to
 * show that the verdict is kept in the probe object.
 */
#include "common/vt_driver_probe.h"

#include "platform/client_paths.h"

#include <gtest/gtest.h>

namespace {

// Records the probe's steps; answers as the case says.
class FakeVtControl : public VtDriverControl {
 public:
  // The defaults describe a successful run; a case overrides the start result and the answer
  // before probing.
  StartResult start = StartResult::kRunning;
  std::optional<uint32_t> answer = 0x2000;
  std::vector<std::string> steps;
  std::wstring driver_path;

  void SetDebugPrivilege(bool enable) override { steps.push_back(enable ? "priv+" : "priv-"); }
  bool RemoveService() override {
    steps.push_back("remove");
    return true;
  }
  StartResult InstallAndStart(const std::wstring& path) override {
    driver_path = path;
    steps.push_back("install");
    return start;
  }
  std::optional<uint32_t> QueryDevice() override {
    steps.push_back("query");
    return answer;
  }
  bool WriteState(int32_t state) override {
    steps.push_back("write " + std::to_string(state));
    return true;
  }
};

using Steps = std::vector<std::string>;

}  // namespace

TEST(VtDriverProbe, AnswersAndFailures) {
  // The expected driver path below is built from ClientPaths, so it is initialised before the
  // first probe.
  ClientPaths::Instance().Init(L"Quorvex");
  struct Case {
    const char* what;
    VtDriverControl::StartResult start;
    std::optional<uint32_t> answer;
    int32_t expected;
    Steps steps;
  };
  using R = VtDriverControl::StartResult;
  // An answer of 0x2000 gives 1, 0x1000 gives 0 and any other tested outcome gives -1. The verdict
  // is written back whenever the device answered, even as -1, but not when it could not be opened.
  // Privilege is dropped last in each case, and the second "remove" is missing only where the
  // service was never created.
  const Case cases[] = {
      {"enabled", R::kRunning, 0x2000, 1,
       {"priv+", "remove", "install", "query", "write 1", "remove", "priv-"}},
      {"disabled", R::kRunning, 0x1000, 0,
       {"priv+", "remove", "install", "query", "write 0", "remove", "priv-"}},
      {"unknown answer", R::kRunning, 0x3000, -1,
       {"priv+", "remove", "install", "query", "write -1", "remove", "priv-"}},
      {"service not created", R::kNotInstalled, 0x2000, -1,
       {"priv+", "remove", "install", "priv-"}},
      // The service never stays behind once it was created.
      {"service not started", R::kNotStarted, 0x2000, -1,
       {"priv+", "remove", "install", "remove", "priv-"}},
      {"device not opened", R::kRunning, std::nullopt, -1,
       {"priv+", "remove", "install", "query", "remove", "priv-"}},
  };
  for (const Case& c : cases) {
    FakeVtControl control;
    control.start = c.start;
    control.answer = c.answer;
    // A fresh probe for each case, because a used one would return the earlier verdict without
    // taking a step.
    VtDriverProbe probe;
    EXPECT_EQ(ProbeVtByDriver(probe, control), c.expected) << c.what;
    EXPECT_EQ(control.steps, c.steps) << c.what;
    EXPECT_EQ(control.driver_path,
              ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication) +
                  L"\\cpuinfo_signed.sys");
    // Probed once: later calls answer at once without the service manager.
    control.steps.clear();
    // Failures are remembered too: the cases that expect -1 also take no step the second time.
    EXPECT_EQ(ProbeVtByDriver(probe, control), c.expected) << c.what;
    EXPECT_TRUE(control.steps.empty()) << c.what;
  }
}
