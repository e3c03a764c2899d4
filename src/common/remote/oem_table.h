#pragma once
// The update answer kept per channel, so that a download-only run and a later
// install-only run of the same channel use the same component list; and the
// OEM channel mark written when an install completes.
#include "common/remote/client_update_info.h"
#include "config_table/config_table.h"

#include <cstdint>
#include <map>
#include <memory>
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

// The cached answers of an elevated installer: REG_SZ values (named by the
// row keys above, holding the same JSON text) of a key in the machine hive,
// which only administrators may write. The user's OTable.db is any of the
// user's programs' to rewrite, and an answer names what the installer
// downloads, unpacks and runs. The key lies beside the product key, which a
// failed install removes, so that an answer outlives a failed install-only
// run as the table's row does.
class MachineUpdateCache {
 public:
  MachineUpdateCache();
  explicit MachineUpdateCache(std::wstring key);

  std::optional<data::ClientUpdateInfo> GetClientUpdateInfo(uint64_t channel);
  void SetClientUpdateInfo(uint64_t channel, const data::ClientUpdateInfo& info);
  void Delete(const std::string& key);

  const std::wstring& key() const { return key_; }

 private:
  std::wstring key_;
};

// "SOFTWARE\Morvath\QuorvexUpdateCache".
std::wstring DefaultMachineUpdateCacheKey();

// The channel cache that this process may trust: an elevated process keeps
// it in the machine hive only; an unelevated one, which downloads and runs
// only what its user could anyway, keeps using the user's OTable.db.
class ChannelUpdateCache {
 public:
  ChannelUpdateCache();

  std::optional<data::ClientUpdateInfo> Get(uint64_t channel);
  void Set(uint64_t channel, const data::ClientUpdateInfo& info);
  void Delete(uint64_t channel);

 private:
  OemTable& Table();

  const bool machine_;
  MachineUpdateCache machine_cache_;
  std::unique_ptr<OemTable> table_;  // opened on first use, unelevated only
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
