/*
 * Turns an installer state record into one IPC packet and sends it twice, reporting the two
 * outcomes separately. The send goes through a replaceable function kept under a mutex, with
 * ipc::SendPacket as the fallback when none is set.
 */
#include "wrapper/installer_state.h"

#include "ipc/client_type.h"
#include "ipc/ipc_context.h"

#include <memory>
#include <mutex>
#include <utility>

namespace {

std::mutex g_sender_mutex;
InstallerStatePacketSender g_sender;

InstallerStatePacketSender CurrentSender() {
  // The function is copied out, so the lock is free again before a send starts, and both sends of
  // one record use the same sender even if it is replaced meanwhile.
  std::lock_guard lock(g_sender_mutex);
  if (g_sender) return g_sender;
  return [](const ipc::IpcPacketPtr& packet, bool uac) { return ipc::SendPacket(packet, uac); };
}

}  // namespace

nlohmann::json InstallerStateToJson(const InstallerState& state) {
  nlohmann::json json = {{"state", state.state}, {"product_id", state.product_id}};
  if (state.hwnd) json["hwnd"] = *state.hwnd;
  return json;
}

ipc::IpcPacketPtr MakeInstallerStatePacket(const InstallerState& state) {
  // The host reads the data as a string holding the record's JSON text.
  nlohmann::json data = InstallerStateToJson(state).dump();
  return std::make_shared<ipc::IpcPacket>(
      ipc::MakeSelfPacket(ipc::ClientType::VezozIve,
                          static_cast<int32_t>(ipc::MsgId::InstallerWindowState), std::move(data),
                          true));
}

InstallerStateSendResult SendInstallerState(const InstallerState& state) {
  const ipc::IpcPacketPtr packet = MakeInstallerStatePacket(state);
  const InstallerStatePacketSender sender = CurrentSender();
  InstallerStateSendResult result;
  // Each send has its own try block: a throw from the first counts as a failed send and the second
  // still runs.
  try {
    result.global_ok = sender(packet, true);
  } catch (const std::exception&) {
    result.global_ok = false;
  }
  try {
    result.local_ok = sender(packet, false);
  } catch (const std::exception&) {
    result.local_ok = false;
  }
  return result;
}

void SetInstallerStatePacketSender(InstallerStatePacketSender sender) {
  std::lock_guard lock(g_sender_mutex);
  g_sender = std::move(sender);
}
