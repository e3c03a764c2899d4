#pragma once
// Where the installed client lives: registry keys, program, data, per-user and
// temporary folders, component folders and versions, and a few product values.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

// Components of the client; only these values may be passed.
enum class ComponentKind : int {
  kData = 0,
  kApplication = 1,
  kQuorvexBox = 2,
  kImage = 3,
  kMivraRuntime = 4,
  kHollin = 5,
  kWumoApplet = 6,
};

// Per-user folders under the roaming application-data folder.
enum class UserDataDirKind : int {
  kMaker = 0,  // ".."
  kProduct = 1,  // "."
  kApps = 2,
  kConfig = 3,
  kDb = 4,
  kOfflinePage = 5,
  kWebEngineCache = 6,
  kMivra = 7,
  kResources = 8,
  kContextMenu = 9,
  kCef = 10,
};

// Folders under the product's temporary folder.
enum class TempDirKind : int {
  kRoot = 0,
  kTips = 1,
  kInstallResources = 2,
  kModeMaps = 3,
  kCache = 4,
  kBootAnimation = 5,
  kCaton = 6,
};

std::optional<std::wstring> GetShellFolderPath(int csidl);
bool PathExists(const std::wstring& path);
bool CreateDirectoryIfMissing(const std::wstring& path);

// One time value of the user hive under the product's "Duration" key.
struct DurationValue {
  explicit DurationValue(const std::wstring& value_name);
  std::wstring name;
  std::wstring key;
  int64_t value = 0;
  HKEY root = HKEY_CURRENT_USER;
};

class ClientPaths {
 public:
  static ClientPaths& Instance();

  void Init(const std::wstring& name);

  std::wstring GetRegistryKey(ComponentKind kind) const;
  std::wstring GetEnvKey() const;
  std::wstring GetStoreSettingsKey() const;

  std::wstring GetInstallPath() const;
  std::wstring GetDataRoot() const;
  std::wstring GetAppDataDir() const;
  std::wstring GetComponentDir(ComponentKind kind) const;
  std::wstring GetComponentVersionDir(ComponentKind kind) const;
  std::wstring GetUserDataDir(UserDataDirKind kind) const;
  static std::wstring GetTempMakerDir();
  static std::wstring GetTempDir(TempDirKind kind);

  std::wstring GetMainVersion() const;
  std::wstring GetComponentVersion(ComponentKind kind) const;
  int32_t GetChannelId() const;
  bool IsClientInstalled() const;
  bool IsApiDebugMode() const;
  bool SetExperimentId(const std::string& id) const;
  int32_t GetClientType() const;
  bool SetClientType(int32_t type) const;
  int64_t GetAppStoreLaunchTime() const;
  int32_t GetImageType() const;

  const std::wstring& product_key() const { return product_key_; }
  const std::wstring& product_name() const { return product_name_; }
  const std::wstring& side_key() const { return side_key_; }
  const std::wstring& program_dir() const { return program_dir_; }
  const std::wstring& appdata_dir() const { return appdata_dir_; }

  static const wchar_t* ComponentFolderName(ComponentKind kind);

 private:
  ClientPaths() = default;

  std::wstring product_key_;
  std::wstring product_name_;
  std::wstring side_key_;
  std::wstring program_dir_;
  std::wstring appdata_dir_;
};
