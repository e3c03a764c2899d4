/*
 * Writes the registry values that go before and after the unpacking of the components, and
 * registers the client with Windows. SetPreRegistry stores the folders and SetPostRegistry the
 * client type, the experiment id and finally the version; a failed write in either sets exit code
 * 4 and returns false, with no undo here. The rollback belongs to InstallImpl::BadExit.
 */
#include "impl/install_registry.h"

#include "common/remote/env_info.h"
#include "config/global_config.h"
#include "impl/install_impl.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "platform/url_protocol.h"

#include <fmt/xchar.h>

namespace {

std::wstring ProductKey() { return ClientPaths::Instance().GetRegistryKey(ComponentKind::kData); }

}  // namespace

bool SetPreRegistry() {
  const GlobalConfig& config = *g_global_config;
  // The chain stops at the first write that fails, so the later values are then not attempted.
  bool ok = RegWriteString(HKEY_LOCAL_MACHINE, ProductKey(), L"InstallPath", config.install_dir) &&
            RegWriteString(HKEY_LOCAL_MACHINE, ProductKey(), L"QuorvexData", config.data_dir) &&
            RegWriteQword(HKEY_CURRENT_USER,
                          ClientPaths::Instance().GetRegistryKey(ComponentKind::kApplication),
                          L"BrandCode", 0);
  if (!ok) SetFailureExitCode(4);
  return ok;
}

bool SetPostRegistry(const InstallImpl& impl) {
  GlobalConfig& config = *g_global_config;
  const ClientPaths& paths = ClientPaths::Instance();
  // An absent client type and an explicit -1 are treated alike: the type is derived from the
  // components.
  const int32_t configured = config.install_config.client_type.value_or(-1);
  if (configured == -1) {
    bool has_engine = false;
    bool has_image = false;
    for (const auto& component : impl.components) {
      has_engine = has_engine || component.type == 2;
      has_image = has_image || component.type == 3;
    }
    // Components of types 2 and 3 together give 0; types 1 and 2 only, or an empty list, give 1.
    // This overwrites a stored type, while a configured one only fills in a missing type (-1).
    paths.SetClientType(has_engine && has_image ? 0 : 1);
  } else if (paths.GetClientType() == -1) {
    paths.SetClientType(configured);
  }
  paths.SetExperimentId(config.GetExperimentId());
  const std::wstring version =
      Utf8ToWide(config.install_config.quorvex_main_version.value_or(""));
  // Written last because InstallImpl's constructor takes this value as the sign of a completed
  // installation.
  if (!RegWriteString(HKEY_LOCAL_MACHINE, ProductKey(), L"Version", version)) {
    SetFailureExitCode(4);
    return false;
  }
  return true;
}

void RegisterUninstallAndProtocol(const std::wstring& version) {
  const std::wstring app_dir = ClientPaths::Instance().GetComponentDir(ComponentKind::kApplication);
  const std::wstring uninstaller = app_dir + L"\\Uninstall.exe";
  // The quotes keep a path with spaces as one argument; the option reads --oem-uninstall=0.
  const std::wstring command = fmt::format(L"\"{}\" --{}={}", uninstaller, L"oem-uninstall", 0);
  WriteUninstallEntry(L"Quorvex", command, uninstaller, kDisplayName, version, kPublisherName);
  RegisterUrlProtocol(L"Quorvex", L"Quorvex class", app_dir + L"\\QuorvexLauncher.exe");
}

void SetAutoStartSwitches() {
  // Reduced to 0 or 1: an absent setting gives 1, 5 gives 1, and only 0 turns the switch off.
  const int32_t v = g_global_config->install_config.auto_start_market.value_or(1) != 0 ? 1 : 0;
  RegWriteQword(HKEY_LOCAL_MACHINE, ClientPaths::Instance().GetStoreSettingsKey(),
                L"QuorvexAutoStartSwitch", v);
  SetAppStoreAutoStartSwitch(v);
}
