// The installer's firewall rule in the real program: added for the running
// executable at start-up, there while it works, removed at shut-down. Wine's
// firewall keeps no rules, so the test puts a stand-in rule store
// (fake_firewall.dll) in the place of the system's policy and rule classes
// for as long as it runs; the e2e programs hold the display lock, which every
// other user of the firewall classes holds too.
#include "installer_harness.h"

#include "platform/encoding.h"
#include "platform/registry.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The stand-in store in place of both classes, the system's registration
// restored afterwards.
class FakeFirewall {
 public:
  FakeFirewall() {
    fs::copy_file(testsupport::ProgramDir() / L"fake_firewall.dll", library_);
    for (const wchar_t* clsid : kClasses) {
      const std::wstring key = std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
      saved_.push_back({key, RegReadString(HKEY_CLASSES_ROOT, key, L"", L""),
                        RegReadString(HKEY_CLASSES_ROOT, key, L"ThreadingModel", L"")});
      RegWriteString(HKEY_CLASSES_ROOT, key, L"", library_.wstring());
      RegWriteString(HKEY_CLASSES_ROOT, key, L"ThreadingModel", L"Both");
    }
  }
  ~FakeFirewall() {
    for (const Saved& s : saved_) {
      RegWriteString(HKEY_CLASSES_ROOT, s.key, L"", s.server);
      RegWriteString(HKEY_CLASSES_ROOT, s.key, L"ThreadingModel", s.model);
    }
  }
  std::vector<std::string> Rules() const { return Lines(fs::path(library_).concat(L".rules")); }
  std::vector<std::string> Log() const { return Lines(fs::path(library_).concat(L".log")); }

 private:
  static constexpr const wchar_t* kClasses[] = {L"{E2B3C97F-6AE1-41AC-817A-F6F92166D7DD}",
                                                L"{2C5BC43E-3369-4C33-AB0C-BE9469677AF4}"};
  struct Saved {
    std::wstring key, server, model;
  };
  static std::vector<std::string> Lines(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::ReadFile(file));
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    return lines;
  }
  testsupport::TempDir dir_;
  fs::path library_ = dir_ / L"fake_firewall.dll";
  std::vector<Saved> saved_;
};

std::wstring ImageOf(DWORD pid) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return std::wstring();
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  ::QueryFullProcessImageNameW(process, 0, path, &size);
  ::CloseHandle(process);
  return path;
}

TEST(InstallerFirewallE2e, RuleForTheRunningInstallerLivesFromStartUpToShutDown) {
  e2e::ClearProductState();
  e2e::LoopbackServices services;
  // Archives slow enough to look at the firewall while the installer works.
  services.ServeClient(services.SampleClient("throttle=400000"));
  e2e::InstallerOptions options(services);
  const FakeFirewall firewall;
  std::string rule_while_running;
  std::wstring image;
  int exit_code = -1;
  {
    e2e::InstallerProcess installer(options);
    ASSERT_TRUE(installer.started());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !firewall.Rules().empty(); }, std::chrono::seconds(30)));
    image = ImageOf(installer.pid());
    if (!firewall.Rules().empty()) rule_while_running = firewall.Rules()[0];
    exit_code = installer.Wait(std::chrono::seconds(60));
  }
  e2e::ClearProductState();
  std::error_code ec;
  fs::remove_all(options.download_dir, ec);

  EXPECT_EQ(exit_code, 0);
  // Named for the product, for the program that runs, allowing, every
  // profile, enabled.
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(rule_while_running, "Quorvex Installer\t" + WideToUtf8(image) + "\t-1\t1\t2147483647");
  EXPECT_TRUE(firewall.Rules().empty());
  EXPECT_THAT(firewall.Log(),
              ElementsAre("item Quorvex Installer absent",
                          "add Quorvex Installer|" + WideToUtf8(image) + "|1|2147483647|-1",
                          "item Quorvex Installer found", "remove Quorvex Installer"));
}

}  // namespace
