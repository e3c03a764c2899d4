#pragma once
// The description of the machine and of the installed client that every
// request to the maker's services carries as "env_info", and the store's
// setting switches and uninstall entry kept beside it.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace data {

struct EnvInfo {
  int32_t client_type = -1;
  int32_t oem_type = 0;
  int32_t cpu_core_number = 0;
  int32_t physical_memory = 0;
  int32_t is_auto_pre_download = 0;
  int32_t is_open_market = 0;
  int32_t vt_state = -2;
  int32_t hyperv_state = -2;
  std::string ferrun_version;
  std::string quorvex_version;
  std::string architecture;
  std::string cpu_vendor;
  std::string cpu_model;
  std::string graphics_model;
  std::string graphics_vendor;
  std::string guid;
  std::string image_version;
  std::string locale;
  std::string login_openid;
  std::string login_type;
  std::string main_version;
  std::string media_channel;
  std::string ostra;
  std::string region;
  std::string system_version;
  uint64_t max_disk_size = 0;
  uint64_t kvq_install_time = 0;
  uint64_t kvq_open_time = 0;
  int32_t is_support_hyperv = 1;
};

void to_json(nlohmann::json& json, const EnvInfo& info);

}  // namespace data

// The hardware part is gathered once per process (the first call may wait for
// the graphics probe); the rest is read afresh on every call.
data::EnvInfo CollectEnvInfo();

// Seconds since 1970-01-01 UTC of a FILETIME; 0 before that.
uint64_t FileTimeToUnixSeconds(uint64_t file_time);
// Creation time of a folder in Unix seconds; 0 for an empty path or a folder
// whose attributes cannot be read.
uint64_t FolderCreationUnixSeconds(const std::wstring& path);

int32_t GetPreDownloadSwitch();
void SetAppStoreAutoStartSwitch(int32_t value);
// Writes the five values of the client's uninstall entry; all five are tried,
// true only when all were written.
bool WriteUninstallEntry(const std::wstring& keyName, const std::wstring& uninstallString,
                         const std::wstring& displayIcon, const std::wstring& displayName,
                         const std::wstring& displayVersion, const std::wstring& publisher);
