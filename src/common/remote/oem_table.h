#pragma once
// The update answer kept per channel, so that a download-only run and a later
// install-only run of the same channel use the same component list; and the
// OEM channel mark written when an install completes.
#include "common/remote/client_update_info.h"
#include "config_table/config_table.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace oem {

// "OTable.db" in the per-user db folder.
std::wstring DefaultOemTablePath();
std::string ClientUpdateInfoKey(uint64_t channel);

class OemTable : public config_table::ConfigTable {
 public:
  OemTable();
  explicit OemTable(const std::wstring& path);

  std::optional<data::ClientUpdateInfo> GetClientUpdateInfo(uint64_t channel);
  void SetClientUpdateInfo(uint64_t channel, const data::ClientUpdateInfo& info);
};

}  // namespace oem

using OemChannelBits = std::map<std::string, uint64_t>;

class OemChannelMark {
 public:
  static OemChannelMark& Instance();
  // ORs the bit of a known channel name into "OemCounter" (HKLM product key);
  // tried once per process.
  void MarkOemChannel(const std::string& name);

  OemChannelMark();

 private:
  OemChannelBits bits_;
  bool done_ = false;
};
