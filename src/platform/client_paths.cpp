/*
 * Works out the client's registry keys and folders from one product name, and reads or writes a
 * few values kept under those keys. Init must run first on the shared instance, as the keys and
 * base folders it builds are the prefix of later results. Getters that return a folder also try to
 * create it, so a query can change the disk. Settings come from the machine hive, the user hive or
 * one after the other, with a fallback for a missing value.
 */
#include "platform/client_paths.h"

#include "platform/encoding.h"
#include "platform/registry.h"

#include <shlobj.h>

#include <fmt/xchar.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kDefaultVersion[] = L"1.0.0.0";

const wchar_t* UserDataDirName(UserDataDirKind kind) {
  // The enum value is the index, so the names must stay in the order of the enum, and a value
  // outside it would read past the table. The same holds for the other two name tables.
  static constexpr const wchar_t* kNames[] = {
      L"..", L".", L"apps", L"config", L"db", L"offline-page", L"web-engine-cache",
      L"mivra", L"resources", L"context_menu", L"cef"};
  return kNames[static_cast<int>(kind)];
}

const wchar_t* TempDirName(TempDirKind kind) {
  static constexpr const wchar_t* kNames[] = {
      L"", L"resources\\tips", L"install-resources", L"mode-maps", L"cache",
      L"boot-animation", L"caton"};
  return kNames[static_cast<int>(kind)];
}

// Joins with one separator unless the left side already ends in one.
std::wstring JoinPaths(const std::wstring& left, const std::wstring& right) {
  if (left.empty()) return right;
  const wchar_t last = left.back();
  if (last == L'\\' || last == L'/') return left + right;
  return left + L"\\" + right;
}

std::wstring ProgramFilesDir() {
  return GetShellFolderPath(CSIDL_PROGRAM_FILES).value_or(L"C:\\Program Files");
}

// Creates the folder with its parents when nothing stands at the path; errors
// are left for the caller's own file operation to meet.
void EnsureFolder(const std::wstring& path) {
  std::error_code ec;
  const auto status = fs::status(fs::path(path), ec);
  if (ec || !fs::exists(status)) fs::create_directories(fs::path(path), ec);
}

std::wstring SystemTempDir() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  // On success GetTempPathW returns the length without the terminator, but with too small a buffer
  // it returns the size it needs, which must not be used as a length here.
  return (n == 0 || n > MAX_PATH) ? std::wstring() : std::wstring(buffer, n);
}

// A version is made of digits and dots; anything else stands for no version,
// since it becomes a folder name.
bool IsVersionText(const std::wstring& text) {
  if (text.empty()) return false;
  for (const wchar_t c : text)
    if (!(c == L'.' || (c >= L'0' && c <= L'9'))) return false;
  // Refuses dots at either end and in a row: 1.0.12 and 7 pass, while 1..2 and .5 do not. A folder
  // name of two dots would otherwise lead out of the component's folder.
  return text.front() != L'.' && text.back() != L'.' && text.find(L"..") == std::wstring::npos;
}

}  // namespace

std::optional<std::wstring> GetShellFolderPath(int csidl) {
  wchar_t buffer[1024] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
    return std::nullopt;
  return std::wstring(buffer);
}

bool PathExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateDirectoryIfMissing(const std::wstring& path) {
  std::error_code ec;
  const auto status = fs::status(fs::path(path), ec);
  if (!ec && fs::exists(status)) return true;
  ec.clear();
  fs::create_directories(fs::path(path), ec);
  // Looks at the path again instead of using the return value of create_directories, which is
  // false also when the folder already exists, for example because another process made it in
  // between.
  return !ec && fs::exists(fs::path(path), ec);
}

DurationValue::DurationValue(const std::wstring& value_name) : name(value_name) {
  if (!name.empty()) key = ClientPaths::Instance().product_key() + L"\\Duration";
}

ClientPaths& ClientPaths::Instance() {
  static ClientPaths paths;
  return paths;
}

void ClientPaths::Init(const std::wstring& name) {
  product_name_ = name;
  side_key_ = fmt::format(L"{}\\{}", L"SOFTWARE", L"QuorvexBox");
  const std::wstring maker_relative = fmt::format(L"{}\\{}", L"Morvath", name);
  product_key_ = fmt::format(L"{}\\{}", L"SOFTWARE", maker_relative);
  program_dir_ = fmt::format(L"{}\\{}", ProgramFilesDir(), maker_relative);
  const std::wstring appdata =
      GetShellFolderPath(CSIDL_APPDATA).value_or(L"C:\\Program Files\\Appdata");
  appdata_dir_ = fmt::format(L"{}\\{}", appdata, maker_relative);
}

const wchar_t* ClientPaths::ComponentFolderName(ComponentKind kind) {
  static constexpr const wchar_t* kNames[] = {L"Data",    L"Application", L"QuorvexBox",
                                              L"Image",   L"MivraRuntime", L"Hollin",
                                              L"WumoApplet"};
  return kNames[static_cast<int>(kind)];
}

std::wstring ClientPaths::GetRegistryKey(ComponentKind kind) const {
  switch (kind) {
    case ComponentKind::kData:
      return product_key_;
    case ComponentKind::kApplication:
      // The last part of this key differs from the component's folder name, unlike in the default
      // case, where kImage gives the product key plus \Image.
      return product_key_ + L"\\Quorvex";
    case ComponentKind::kQuorvexBox:
      return side_key_;
    default:
      return product_key_ + L"\\" + ComponentFolderName(kind);
  }
}

std::wstring ClientPaths::GetEnvKey() const { return product_key_ + L"\\Env"; }

std::wstring ClientPaths::GetStoreSettingsKey() const {
  return product_key_ + L"\\Settings\\QuorvexStore";
}

std::wstring ClientPaths::GetInstallPath() const {
  std::wstring path = RegReadString(HKEY_LOCAL_MACHINE, product_key_, L"InstallPath", program_dir_);
  EnsureFolder(path);
  return path;
}

std::wstring ClientPaths::GetDataRoot() const {
  std::wstring path =
      RegReadString(HKEY_LOCAL_MACHINE, product_key_, L"QuorvexData", L"C:\\QuorvexData");
  EnsureFolder(path);
  return path;
}

std::wstring ClientPaths::GetAppDataDir() const {
  std::wstring path =
      RegReadString(HKEY_LOCAL_MACHINE, product_key_, L"QuorvexData", L"C:\\QuorvexData") +
      L"\\app";
  EnsureFolder(path);
  return path;
}

std::wstring ClientPaths::GetComponentDir(ComponentKind kind) const {
  std::wstring path = kind == ComponentKind::kQuorvexBox
                          ? ProgramFilesDir() + L"\\QuorvexBox"
                          : GetInstallPath() + L"\\" + ComponentFolderName(kind);
  CreateDirectoryIfMissing(path);
  return path;
}

std::wstring ClientPaths::GetComponentVersionDir(ComponentKind kind) const {
  std::wstring path;
  switch (kind) {
    case ComponentKind::kData:
      // This component has no versioned folder: the result is empty and nothing is created, so a
      // caller must test for that before appending a file name.
      return std::wstring();
    case ComponentKind::kQuorvexBox:
    case ComponentKind::kImage:
    case ComponentKind::kHollin:
      path = GetComponentDir(kind);
      break;
    default:
      path = GetComponentDir(kind) + L"\\" + GetComponentVersion(kind);
      break;
  }
  EnsureFolder(path);
  return path;
}

std::wstring ClientPaths::GetUserDataDir(UserDataDirKind kind) const {
  std::wstring path = fmt::format(L"{}\\{}", appdata_dir_, UserDataDirName(kind));
  if (kind == UserDataDirKind::kProduct) path = fs::path(path).lexically_normal().wstring();
  EnsureFolder(path);
  return path;
}

std::wstring ClientPaths::GetTempMakerDir() {
  std::wstring path = JoinPaths(SystemTempDir(), L"Morvath");
  CreateDirectoryIfMissing(path);
  return path;
}

std::wstring ClientPaths::GetTempDir(TempDirKind kind) {
  std::wstring path = JoinPaths(JoinPaths(GetTempMakerDir(), L"Quorvex"), TempDirName(kind));
  if (kind == TempDirKind::kRoot && path.back() != L'\\') path += L'\\';
  CreateDirectoryIfMissing(path);
  return path;
}

std::wstring ClientPaths::GetMainVersion() const {
  return RegReadString(HKEY_LOCAL_MACHINE, product_key_, L"Version", kDefaultVersion);
}

std::wstring ClientPaths::GetComponentVersion(ComponentKind kind) const {
  const std::wstring key = GetRegistryKey(kind);
  std::wstring version = RegReadString(HKEY_CURRENT_USER, key, L"Version", kDefaultVersion);
  if (!IsVersionText(version)) version = kDefaultVersion;
  // The default stands for no version: a missing, malformed or equal value in the user hive leads
  // to the machine hive. With 2.1.x for the user and 2.0.4 for the machine, the result is 2.0.4.
  if (version == kDefaultVersion) {
    version = RegReadString(HKEY_LOCAL_MACHINE, key, L"Version", kDefaultVersion);
    if (!IsVersionText(version)) version = kDefaultVersion;
  }
  return version;
}

int32_t ClientPaths::GetChannelId() const {
  return static_cast<int32_t>(RegReadQword(HKEY_LOCAL_MACHINE, product_key_, L"ChannelId", 2000));
}

bool ClientPaths::IsClientInstalled() const {
  if (GetComponentVersion(ComponentKind::kApplication) == kDefaultVersion) return false;
  const std::wstring folder = GetComponentVersionDir(ComponentKind::kApplication);
  for (const wchar_t* exe : {L"QuorvexStore.exe", L"Quorvex.exe"})
    if (!PathExists(folder + L"\\" + exe)) return false;
  return true;
}

bool ClientPaths::IsApiDebugMode() const {
  // Either hive can switch the mode on; a user value of 0 does not override a machine value of 1.
  if (RegReadQword(HKEY_CURRENT_USER, product_key_, L"api_debug_mode", 0) == 1) return true;
  return RegReadQword(HKEY_LOCAL_MACHINE, product_key_, L"api_debug_mode", 0) == 1;
}

bool ClientPaths::SetExperimentId(const std::string& id) const {
  return RegWriteString(HKEY_LOCAL_MACHINE, product_key_, L"ExperimentId", Utf8ToWide(id));
}

int32_t ClientPaths::GetClientType() const {
  const auto user =
      static_cast<int32_t>(RegReadQword(HKEY_CURRENT_USER, product_key_, L"ClientType", -1));
  // -1 means unset, so a stored user value of -1 also falls through to the machine hive.
  if (user != -1) return user;
  return static_cast<int32_t>(RegReadQword(HKEY_LOCAL_MACHINE, product_key_, L"ClientType", -1));
}

bool ClientPaths::SetClientType(int32_t type) const {
  // The machine value goes first: if that write fails, the user value stays as it was; if the
  // second fails, the machine value has already changed. The user value must be written too,
  // because GetClientType prefers it.
  if (!RegWriteQword(HKEY_LOCAL_MACHINE, product_key_, L"ClientType", type)) return false;
  return RegWriteQword(HKEY_CURRENT_USER, product_key_, L"ClientType", type);
}

int64_t ClientPaths::GetAppStoreLaunchTime() const {
  // Read directly: only a REG_QWORD counts, and the key is the client's own.
  return RegReadQword(HKEY_CURRENT_USER, GetRegistryKey(ComponentKind::kApplication),
                      L"AppStoreLaunchTime", 0);
}

int32_t ClientPaths::GetImageType() const {
  const std::wstring folder = GetComponentDir(ComponentKind::kImage) + L"\\";
  bool any = false;
  for (const wchar_t* file : {L"data.vhd", L"system.vhd", L"data.vdi", L"system.vdi"}) {
    if (PathExists(folder + file)) {
      any = true;
      break;
    }
  }
  // Files in the vdi format count as present but add nothing: -1 is no disk file, 0 vdi files
  // alone, 1 system.vhd, 2 data.vhd and 3 both vhd files.
  if (!any) return -1;
  return (PathExists(folder + L"system.vhd") ? 1 : 0) + (PathExists(folder + L"data.vhd") ? 2 : 0);
}
