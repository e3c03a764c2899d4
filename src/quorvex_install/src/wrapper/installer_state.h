#pragma once
// What the installer tells the host application that started it: the
// install started, ended or was cancelled. Sent over IPC to client type
// 20001 as message 80005, once in each namespace, since the host may run
// elevated or not.
#include "ipc/ipc_packet.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct InstallerState {
  std::string state;  // "start_install", "end_install" or "cancel_install"
  std::string product_id;
  std::optional<int32_t> hwnd;
};

// "hwnd" appears only when set.
nlohmann::json InstallerStateToJson(const InstallerState& state);

// The packet: the record's compact JSON text carried as a JSON string.
ipc::IpcPacketPtr MakeInstallerStatePacket(const InstallerState& state);

struct InstallerStateSendResult {
  bool global_ok = false;
  bool local_ok = false;
};

// Sends the packet in the global namespace, then in the local one; both are
// always tried.
InstallerStateSendResult SendInstallerState(const InstallerState& state);

// How a packet leaves the process (ipc::SendPacket by default); tests record.
using InstallerStatePacketSender = std::function<bool(const ipc::IpcPacketPtr& packet, bool uac)>;
void SetInstallerStatePacketSender(InstallerStatePacketSender sender);
