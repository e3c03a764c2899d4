/*
 * Checks how ClientPaths turns registry values and shell folders into keys, folders, versions and
 * product settings. The fixture empties the product key, a test first sees the defaults, then
 * writes values to HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER and asks the same singleton again, so
 * answers must follow the registry and not be kept from an earlier call. Several getters create
 * the folder they return, which means the tests touch real folders under Program Files and the
 * user's profile unless an install or data path points elsewhere. The account running them needs
 * write access to those places and to the machine hive.
 */
#include "platform/client_paths.h"

#include "platform/registry.h"
#include "support/product_registry_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <shlobj.h>

namespace fs = std::filesystem;

namespace {

using testsupport::kProductKey;

// Each test starts from a product key that holds nothing, in both hives.
class ClientPathsTest : public testsupport::ProductRegistryTest {
 protected:
  // One instance serves the whole test process, so tests steer it through the registry and not by
  // building a fresh object.
  static ClientPaths& paths() { return ClientPaths::Instance(); }
  static std::wstring ProgramFiles() { return *GetShellFolderPath(CSIDL_PROGRAM_FILES); }
};

}  // namespace

TEST_F(ClientPathsTest, MembersAndKeys) {
  EXPECT_EQ(paths().product_key(), kProductKey);
  EXPECT_EQ(paths().side_key(), L"SOFTWARE\\QuorvexBox");
  EXPECT_EQ(paths().program_dir(), ProgramFiles() + L"\\Morvath\\Quorvex");
  EXPECT_EQ(paths().appdata_dir(), *GetShellFolderPath(CSIDL_APPDATA) + L"\\Morvath\\Quorvex");
  // Two kinds break the pattern of a subkey per component: kData is the product key itself, and
  // kQuorvexBox lives outside it.
  const std::pair<ComponentKind, std::wstring> keys[] = {
      {ComponentKind::kData, kProductKey},
      {ComponentKind::kApplication, kProductKey + L"\\Quorvex"},
      {ComponentKind::kQuorvexBox, L"SOFTWARE\\QuorvexBox"},
      {ComponentKind::kImage, kProductKey + L"\\Image"},
      {ComponentKind::kMivraRuntime, kProductKey + L"\\MivraRuntime"},
      {ComponentKind::kHollin, kProductKey + L"\\Hollin"},
      {ComponentKind::kWumoApplet, kProductKey + L"\\WumoApplet"},
  };
  for (const auto& [kind, key] : keys) EXPECT_EQ(paths().GetRegistryKey(kind), key);
  EXPECT_EQ(paths().GetEnvKey(), kProductKey + L"\\Env");
  EXPECT_EQ(paths().GetStoreSettingsKey(), kProductKey + L"\\Settings\\QuorvexStore");
}

TEST_F(ClientPathsTest, ComponentFoldersDefaultUnderProgramFilesAndAreCreated) {
  // With no InstallPath in the registry the root falls back to Program Files. The call also
  // creates the folder, which the next check relies on.
  const std::wstring app = paths().GetComponentDir(ComponentKind::kApplication);
  EXPECT_EQ(app, ProgramFiles() + L"\\Morvath\\Quorvex\\Application");
  EXPECT_TRUE(fs::is_directory(app));
  EXPECT_EQ(paths().GetComponentDir(ComponentKind::kQuorvexBox), ProgramFiles() + L"\\QuorvexBox");
  EXPECT_EQ(paths().GetComponentVersionDir(ComponentKind::kData), L"");
  EXPECT_EQ(paths().GetComponentVersionDir(ComponentKind::kApplication), app + L"\\1.0.0.0");
  EXPECT_TRUE(fs::is_directory(app + L"\\1.0.0.0"));
  EXPECT_EQ(paths().GetComponentVersionDir(ComponentKind::kImage),
            paths().GetComponentDir(ComponentKind::kImage));

  testsupport::TempDir temp;
  const std::wstring install = (temp / L"client root").wstring();
  // InstallPath replaces the whole default root, including the Morvath\Quorvex part, so the
  // component name follows it directly.
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", install));
  EXPECT_EQ(paths().GetComponentDir(ComponentKind::kHollin), install + L"\\Hollin");
  EXPECT_TRUE(fs::is_directory(install + L"\\Hollin"));
}

TEST_F(ClientPathsTest, DataAndUserAndTempFolders) {
  testsupport::TempDir temp;
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kProductKey, L"QuorvexData",
                             (temp / L"data").wstring()));
  EXPECT_EQ(paths().GetAppDataDir(), (temp / L"data").wstring() + L"\\app");
  EXPECT_TRUE(fs::is_directory(temp / L"data" / L"app"));

  // Trailing separators differ by kind: kProduct ends in a backslash, kDb does not, and kMaker
  // ends in an unresolved "..". Code that joins or compares these paths has to allow for that.
  const std::wstring product = paths().GetUserDataDir(UserDataDirKind::kProduct);
  EXPECT_EQ(product, paths().appdata_dir() + L"\\");
  EXPECT_TRUE(paths().GetUserDataDir(UserDataDirKind::kMaker).ends_with(L"\\.."));
  EXPECT_EQ(paths().GetUserDataDir(UserDataDirKind::kDb), paths().appdata_dir() + L"\\db");
  EXPECT_TRUE(fs::is_directory(paths().appdata_dir() + L"\\db"));

  // The temp root keeps its trailing backslash while its subfolders come without one.
  const std::wstring root = ClientPaths::GetTempDir(TempDirKind::kRoot);
  EXPECT_TRUE(root.ends_with(L"\\Morvath\\Quorvex\\")) << root;
  EXPECT_TRUE(ClientPaths::GetTempDir(TempDirKind::kInstallResources).ends_with(L"\\install-resources"));
  EXPECT_TRUE(fs::is_directory(ClientPaths::GetTempDir(TempDirKind::kTips)));
}

TEST_F(ClientPathsTest, ComponentVersionPrefersTheUserHive) {
  const std::wstring app_key = paths().GetRegistryKey(ComponentKind::kApplication);
  EXPECT_EQ(paths().GetComponentVersion(ComponentKind::kApplication), L"1.0.0.0");
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, app_key, L"Version", L"5.2.0.1"));
  EXPECT_EQ(paths().GetComponentVersion(ComponentKind::kApplication), L"5.2.0.1");
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, app_key, L"Version", L"5.3.0.0"));
  EXPECT_EQ(paths().GetComponentVersion(ComponentKind::kApplication), L"5.3.0.0");
}

TEST_F(ClientPathsTest, VersionThatIsNoVersionCountsAsAbsent) {
  const std::wstring app_key = paths().GetRegistryKey(ComponentKind::kApplication);
  // The version becomes a folder name, so text such as "..\..\Windows" would lead out of the
  // Application folder. The machine hive holds no Version here, so a rejected user value ends at
  // the default 1.0.0.0.
  for (const wchar_t* bad : {L"..\\..\\Windows", L"5.0 beta", L"..", L"C:\\x", L""}) {
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, app_key, L"Version", bad));
    EXPECT_EQ(paths().GetComponentVersion(ComponentKind::kApplication), L"1.0.0.0") << bad;
    EXPECT_EQ(paths().GetComponentVersionDir(ComponentKind::kApplication),
              paths().GetComponentDir(ComponentKind::kApplication) + L"\\1.0.0.0");
  }
}

TEST_F(ClientPathsTest, ClientIsInstalledOnlyWithAVersionAndBothExecutables) {
  const std::wstring app_key = paths().GetRegistryKey(ComponentKind::kApplication);
  const std::wstring v1 = paths().GetComponentDir(ComponentKind::kApplication) + L"\\1.0.0.0";
  // Both executables are put in place for the default version, so the missing registry version is
  // the one thing that makes the answer false.
  testsupport::WriteFile(v1 + L"\\QuorvexStore.exe", "x");
  testsupport::WriteFile(v1 + L"\\Quorvex.exe", "x");
  EXPECT_FALSE(paths().IsClientInstalled());  // version "1.0.0.0" is no install

  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, app_key, L"Version", L"6.1.0.2"));
  const std::wstring v6 = paths().GetComponentDir(ComponentKind::kApplication) + L"\\6.1.0.2";
  // One executable of the two is not enough; the answer turns true once Quorvex.exe is there as
  // well.
  testsupport::WriteFile(v6 + L"\\QuorvexStore.exe", "x");
  EXPECT_FALSE(paths().IsClientInstalled());
  testsupport::WriteFile(v6 + L"\\Quorvex.exe", "x");
  EXPECT_TRUE(paths().IsClientInstalled());
  std::error_code ec;
  // The files were written below the real program folder, not a TempDir, so nothing else removes
  // them. The error_code overload keeps a failed clean-up from throwing.
  fs::remove_all(paths().program_dir(), ec);
}

TEST_F(ClientPathsTest, ProductValues) {
  // These are the answers for an empty product key.
  EXPECT_EQ(paths().GetChannelId(), 2000);
  EXPECT_EQ(paths().GetMainVersion(), L"1.0.0.0");
  EXPECT_FALSE(paths().IsApiDebugMode());
  ASSERT_TRUE(RegWriteQword(HKEY_LOCAL_MACHINE, kProductKey, L"api_debug_mode", 1));
  EXPECT_TRUE(paths().IsApiDebugMode());

  EXPECT_EQ(paths().GetClientType(), -1);
  ASSERT_TRUE(RegWriteQword(HKEY_LOCAL_MACHINE, kProductKey, L"ClientType", 4));
  EXPECT_EQ(paths().GetClientType(), 4);
  ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, kProductKey, L"ClientType", 7));
  EXPECT_EQ(paths().GetClientType(), 7);
  // The user hive still holds 7 and has priority, so writing 9 to the machine hive alone would
  // leave the getter at 7. The setter has to deal with the user value too.
  EXPECT_TRUE(paths().SetClientType(9));
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, kProductKey, L"ClientType", 0), 9);
  EXPECT_EQ(paths().GetClientType(), 9);

  // The id comes in as UTF-8 and is stored as UTF-16: the bytes E4 B8 AD become the single
  // character U+4E2D.
  EXPECT_TRUE(paths().SetExperimentId("exp-\xE4\xB8\xAD"));
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kProductKey, L"ExperimentId", L""), L"exp-\u4E2D");

  EXPECT_EQ(paths().GetAppStoreLaunchTime(), 0);
  // This value sits in the user hive under the Quorvex subkey. 1700000000123 does not fit in 32
  // bits, so it also shows that the full QWORD is kept.
  ASSERT_TRUE(RegWriteQword(HKEY_CURRENT_USER, kProductKey + L"\\Quorvex", L"AppStoreLaunchTime",
                            1700000000123));
  EXPECT_EQ(paths().GetAppStoreLaunchTime(), 1700000000123);

  const DurationValue duration(L"OpenglCheck");
  EXPECT_EQ(duration.key, kProductKey + L"\\Duration");
  EXPECT_EQ(DurationValue(L"").key, L"");
}

TEST_F(ClientPathsTest, ImageType) {
  testsupport::TempDir temp;
  // Points the Image folder into the temp directory, so the real one cannot affect the result.
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, kProductKey, L"InstallPath", temp.path().wstring()));
  const fs::path image = temp / L"Image";
  EXPECT_EQ(paths().GetImageType(), -1);
  testsupport::WriteFile(image / L"system.vdi", "");
  EXPECT_EQ(paths().GetImageType(), 0);
  // The files pile up: system.vdi is still there, so the change from 0 to 1 shows that system.vhd
  // outranks it. Adding data.vhd then gives 3.
  testsupport::WriteFile(image / L"system.vhd", "");
  EXPECT_EQ(paths().GetImageType(), 1);
  testsupport::WriteFile(image / L"data.vhd", "");
  EXPECT_EQ(paths().GetImageType(), 3);
}

TEST(ClientPathsHelpers, PathExistsAndCreateDirectoryIfMissing) {
  testsupport::TempDir temp;
  EXPECT_TRUE(PathExists(temp.path().wstring()));
  EXPECT_FALSE(PathExists((temp / L"nope").wstring()));
  // Both levels are missing, so one call has to create a and then b.
  EXPECT_TRUE(CreateDirectoryIfMissing((temp / L"a" / L"b").wstring()));
  EXPECT_TRUE(fs::is_directory(temp / L"a" / L"b"));
  testsupport::WriteFile(temp / L"file", "x");
  // True means that the name exists, not that it is a folder; callers that need a folder must
  // check for one.
  EXPECT_TRUE(CreateDirectoryIfMissing((temp / L"file").wstring()));  // something is there
}
