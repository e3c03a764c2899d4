/*
 * Remembers the last update answer for a channel in one of two stores: a table file in the user's
 * data folder or values in the machine's registry. ChannelUpdateCache picks the store by whether
 * the process is elevated and passes reads, writes and deletes on to it. Both stores hold the same
 * JSON text under the same name. Apart from that, OemChannelMark records channel names as bits in
 * a registry number.
 */
#include "common/remote/oem_table.h"

#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "platform/windows_helpers.h"

#include <fmt/format.h>

namespace oem {

std::wstring DefaultOemTablePath() {
  return ClientPaths::Instance().GetUserDataDir(UserDataDirKind::kDb) + L"\\OTable.db";
}

// Shared by both stores: channel 42 gives "oem.channel.client_update_info.42". With a changed
// format, entries already stored would no longer be found.
std::string ClientUpdateInfoKey(uint64_t channel) {
  return fmt::format("oem.channel.client_update_info.{}", channel);
}

OemTable::OemTable() : OemTable(DefaultOemTablePath()) {}

OemTable::OemTable(const std::wstring& path) : config_table::ConfigTable(path) {}

// A missing row and a row whose text is not a valid answer look the same to the caller.
std::optional<data::ClientUpdateInfo> OemTable::GetClientUpdateInfo(uint64_t channel) {
  const auto row = Get(ClientUpdateInfoKey(channel));
  if (!row) return std::nullopt;
  return ClientUpdateInfoFromText(row->value);
}

void OemTable::SetClientUpdateInfo(uint64_t channel, const data::ClientUpdateInfo& info) {
  config_table::ConfigRecord record;
  record.key = ClientUpdateInfoKey(channel);
  // dump throws when a string in the info is not valid UTF-8.
  record.value = ClientUpdateInfoToJson(info).dump();
  record.encrypt = false;
  Set(record);
}

std::wstring DefaultMachineUpdateCacheKey() {
  return ClientPaths::Instance().GetRegistryKey(ComponentKind::kData) + L"UpdateCache";
}

MachineUpdateCache::MachineUpdateCache() : MachineUpdateCache(DefaultMachineUpdateCacheKey()) {}

MachineUpdateCache::MachineUpdateCache(std::wstring key) : key_(std::move(key)) {}

// The empty default makes a missing value and an empty one both come back as no entry.
std::optional<data::ClientUpdateInfo> MachineUpdateCache::GetClientUpdateInfo(uint64_t channel) {
  const std::wstring text =
      RegReadString(HKEY_LOCAL_MACHINE, key_, Utf8ToWide(ClientUpdateInfoKey(channel)), L"");
  if (text.empty()) return std::nullopt;
  return ClientUpdateInfoFromText(WideToUtf8(text));
}

void MachineUpdateCache::SetClientUpdateInfo(uint64_t channel, const data::ClientUpdateInfo& info) {
  RegWriteString(HKEY_LOCAL_MACHINE, key_, Utf8ToWide(ClientUpdateInfoKey(channel)),
                 Utf8ToWide(ClientUpdateInfoToJson(info).dump()));
}

// Takes the complete value name, not a channel. An empty name is turned away because in the
// registry it stands for the key's default value.
void MachineUpdateCache::Delete(const std::string& key) {
  if (key.empty()) return;
  RegDeleteValueOf(HKEY_LOCAL_MACHINE, key_, Utf8ToWide(key));
}

// Decided once, at construction. What an elevated process stores is not seen by one that runs
// without elevation.
ChannelUpdateCache::ChannelUpdateCache() : machine_(IsProcessElevated()) {}

// Created on first use, so with the machine store the user's table is never opened from here. No
// lock guards the creation.
OemTable& ChannelUpdateCache::Table() {
  if (!table_) table_ = std::make_unique<OemTable>();
  return *table_;
}

std::optional<data::ClientUpdateInfo> ChannelUpdateCache::Get(uint64_t channel) {
  return machine_ ? machine_cache_.GetClientUpdateInfo(channel) : Table().GetClientUpdateInfo(channel);
}

void ChannelUpdateCache::Set(uint64_t channel, const data::ClientUpdateInfo& info) {
  if (machine_) {
    machine_cache_.SetClientUpdateInfo(channel, info);
  } else {
    Table().SetClientUpdateInfo(channel, info);
  }
}

void ChannelUpdateCache::Delete(uint64_t channel) {
  if (machine_) {
    machine_cache_.Delete(ClientUpdateInfoKey(channel));
  } else {
    Table().Delete(ClientUpdateInfoKey(channel));
  }
}

}  // namespace oem

// Each name owns one power of two so that marks can be combined; a new name needs an unused bit,
// the next being 16.
OemChannelMark::OemChannelMark() : bits_{{"kvq", 1}, {"rask", 2}, {"selo", 4}, {"wumogame", 8}} {}

OemChannelMark& OemChannelMark::Instance() {
  static OemChannelMark mark;
  return mark;
}

void OemChannelMark::MarkOemChannel(const std::string& name) {
  if (done_) return;
  // Set before the lookup, so an unknown name also uses up this object's only attempt.
  done_ = true;
  const auto bit = bits_.find(name);
  if (bit == bits_.end()) return;
  const std::wstring key = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
  const auto old_value = static_cast<uint64_t>(RegReadQword(HKEY_LOCAL_MACHINE, key, L"OemCounter", 0));
  // Bits are only ever added: an old value of 5 with "rask" becomes 7, while with "selo" it stays
  // 5 and nothing is written.
  const uint64_t new_value = old_value | bit->second;
  if (new_value == old_value) return;
  RegWriteQword(HKEY_LOCAL_MACHINE, key, L"OemCounter", static_cast<int64_t>(new_value));
}
