// The real installer on a network that drops every packet to the maker's
// hosts: its services sit behind a loopback port that answers nothing. The
// checks before the first window give up within seconds and the install
// goes on without them; a silent install ends with its failure code.
#include "installer_harness.h"

#include "support/silent_listener.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

class InstallerSilentNetworkE2e : public e2e::InstallerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(silent_.silent()) << "the loopback port still answers";
    InstallerTest::SetUp();
    options_.services_value = std::to_string(silent_.port());
    // The self-update check is the first request, before any window.
    auto& args = options_.args;
    args.erase(std::remove(args.begin(), args.end(), L"--disable-self-update=1"), args.end());
  }
  // A visible top-level window of the process with this class, or none once
  // `limit` has passed.
  static HWND WaitForWindow(const e2e::InstallerProcess& process, const wchar_t* class_name,
                            std::chrono::milliseconds limit) {
    HWND window = nullptr;
    testsupport::WaitUntil(
        [&] {
          for (HWND found = nullptr;
               (found = ::FindWindowExW(nullptr, found, class_name, nullptr)) != nullptr;) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(found, &pid);
            if (pid == process.pid() && ::IsWindowVisible(found)) return (window = found) != nullptr;
          }
          return false;
        },
        limit, 100ms);
    return window;
  }

  testsupport::SilentListener silent_;
};

TEST_F(InstallerSilentNetworkE2e, WindowsComeUpWithinSeconds) {
  struct Case {
    const char* what;
    std::vector<std::wstring> args;
    const char* app_id;  // the host window asks for the app's detail before it opens
    const wchar_t* window_class;
  };
  const Case cases[] = {
      {"install window", {}, nullptr, L"quorvex_install"},
      {"host window of an app", {L"--install-ui=1"}, "com.example.silent", L"quorvex_install_sdk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::InstallerOptions options = options_;
    options.config["install_mode"] = 0;  // the start card waits for the user
    if (c.app_id) options.config["app_id"] = c.app_id;
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    e2e::InstallerProcess process(options);
    ASSERT_TRUE(process.started());
    const HWND window = WaitForWindow(process, c.window_class, 60s);
    const std::string log = process.LogSoFar();
    process.Kill();
    EXPECT_NE(window, nullptr) << "no window within a minute\n" << log;
    EXPECT_THAT(log, HasSubstr("self update check not finished within 10 s, going on without it"));
  }
}

TEST_F(InstallerSilentNetworkE2e, SilentInstallEndsWithItsFailureCode) {
  options_.timeout = 120s;
  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  EXPECT_EQ(run.exit_code, 1) << run.log;  // the client-update request failed
  EXPECT_THAT(run.log, HasSubstr("self update check not finished within 10 s, going on without it"));
  EXPECT_THAT(run.log, HasSubstr("request compinfo fail"));
}

}  // namespace
