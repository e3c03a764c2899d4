#pragma once
// Endpoint types with their channel names, and the message and query ids the
// installer uses. These numbers are shared with the client and the host
// applications; message ids, query ids and client types are separate spaces.
#include <cstdint>
#include <map>
#include <string>

namespace ipc {

enum class ClientType : int32_t {
  UNKNOWN = 0,
  AppStore = 10001,
  Emulator = 10002,
  Service = 10003,
  Update = 10004,
  Uninstall = 10005,
  Assistant = 10006,
  UNKNOWN_10007 = 10007,
  Installer = 10008,
  Launcher = 10009,
  VirtualFileSystem = 10010,
  InstallerDownloader = 10011,
  FerrunCrashNotifyHelper = 10013,
  FerrunHeadless = 10014,
  kAiAssistant = 10015,
  GameService = 10016,
  QuorvexVm = 10017,
  VezozIve = 20001,
  PckvqAssistant = 20002,
  KvqpcgameSdk = 30001,
  NembaAppstore = 40001,
  RaskSdk = 50001,
  SeloSdk = 60001,
  Netbar = 70001,
};

enum class MsgId : int32_t {
  Query = 9999,
  OpenClientLink = 10003,  // to AppStore: {"content": link}
  WindowOptions = 10011,  // to AppStore
  AppInstallState = 50001,
  InstallCtrl = 50002,
  InstallerParams = 50004,
  InstallStateReport = 80001,  // to VezozIve
  InstallerWindowState = 80005,  // to VezozIve
};

enum class QueryId : int32_t {
  StopDownload = 50001,
  ReinstallNotify = 70001,
};

// The 24 types and their channel names; built once, never changed.
const std::map<ClientType, std::string>& ClientTypeNames();
// "UNKNOWN" for any value not in the table.
std::string ClientTypeToName(ClientType type);

}  // namespace ipc
