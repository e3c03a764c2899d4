/*
 * Converts packets between the IpcPacket structure and the NUL-terminated JSON text that travels
 * over a channel. Outgoing packets get their sender details in the constructor and pass through
 * to_json in PacketWireText. For incoming bytes, TextUpToNul cuts out the text and from_json reads
 * the parsed object, throwing when a required field is missing or a value has the wrong type.
 */
#include "ipc/ipc_packet.h"

#include <windows.h>

#include <cstring>

#include "ipc/ipc_context.h"
#include "ipc/process_info.h"
#include "platform/encoding.h"

namespace ipc {
namespace {

using nlohmann::json;

const json& Number(const json& j, const char* key) {
  const json& v = j.at(key);
  // A missing key has already thrown in at(). A string such as "5" is refused here, not converted.
  if (!v.is_number())
    throw json::type_error::create(302, std::string("type must be number: ") + key, &v);
  return v;
}

// A fraction is truncated; a value beyond 64 bits is no number we can use.
int64_t Truncated(const json& v) {
  const double d = v.get<double>();
  // The negated form also refuses NaN, for which both comparisons are false. The limits lie just
  // inside the signed 64-bit range, so the cast below is defined; -2.7 becomes -2.
  if (!(d > -9.2e18 && d < 9.2e18))
    throw json::out_of_range::create(406, "number out of range", &v);
  return static_cast<int64_t>(d);
}

int32_t ReadInt32(const json& j, const char* key) {
  const json& v = Number(j, key);
  if (v.is_number_float()) return static_cast<int32_t>(Truncated(v));
  return static_cast<int32_t>(v.get<int64_t>());
}

uint64_t ReadUint64(const json& j, const char* key) {
  const json& v = Number(j, key);
  if (v.is_number_float()) return static_cast<uint64_t>(Truncated(v));
  // Whole numbers do not pass through double, which would lose digits above 2^53.
  return v.get<uint64_t>();
}

}  // namespace

// The sender's own process id and elevation are filled in here. A to_process_id of 0 names no
// particular process, and the receiver's filter lets it pass.
IpcPacket::IpcPacket(ClientType from_type, ClientType to_type, int32_t id, nlohmann::json payload,
                     bool self)
    : from(from_type),
      to(to_type),
      msg_id(id),
      data(std::move(payload)),
      uac(IsProcessElevated()),
      handle_self_ipc(self),
      send_time_us(NowMicroseconds()),
      unique_id(NewPacketId()),
      from_process_id(::GetCurrentProcessId()),
      to_process_id(0) {}

IpcPacket MakeSelfPacket(ClientType to, int32_t msg_id, nlohmann::json data,
                         bool handle_self_ipc) {
  return IpcPacket(GetIpcContext().own_type, to, msg_id, std::move(data), handle_self_ipc);
}

void to_json(nlohmann::json& j, const IpcPacket& p) {
  j = json::object();
  j["from"] = static_cast<int32_t>(p.from);
  j["to"] = static_cast<int32_t>(p.to);
  j["msg_id"] = p.msg_id;
  j["data"] = p.data;
  // An unset optional is left out rather than written as null, which from_json would reject for
  // these types.
  if (p.uac) j["uac"] = *p.uac;
  if (p.handle_self_ipc) j["handle_self_ipc"] = *p.handle_self_ipc;
  if (p.send_time_us) j["send_time_us"] = *p.send_time_us;
  if (p.from_process_id) j["from_process_id"] = *p.from_process_id;
  if (p.to_process_id) j["to_process_id"] = *p.to_process_id;
  if (p.unique_id) j["unique_id"] = *p.unique_id;
  if (p.response_channel) j["response_channel"] = *p.response_channel;
}

void from_json(const nlohmann::json& j, IpcPacket& p) {
  // The cast accepts numbers outside the enumeration; ClientTypeToName later gives "UNKNOWN" for
  // them.
  p.from = static_cast<ClientType>(ReadInt32(j, "from"));
  p.to = static_cast<ClientType>(ReadInt32(j, "to"));
  p.msg_id = ReadInt32(j, "msg_id");
  p.data = j.at("data");
  // An absent optional key leaves the member of p as it was, so p should start out fresh.
  if (j.contains("uac")) p.uac = j.at("uac").get<bool>();
  if (j.contains("handle_self_ipc")) p.handle_self_ipc = j.at("handle_self_ipc").get<bool>();
  if (j.contains("send_time_us")) p.send_time_us = ReadUint64(j, "send_time_us");
  if (j.contains("unique_id")) p.unique_id = j.at("unique_id").get<std::string>();
  if (j.contains("from_process_id")) p.from_process_id = ReadUint64(j, "from_process_id");
  if (j.contains("to_process_id")) p.to_process_id = ReadUint64(j, "to_process_id");
  if (j.contains("response_channel"))
    p.response_channel = j.at("response_channel").get<std::string>();
}

std::string PacketWireText(const IpcPacket& packet) {
  // dump throws on invalid UTF-8, and SendPacket turns that into a failed send.
  std::string text = json(packet).dump();
  // The terminator counts in the string's size and is therefore sent too. JSON escapes a NUL
  // inside a value, so this is the only one in the text.
  text.push_back('\0');
  return text;
}

std::string TextUpToNul(const uint8_t* data, size_t size) {
  const auto* begin = reinterpret_cast<const char*>(data);
  // The six bytes of "{}", a NUL and "xyz" give "{}". Without a NUL the whole block is taken, and
  // nothing beyond size is read.
  const void* nul = std::memchr(begin, '\0', size);
  return std::string(begin, nul ? static_cast<const char*>(nul) : begin + size);
}

std::string NewPacketId() { return NewGuidString(); }

}  // namespace ipc
