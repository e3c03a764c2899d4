// The installer's entry point: start-up, the front end and install variant
// the configuration asks for, the install, shut-down, the exit code.
#include "boot/initialize.h"
#include "boot/install_ipc.h"
#include "config/global_config.h"
#include "impl/install.h"
#include "impl/reinstall.h"
#include "report/vantor_client.h"
#include "wrapper/install_silent.h"
#include "wrapper/install_window.h"
#include "wrapper/sdk_window.h"

#include <windows.h>

#include <memory>

namespace {

// Silent only for a fresh install: switching an installation to the normal
// mode always shows a window.
std::shared_ptr<InstallWrapper> MakeFrontEnd() {
  GlobalConfig& config = *g_global_config;
  if (config.install_config.install_mode.value_or(0) == 2 && !config.IsReinstall()) {
    return std::make_shared<InstallSilent>();
  }
  if (config.install_ui == 1) return std::make_shared<SdkWindow>();
  return std::make_shared<InstallWindow>();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (!Initialize(instance)) {
    Uninitialize();
    return 0;
  }
  SaveDeviceIdToRegistry(VantorClient::VantorDeviceId());
  StartEnvStatusReport("QuorvexInstaller.exe");

  std::shared_ptr<InstallWrapper> front_end = MakeFrontEnd();
  ConnectInstallControl(front_end);
  std::weak_ptr<IInstallNotify> notify = front_end;
  if (g_global_config->IsReinstall()) {
    front_end->SetImpl(std::make_unique<Reinstall>(notify));
  } else {
    front_end->SetImpl(std::make_unique<Install>(notify));
  }
  front_end->Exec();

  Uninitialize();
  const int exit_code = g_global_config->exit_code.load();
  front_end.reset();
  return exit_code;
}
