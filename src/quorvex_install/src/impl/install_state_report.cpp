/*
 * Builds the JSON form of an install-state report, with its nested progress and ad records. Each
 * function first resets its target to an empty object, so keys from earlier use do not survive.
 * The key names mix camelCase and snake_case and often differ from the field names; they are the
 * document's format, so renaming a field must not change them.
 */
#include "impl/install_state_report.h"

namespace {

template <typename T>
void PutIfSet(nlohmann::json& json, const char* key, const std::optional<T>& value) {
  // Tests whether a value is held, not what it is: a first_launch of false is written, and so is
  // the default game_type of 0. An unset field leaves its key out instead of writing null.
  if (value) json[key] = *value;
}

}  // namespace

void DownloadProgressToJson(nlohmann::json& json, const DownloadProgress& progress) {
  json = nlohmann::json::object();
  // The float is widened to a double, so 0.1f is dumped as 0.10000000149011612.
  json["percent"] = progress.percent;
  json["completed_length"] = progress.completed_length;
  json["total_length"] = progress.total_length;
  json["download_speed"] = progress.download_speed;
}

void AdReportInfoToJson(nlohmann::json& json, const AdReportInfo& info) {
  // Since each field is optional, this reset is what makes a record with nothing set come out as
  // {} and not null.
  json = nlohmann::json::object();
  PutIfSet(json, "from_source", info.from_source);
  PutIfSet(json, "vqgamead_id", info.vqgamead_id);
  PutIfSet(json, "vqgamead_pos_id", info.vqgamead_pos_id);
  PutIfSet(json, "vqgamead_scene_id", info.vqgamead_scene_id);
  PutIfSet(json, "vqgamead_card_id", info.vqgamead_card_id);
  PutIfSet(json, "is_vqgamead", info.is_vqgamead);
  PutIfSet(json, "appname", info.appname);
}

void InstallStateReportToJson(nlohmann::json& json, const InstallStateReport& report) {
  json = nlohmann::json::object();
  json["pkgname"] = report.pkgname;
  json["actualPkgname"] = report.actual_pkgname;
  json["percent"] = report.percent;
  json["status"] = report.status;
  json["completedLength"] = report.completed_length;
  json["totalLength"] = report.total_length;
  json["downloadSpeed"] = report.download_speed;
  json["engineProgress"] = report.engine_progress;
  PutIfSet(json, "engine_name", report.engine_name);
  PutIfSet(json, "gameType", report.game_type);
  PutIfSet(json, "installing_market", report.installing_market);
  PutIfSet(json, "last_modify_utc_ms", report.last_modify_utc_ms);
  PutIfSet(json, "source", report.source);
  PutIfSet(json, "code", report.code);
  PutIfSet(json, "notify_source", report.notify_source);
  PutIfSet(json, "recommend_id", report.recommend_id);
  // The test has to come first, because indexing with a new key inserts it with a null value.
  if (report.progress_info) DownloadProgressToJson(json["progress_info"], *report.progress_info);
  PutIfSet(json, "first_launch", report.first_launch);
  if (report.applet_report_info)
    AdReportInfoToJson(json["applet_report_info"], *report.applet_report_info);
  PutIfSet(json, "from_source", report.from_source);
}
