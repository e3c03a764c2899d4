/*
 * Joins the install flow to the client IPC in both directions. StartInstallerIpc plugs the senders
 * and the handler registrar into the flow and then starts the endpoint; ConnectInstallControl
 * later publishes the finished front end in a shared gate. An incoming message or query waits at
 * that gate until the front end it was registered for is published, then calls it through a shared
 * reference. Outgoing documents are wrapped in packets addressed to one client type.
 */
#include "boot/install_ipc.h"

#include "config/global_config.h"
#include "impl/install_notify.h"
#include "impl/publish_install_status.h"
#include "impl/reinstall.h"
#include "ipc/ipc_context.h"
#include "ipc/ipc_msg_handler.h"
#include "ipc/ipc_packet.h"
#include "ipc/ipc_querier.h"
#include "platform/install_logger.h"
#include "tool/launch_market.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using nlohmann::json;

// A handler thread may start while the front end is still being built (its
// base registers the handlers) and may outlive it (handler threads are
// detached). Handlers therefore reach the front end only through this gate.
struct FrontEndGate {
  std::mutex mutex;
  std::condition_variable connected_cond;
  // Serves as an identity only: it is compared with the pointer a handler captured and never
  // dereferenced, so a stale value does no harm.
  IInstallNotify* object = nullptr;
  // Weak, so the gate does not prolong the front end's life; once that is destroyed, lock() gives
  // null.
  std::weak_ptr<IInstallNotify> front_end;
};

FrontEndGate& Gate() {
  // Never destroyed: detached handler threads may still use it at exit.
  static FrontEndGate* gate = new FrontEndGate;
  return *gate;
}

constexpr auto kFrontEndWait = std::chrono::seconds(10);

// The wait releases the mutex, which lets ConnectInstallControl in. The result is null when the
// time runs out, when another front end is connected, or when the right one has already been
// destroyed.
std::shared_ptr<IInstallNotify> AwaitFrontEnd(IInstallNotify* notify) {
  FrontEndGate& gate = Gate();
  std::unique_lock lock(gate.mutex);
  gate.connected_cond.wait_for(lock, kFrontEndWait, [&] { return gate.object == notify; });
  // The outcome of the wait is read from the gate itself, still under the lock, so a time-out and
  // a late connection are told apart correctly.
  if (gate.object != notify) return nullptr;
  return gate.front_end.lock();
}

// Runs fn on the front end within this call, so fn may capture the caller's locals and the packet
// by reference.
template <typename Fn>
auto WithFrontEnd(IInstallNotify* notify, Fn&& fn) -> decltype(fn(*notify)) {
  std::shared_ptr<IInstallNotify> front_end = AwaitFrontEnd(notify);
  if (!front_end) {
    INSTALL_LOG("install control message without a front end, dropped");
    // A dropped message answers with the default value of whatever type fn returns, so each
    // handler keeps its own return type.
    return decltype(fn(*notify))();
  }
  return fn(*front_end);
}

// The lambdas keep the raw pointer because this runs while the front end is under construction,
// before a shared pointer to it is available; WithFrontEnd turns it into an owning one later.
void RegisterInstallControlHandlers(IInstallNotify* notify) {
  ipc::IpcContext& context = ipc::GetIpcContext();
  context.msg_handler->Register(
      {static_cast<int32_t>(ipc::MsgId::AppInstallState), [notify](const ipc::IpcPacketPtr& p) {
         return WithFrontEnd(notify, [&](IInstallNotify& n) {
           return n.HandleAppStateDocument(p->data);
         });
       }});
  context.msg_handler->Register(
      {static_cast<int32_t>(ipc::MsgId::InstallCtrl), [notify](const ipc::IpcPacketPtr& p) {
         return WithFrontEnd(notify, [&](IInstallNotify& n) {
           return n.HandleInstallCtrlDocument(p->data);
         });
       }});
  // Only a download-only run answers this query. It is the receiving side of
  // QueryStopDownloadOverIpc, which addresses InstallerDownloader, the client type such a run
  // registers under.
  if (g_global_config->install_action == 1) {
    context.query_responser->Register(
        {static_cast<int32_t>(ipc::QueryId::StopDownload), [notify](const json& data) {
           return WithFrontEnd(notify, [&](IInstallNotify& n) {
             return n.AnswerStopDownloadQuery(data);
           });
         }});
  }
  context.msg_handler->Register(
      {static_cast<int32_t>(ipc::MsgId::InstallerParams), [notify](const ipc::IpcPacketPtr& p) {
         return WithFrontEnd(notify, [&](IInstallNotify& n) {
           return n.HandleInstallerParamsDocument(p->data);
         });
       }});
}

void SendInstallStateDocument(const json& document) {
  auto packet = std::make_shared<ipc::IpcPacket>(ipc::MakeSelfPacket(
      ipc::ClientType::VezozIve, static_cast<int32_t>(ipc::MsgId::InstallStateReport), document,
      false));
  ipc::SendPacket(packet, true);
  ipc::SendPacket(packet, false);
}

bool SendStoreLink(const std::string& link) {
  auto packet = std::make_shared<ipc::IpcPacket>(
      ipc::MakeSelfPacket(ipc::ClientType::AppStore, static_cast<int32_t>(ipc::MsgId::OpenClientLink),
                          json{{"content", link}}, true));
  return ipc::SendPacket(packet, true);
}

void SendWindowOptions(const json& options) {
  auto packet = std::make_shared<ipc::IpcPacket>(ipc::MakeSelfPacket(
      ipc::ClientType::AppStore, static_cast<int32_t>(ipc::MsgId::WindowOptions), options, true));
  ipc::SendPacket(packet, true);
}

void NotifyAssistantOfReinstall() {
  // Dropping the future waits for the query; the answer does not matter.
  (void)ipc::IpcQuerier::Query<json>(ipc::ClientType::kAiAssistant, ipc::QueryId::ReinstallNotify,
                                     json(nullptr), 2000);
}

}  // namespace

ipc::ClientType InstallerClientType(int32_t install_action) {
  return install_action == 1 ? ipc::ClientType::InstallerDownloader : ipc::ClientType::Installer;
}

void StartInstallerIpc(int32_t install_action) {
  SetInstallControlRegistrar(RegisterInstallControlHandlers);
  // Starts from the sinks already in place and replaces the sender alone, so the others stay
  // connected.
  InstallStateSinks sinks = CurrentInstallStateSinks();
  sinks.send = SendInstallStateDocument;
  SetInstallStateSinks(std::move(sinks));
  SetStoreLinkSender(SendStoreLink);
  SetReinstallMessengers({SendWindowOptions, NotifyAssistantOfReinstall});
  ipc::Init(InstallerClientType(install_action));
}

void StopInstallerIpc() {
  // Further calls do nothing, and a call made during the first one returns only after the endpoint
  // has stopped.
  static std::once_flag once;
  std::call_once(once, [] { ipc::Uninit(); });
}

void ConnectInstallControl(const std::shared_ptr<IInstallNotify>& front_end) {
  FrontEndGate& gate = Gate();
  {
    // Both fields change under one lock, so a waiting handler cannot match the new object and then
    // lock the old weak pointer.
    std::lock_guard lock(gate.mutex);
    gate.object = front_end.get();
    gate.front_end = front_end;
  }
  // Wakes all waiters, since several handler threads may be held here, and does so after the lock
  // is released so that they can take it at once.
  gate.connected_cond.notify_all();
}

void QueryStopDownloadOverIpc(std::optional<uint64_t> channel_id) {
  // Channel 7 is sent as an object with channel_id 7; without a channel the payload is JSON null.
  const json payload = channel_id ? json{{"channel_id", *channel_id}} : json(nullptr);
  // A failure is logged and swallowed, and the answer is not read, so the caller carries on either
  // way.
  try {
    ipc::IpcQuerier::Query<json>(ipc::ClientType::InstallerDownloader, ipc::QueryId::StopDownload,
                                 payload, 5000, true)
        .wait();
  } catch (const std::exception& e) {
    INSTALL_LOG("stop-download query failed, {}", e.what());
  }
}
