// The real installer on an installation whose store UI library went missing
// (brand code 10): it switches the installation to the normal mode in the
// host-application window, tells the running store and the assistant, and
// hands over to the store.
#include "installer_harness.h"
#include "ipc_peer.h"

#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using nlohmann::json;
namespace fs = std::filesystem;

class ReinstallE2e : public e2e::InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    ClientPaths::Instance().Init(L"Quorvex");
    install_dir_ = dir_ / "Quorvex";
    app_dir_ = install_dir_ / "Application" / "5.2.0.1";
    fs::create_directories(app_dir_);
    for (const char* exe : {"QuorvexStore.exe", "Quorvex.exe"})
      testsupport::WriteFile(app_dir_ / exe, "x");
    RegWriteString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"InstallPath", install_dir_.wstring());
    RegWriteString(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"Version", L"5.2.0.1");
    RegWriteString(HKEY_CURRENT_USER, e2e::kApplicationKey, L"Version", L"5.2.0.1");
    RegWriteQword(HKEY_CURRENT_USER, e2e::kApplicationKey, L"BrandCode", 10);
    RegWriteQword(HKEY_LOCAL_MACHINE, e2e::kProductKey, L"ClientType", 0);  // the full client
    RemoveApkAssociation();
    backup_ = fs::path(ClientPaths::Instance().GetUserDataDir(UserDataDirKind::kProduct)) /
              "quorvex.bak";
    testsupport::WriteFile(backup_, "store ui library");
  }
  void TearDown() override {
    RemoveApkAssociation();
    std::error_code ec;
    fs::remove(backup_, ec);
    InstallerTest::TearDown();
  }

  static void RemoveApkAssociation() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      RegDeleteTreeRecursive(root, L"Software\\Classes\\.apk");
      RegDeleteTreeRecursive(root, L"Software\\Classes\\Quorvex.apk");
    }
  }

  testsupport::TempDir dir_;
  fs::path install_dir_;
  fs::path app_dir_;
  fs::path backup_;
};

TEST_F(ReinstallE2e, SwitchesToNormalModeAndTellsTheStoreAndTheAssistant) {
  // Install mode 1 starts at once, in the host-application window.
  options_.args.push_back(L"--mode=1");
  options_.args.push_back(L"--install-ui=1");
  options_.config["pullup_type"] = 2;
  options_.config["quorvex_main_version"] = "5.2.0.3";
  const fs::path store_exe = dir_ / "QuorvexStore.exe";
  fs::copy_file(testsupport::ProgramDir() / "install_ipc_peer.exe", store_exe);
  IpcPeer store("store", dir_ / "store.jsonl", "", store_exe);
  IpcPeer assistant("assistant", dir_ / "assistant.jsonl");
  ASSERT_TRUE(store.WaitReady());
  ASSERT_TRUE(assistant.WaitReady());

  const e2e::InstallerResult run = e2e::RunInstaller(options_);
  EXPECT_EQ(run.exit_code, 0) << run.log;
  // The window options and the store link; the assistant's query.
  WaitForRecords(dir_ / "store.jsonl", 2);
  WaitForRecords(dir_ / "assistant.jsonl", 1);
  EXPECT_EQ(store.Stop(), 0);
  EXPECT_EQ(assistant.Stop(), 0);
  const std::vector<json> to_store = ReadJsonLines(dir_ / "store.jsonl");
  const std::vector<json> to_assistant = ReadJsonLines(dir_ / "assistant.jsonl");

  EXPECT_EQ(testsupport::ReadFile(app_dir_ / "store_ui_dll.dll"), "store ui library");
  // Nothing was asked for, downloaded or set up.
  EXPECT_THAT(run.log, Not(HasSubstr("request compinfo")));
  EXPECT_TRUE(e2e::FolderEntries(options_.download_dir).empty());
  EXPECT_THAT(run.log, HasSubstr("NotifyComplete"));
  // The installation's registration is written again with the configured
  // main version; a switch keeps the product key in any case.
  EXPECT_EQ(e2e::RegString(HKEY_LOCAL_MACHINE, e2e::kUninstallKey, L"DisplayVersion"),
            L"5.2.0.3");
  EXPECT_EQ(e2e::RegQword(HKEY_CURRENT_USER, e2e::kApplicationKey, L"BrandCode"), 10);
  // ".apk" files open in the client again.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    EXPECT_EQ(e2e::RegString(root, L"Software\\Classes\\.apk", L""), L"Quorvex.apk");
    EXPECT_THAT(WideToUtf8(e2e::RegString(root, L"Software\\Classes\\Quorvex.apk\\shell\\open\\command", L"")
                               .value_or(L"")),
                HasSubstr("--local-install \"%1\""));
  }

  // The window options first, then the store link of the completed switch.
  ASSERT_GE(to_store.size(), 1u);
  EXPECT_EQ(to_store[0].dump(),
            R"({"data":{"show_main_window":false,"show_tray":true},"msg_id":10011})");
  ASSERT_EQ(to_store.size(), 2u);
  EXPECT_EQ(to_store[1]["msg_id"], 10003);
  EXPECT_THAT(to_store[1]["data"]["content"].get<std::string>(),
              HasSubstr("quorvex://client/windowActive?kvq_downloader_channel_id=2000"));
  ASSERT_EQ(to_assistant.size(), 1u);
  EXPECT_EQ(to_assistant[0].dump(), R"({"query":null})");
}

}  // namespace
