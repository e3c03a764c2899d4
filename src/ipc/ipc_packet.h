#pragma once
// One message between the installer, the client and the host applications:
// sent as the compact JSON text of the record (keys in ascending order)
// followed by one NUL byte.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ipc/client_type.h"

namespace ipc {

struct IpcPacket {
  ClientType from = ClientType::UNKNOWN;
  ClientType to = ClientType::UNKNOWN;  // also picks the channel
  int32_t msg_id = 0;
  nlohmann::json data;
  // Where a query's responder finds the sender's response channel (Global when true).
  std::optional<bool> uac = true;
  std::optional<bool> handle_self_ipc = false;
  std::optional<uint64_t> send_time_us;  // restamped on every send
  std::optional<std::string> unique_id;
  std::optional<uint64_t> from_process_id = 0;
  std::optional<uint64_t> to_process_id = 0;  // 0: any process of the target type
  std::optional<std::string> response_channel;  // queries only

  // The defaults a received packet is parsed over.
  IpcPacket() = default;
  // A new packet of this process: elevation, time, id and process id stamped.
  IpcPacket(ClientType from, ClientType to, int32_t msg_id, nlohmann::json data,
            bool handle_self_ipc);
};

using IpcPacketPtr = std::shared_ptr<IpcPacket>;

// The same, sent by this process's own client type (0 before Init).
IpcPacket MakeSelfPacket(ClientType to, int32_t msg_id, nlohmann::json data,
                         bool handle_self_ipc);

// Throws the JSON library's exceptions for a missing key or a wrong type.
void to_json(nlohmann::json& j, const IpcPacket& packet);
void from_json(const nlohmann::json& j, IpcPacket& packet);

// The bytes handed to the channel: the compact JSON text and its NUL.
std::string PacketWireText(const IpcPacket& packet);

// A received message's text: up to its first NUL, never past its end.
std::string TextUpToNul(const uint8_t* data, size_t size);

// A new GUID as 36 upper-case hexadecimal characters with dashes.
std::string NewPacketId();

}  // namespace ipc
