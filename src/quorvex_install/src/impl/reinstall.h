#pragma once
// The variant that switches an existing installation to the normal mode:
// restores the store UI library, recreates shortcuts and registrations and
// tells the running store and assistant.
#include "impl/install_impl.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

struct ClientWindowOptions {
  std::optional<bool> show_tray;
  std::optional<bool> show_main_window;
};
void to_json(nlohmann::json& json, const ClientWindowOptions& options);

struct ReinstallOptions {
  bool desktop = false;
  bool start_menu = false;
  ClientWindowOptions window;
};

// How the switch reaches the client over IPC: the window options to the
// store (message 10011) and the notice to the assistant (query 70001).
// Installed at start-up once IPC runs.
struct ReinstallMessengers {
  std::function<void(const nlohmann::json& window_options)> send_window_options;
  std::function<void()> notify_assistant;
};
void SetReinstallMessengers(ReinstallMessengers messengers);

class Reinstall : public InstallImpl {
 public:
  using InstallImpl::InstallImpl;
  int32_t Run() override;
  void Stop() override {}
  void Pause() override {}
  void Resume() override {}

  bool SwitchToNormalMode(const std::wstring& version, const ReinstallOptions& options);
  ReinstallOptions OptionsFromConfig() const;

  // Pause between restore attempts (tests shorten it).
  int32_t restore_interval_ms = 1000;
};

namespace store_ui::support {
std::wstring GetStoreUiBackupPath();
bool RestoreStoreUiDll(int32_t interval_ms = 1000);
}  // namespace store_ui::support

bool RegisterShellExtensions();
