#pragma once
// The installer's process-wide configuration: the install JSON, the
// command-line options, the install folders and drive choice, the switches
// that pick the front end and install action, and the run state that the
// install flow and the windows record.
#include "cmdline/parser.h"
#include "config/install_config.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class InstallDriveProbes;

// What a failed install leaves for the error report. Handed out as a copy:
// the install task writes it while the UI and reporter threads read it.
struct FailureDetails {
  std::array<int32_t, 4> detail_codes{};
  std::string error_message;
  std::string error_message_1;
  std::string error_message_2;
  std::string current_component;
};

class GlobalConfig {
 public:
  // The one instance, built (with the process command line parsed) by a
  // static initialiser before WinMain.
  static GlobalConfig& Instance();

  // Registers the options and parses `args` (args[0] is the program).
  explicit GlobalConfig(const std::vector<std::wstring>& args);
  GlobalConfig(const GlobalConfig&) = delete;
  GlobalConfig& operator=(const GlobalConfig&) = delete;

  // Install JSON, drive and folders, options, first-install registry values.
  // `probes` replaces the machine's disk probes (tests).
  void Init(InstallDriveProbes* probes = nullptr);
  void InitInstallConfig();
  void ReadInstallConfig();
  void ParseCmd();
  void ParsePseudoProtocol();

  bool IsInstalled();
  bool ReadBrandCodeFlag();
  bool IsReinstall();
  std::wstring GetStoreUiDllPath() const;
  bool ShouldPullUpApp() const;
  bool IsSdkSource() const;
  std::string GetExperimentId() const;
  void SetExperimentId(const std::string& id);

  // Run state of a failing install.
  void SetDetailCode(size_t index, int32_t code);
  void SetErrorMessage(size_t index, const std::string& text);
  void SetCurrentComponent(const std::string& name);
  FailureDetails GetFailureDetails() const;

  InstallConfig install_config;
  cmdline::parser options_parser;
  bool full_install = false;
  bool disable_self_update = false;
  bool show_install_tips = false;
  std::atomic<int32_t> exit_code{0};
  wchar_t ssd_drive_letter = 0;
  std::vector<wchar_t> ssd_drive_letters;
  // The download folder: where the component archives lie (the data folder's
  // "Component" unless download-directory names another).
  std::wstring component_dir;
  std::wstring install_dir;
  std::wstring data_dir;
  bool setup_flag = false;
  std::vector<CarouselImage> carousel_images;
  bool desktop_link_chosen = false;
  std::string sdk_product;
  int32_t install_ui = 0;
  int32_t engine_type = 0;
  int32_t install_action = 0;
  std::string install_json_text;
  std::string report_data_text;
  std::string pseudo_protocol_rid;
  int64_t install_duration = 0;
  int64_t install_start_time = 0;
  std::string window_config;

 private:
  GlobalConfig();
  void RegisterOptions();
  void Parse(const std::vector<std::wstring>& args);

  mutable std::mutex experiment_id_mutex_;
  std::string experiment_id_;
  mutable std::mutex failure_mutex_;
  FailureDetails failure_;

  std::once_flag installed_once_;
  bool installed_ = false;
  std::once_flag brand_code_once_;
  bool brand_code_flag_ = false;
};

// Set before WinMain to GlobalConfig::Instance(); every reader may use it.
extern GlobalConfig* g_global_config;
