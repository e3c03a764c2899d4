/*
 * Maps client types to the names from which the IPC code builds channel and presence mutex names,
 * so a changed text here would stop endpoints from finding each other.
 */
#include "ipc/client_type.h"

namespace ipc {

const std::map<ClientType, std::string>& ClientTypeNames() {
  // A function-local static is initialised once even when several threads call first, and the
  // returned reference stays valid until the process's static objects are destroyed.
  static const std::map<ClientType, std::string> names = {
      {ClientType::UNKNOWN, "UNKNOWN"},
      {ClientType::AppStore, "AppStore"},
      {ClientType::Emulator, "Emulator"},
      {ClientType::Service, "Service"},
      {ClientType::Update, "Update"},
      {ClientType::Uninstall, "Uninstall"},
      {ClientType::Assistant, "Assistant"},
      {ClientType::UNKNOWN_10007, "UNKNOWN"},
      {ClientType::Installer, "Installer"},
      {ClientType::Launcher, "Launcher"},
      {ClientType::VirtualFileSystem, "VirtualFileSystem"},
      {ClientType::InstallerDownloader, "InstallerDownloader"},
      {ClientType::FerrunCrashNotifyHelper, "FerrunCrashNotifyHelper"},
      {ClientType::FerrunHeadless, "FerrunHeadless"},
      {ClientType::kAiAssistant, "kAiAssistant"},
      {ClientType::GameService, "GameService"},
      {ClientType::QuorvexVm, "QuorvexVm"},
      {ClientType::VezozIve, "VezozIve"},
      {ClientType::PckvqAssistant, "PckvqAssistant"},
      {ClientType::KvqpcgameSdk, "KvqpcgameSdk"},
      {ClientType::NembaAppstore, "NembaAppstore"},
      {ClientType::RaskSdk, "RaskSdk"},
      {ClientType::SeloSdk, "SeloSdk"},
      {ClientType::Netbar, "Netbar"},
  };
  return names;
}

std::string ClientTypeToName(ClientType type) {
  const auto& names = ClientTypeNames();
  const auto it = names.find(type);
  // A number without an entry, such as 10012, gives the same text as UNKNOWN and UNKNOWN_10007.
  // SendPacket refuses to send to a type with that name.
  return it == names.end() ? "UNKNOWN" : it->second;
}

}  // namespace ipc
