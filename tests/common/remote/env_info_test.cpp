/*
 * Checks the environment record that CollectEnvInfo gathers, and the registry helpers around it,
 * against the machine's real registry and file system. The fixture names the product first and
 * then derives the two registry paths the tests use. Because the values written are real ones,
 * tests remove or restore what could influence later collections.
 */
#include "common/remote/env_info.h"

#include "platform/client_paths.h"
#include "platform/registry.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

class EnvInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the two lookups below, whose keys are built for the product named here.
    ClientPaths::Instance().Init(L"Quorvex");
    settings = ClientPaths::Instance().GetStoreSettingsKey();
    product = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
  }
  // The same path is used under two roots: the pre-download switch is per user, the auto-start
  // switch per machine.
  std::wstring settings;
  std::wstring product;
};

TEST_F(EnvInfoTest, RecordHasTheFixedKeysAndValues) {
  const nlohmann::json json = CollectEnvInfo();
  // The whole list is compared, so an added, dropped or renamed key fails the test. It is in
  // alphabetical order because the JSON object hands out its keys sorted.
  const std::vector<std::string> expected_keys = {
      "architecture", "client_type", "cpu_core_number", "cpu_model", "cpu_vendor",
      "ferrun_version", "graphics_model", "graphics_vendor", "guid", "hyperv_state",
      "image_version", "is_auto_pre_download", "is_open_market", "is_support_hyperv",
      "kvq_install_time", "kvq_open_time", "locale", "login_openid", "login_type",
      "main_version", "max_disk_size", "media_channel", "oem_type", "ostra",
      "physical_memory", "quorvex_version", "region", "system_version", "vt_state"};
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, expected_keys);
  EXPECT_EQ(json["login_openid"], "");
  EXPECT_EQ(json["login_type"], "");
  EXPECT_EQ(json["oem_type"], 0);
  EXPECT_EQ(json["is_support_hyperv"], 1);
  // The type matters as well as the value: a signed or floating field would be stored as another
  // kind of JSON number.
  EXPECT_TRUE(json["max_disk_size"].is_number_unsigned());
  EXPECT_TRUE(json["kvq_install_time"].is_number_unsigned());
  EXPECT_GT(json["cpu_core_number"].get<int>(), 0);
  const std::string dump = json.dump();
  EXPECT_EQ(dump.front(), '{');
  // The 16 characters are the brace, the quoted 12-letter key and the colon, which shows that the
  // text has no whitespace.
  EXPECT_EQ(dump.substr(0, 16), "{\"architecture\":");
}

TEST_F(EnvInfoTest, HardwareFieldsStayTheSameWithinAProcess) {
  const data::EnvInfo a = CollectEnvInfo();
  const data::EnvInfo b = CollectEnvInfo();
  EXPECT_EQ(a.cpu_model, b.cpu_model);
  EXPECT_EQ(a.graphics_model, b.graphics_model);
  EXPECT_EQ(a.guid, b.guid);
  EXPECT_EQ(a.locale, b.locale);
  EXPECT_EQ(a.max_disk_size, b.max_disk_size);
  EXPECT_EQ(a.physical_memory, b.physical_memory);
}

TEST_F(EnvInfoTest, PreDownloadSwitchDefaultsToOne) {
  // A value left from an earlier run would hide the default, so it is removed first.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, settings.c_str(), L"PreDownloadSwitch");
  EXPECT_EQ(GetPreDownloadSwitch(), 1);
  EXPECT_EQ(CollectEnvInfo().is_auto_pre_download, 1);
  // Zero is the telling value: it must be taken as a stored choice and not as "nothing set", which
  // would give 1.
  ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, settings, L"PreDownloadSwitch", 0));
  EXPECT_EQ(CollectEnvInfo().is_auto_pre_download, 0);
  // Leaves the user's key without the switch, so later collections see the default again.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, settings.c_str(), L"PreDownloadSwitch");
}

TEST_F(EnvInfoTest, InstallTimeIsTheFolderCreationInUtc) {
  // 2021-07-01 12:00:00 UTC, a date under daylight saving in many zones.
  const uint64_t unix_seconds = 1625140800;
  // A file time counts 100 ns steps from 1601, hence ten million per second plus the distance to
  // 1970. Here that is 16251408000000000 + 116444736000000000 = 132696144000000000, and the
  // function must undo it exactly.
  const uint64_t file_time = unix_seconds * 10000000ULL + 116444736000000000ULL;
  EXPECT_EQ(FileTimeToUnixSeconds(file_time), unix_seconds);
  // Zero lies before 1970. An unsigned subtraction would wrap to a huge number, so the result has
  // to be 0 instead.
  EXPECT_EQ(FileTimeToUnixSeconds(0), 0u);

  // Wine keeps no creation time of its own on the host's file system, so the
  // folder's value is read back rather than set.
  testsupport::TempDir dir;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(dir.path().c_str(), GetFileExInfoStandard, &data));
  // The two 32-bit halves are joined by hand; the high one must be widened before the shift or its
  // bits would be lost.
  const uint64_t created = (static_cast<uint64_t>(data.ftCreationTime.dwHighDateTime) << 32) |
                           data.ftCreationTime.dwLowDateTime;
  EXPECT_EQ(FolderCreationUnixSeconds(dir.path().wstring()), (created - 116444736000000000ULL) / 10000000ULL);
  // An empty or nonexistent path has no creation time and gives 0, not an error.
  EXPECT_EQ(FolderCreationUnixSeconds(L""), 0u);
  EXPECT_EQ(FolderCreationUnixSeconds((dir / "missing").wstring()), 0u);

  // The machine-wide install path is borrowed for this test, so its old value is kept to be put
  // back at the end.
  const std::wstring old = RegReadString(HKEY_LOCAL_MACHINE, product, L"InstallPath", L"");
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, product, L"InstallPath", dir.path().wstring()));
  // Under Wine a folder's creation time is its last change, and the first
  // collection makes folders inside the install folder (the OpenGL probe's
  // component folder): the folder's value is read once the collection is over.
  const uint64_t install_time = CollectEnvInfo().kvq_install_time;
  EXPECT_EQ(install_time, FolderCreationUnixSeconds(dir.path().wstring()));
  // The read falls back to an empty string, so empty is taken to mean that there was no value, and
  // the one written here is deleted.
  if (old.empty()) {
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, product.c_str(), L"InstallPath");
  } else {
    RegWriteString(HKEY_LOCAL_MACHINE, product, L"InstallPath", old);
  }
}

TEST_F(EnvInfoTest, SettingSwitchAndUninstallEntry) {
  // Minus one has to survive being stored as a 64-bit registry value and come back with its sign.
  SetAppStoreAutoStartSwitch(-1);
  // The fallback of 7 is neither of the values written, so an absent value cannot pass for a
  // stored one.
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, settings, L"AppStoreAutoStartSwitch", 7), -1);
  SetAppStoreAutoStartSwitch(1);
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, settings, L"AppStoreAutoStartSwitch", 7), 1);

  // A name of its own keeps the test away from the uninstall entry of an installed product.
  const std::wstring name = L"QuorvexRemoteTest";
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name;
  EXPECT_TRUE(WriteUninstallEntry(name, L"C:\\q\\uninstall.exe", L"C:\\q\\q.exe,0", L"Quorvex", L"5.1.0.1",
                                  L"Morvath"));
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, key, L"UninstallString", L""), L"C:\\q\\uninstall.exe");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, key, L"DisplayIcon", L""), L"C:\\q\\q.exe,0");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, key, L"DisplayName", L""), L"Quorvex");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, key, L"DisplayVersion", L""), L"5.1.0.1");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, key, L"Publisher", L""), L"Morvath");
  // Without this the entry would stay in the machine's list of installed programs.
  RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, key);
}

}  // namespace
