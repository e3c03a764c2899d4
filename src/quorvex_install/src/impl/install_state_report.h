#pragma once
// The install-state document of one package: sent to host applications and
// kept, reduced to a stable state, in the install_states table.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

struct DownloadProgress {
  float percent = 0;
  uint64_t completed_length = 0;
  uint64_t total_length = 0;
  uint64_t download_speed = 0;
};

struct AdReportInfo {
  std::optional<std::string> from_source;
  std::optional<std::string> vqgamead_id;
  std::optional<std::string> vqgamead_pos_id;
  std::optional<std::string> vqgamead_scene_id;
  std::optional<std::string> vqgamead_card_id;
  std::optional<int32_t> is_vqgamead;
  std::optional<std::string> appname;
};

struct InstallStateReport {
  std::string pkgname;
  std::string actual_pkgname;
  std::string percent;
  std::string status;
  std::string completed_length;
  std::string total_length;
  std::string download_speed;
  bool engine_progress = false;
  std::optional<std::string> engine_name;
  std::optional<int32_t> game_type = 0;
  std::optional<bool> installing_market = false;
  std::optional<uint64_t> last_modify_utc_ms;
  std::optional<std::string> source;
  std::optional<int32_t> code;
  std::optional<int32_t> notify_source;
  std::optional<std::string> recommend_id;
  std::optional<DownloadProgress> progress_info;
  std::optional<bool> first_launch;
  std::optional<AdReportInfo> applet_report_info;
  std::optional<std::string> from_source;
};

void DownloadProgressToJson(nlohmann::json& json, const DownloadProgress& progress);
void AdReportInfoToJson(nlohmann::json& json, const AdReportInfo& info);
// Replaces `json` by the document's object: the eight plain keys always, each
// optional key only when its field holds a value. Does not throw; a text that
// is not UTF-8 fails only when the object is dumped.
void InstallStateReportToJson(nlohmann::json& json, const InstallStateReport& report);
