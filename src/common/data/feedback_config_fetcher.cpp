/*
 * Supplies the support group's number and join link. A record starts out with the compile-time
 * defaults, and the recall service's answer then overwrites its fields. Failures do not reach the
 * caller as errors: the record is returned with whatever it holds at that point.
 */
#include "common/data/feedback_config_fetcher.h"

#include "common/data/kvq_recall_fetcher.h"
#include "platform/install_logger.h"

#include <nlohmann/json.hpp>

#ifndef QUORVEX_WUMO_GROUP_NUMBER
#define QUORVEX_WUMO_GROUP_NUMBER "713580246"
#endif
#ifndef QUORVEX_WUMO_WEB_ORIGIN
#define QUORVEX_WUMO_WEB_ORIGIN "https://wumo.quorvex.com"
#endif
#ifndef QUORVEX_WUMO_GROUP_K
#define QUORVEX_WUMO_GROUP_K "Qv7RkT2mX9pLc4Wn8bYs3HdJ6fZa1GeU"
#endif
#ifndef QUORVEX_WUMO_GROUP_AUTH_KEY
#define QUORVEX_WUMO_GROUP_AUTH_KEY \
  "h3Kq9Zr2Lw%2BVx7Nc4Tp1Ys8Md6Bf0Ga5Ju%2FEo3Ri9Ul2Hn7Wk4Sz6Qx1Cv8b%3D%3D"
#endif

WumoGroupCfg DefaultWumoGroupCfg() {
  WumoGroupCfg cfg;
  cfg.wumo_number = QUORVEX_WUMO_GROUP_NUMBER;
  cfg.wumo_group_link = std::string(QUORVEX_WUMO_WEB_ORIGIN) + "/wpa/join?_wv=1027&k=" +
                        QUORVEX_WUMO_GROUP_K + "&authKey=" + QUORVEX_WUMO_GROUP_AUTH_KEY +
                        "&noverify=0&group_code=" + QUORVEX_WUMO_GROUP_NUMBER;
  return cfg;
}

WumoGroupCfg FetchWumoGroupCfg(const std::string& scene) {
  WumoGroupCfg cfg = DefaultWumoGroupCfg();
  const nlohmann::json listS = {
      {"error_code", {{"repStr", nlohmann::json::array({"0"})}}},
      {"scene", {{"repStr", nlohmann::json::array({scene.empty() ? "unknown" : scene})}}},
  };
  std::optional<nlohmann::json> item = FetchKvqRecall("RecallBbsFeedbackCfg", "kvqpcclient", listS);
  if (!item) return cfg;
  try {
    // The item's content is itself JSON text, hence the second parse. A null item makes at()
    // throw, which leaves the defaults in place.
    const std::string content = item->at("content").get<std::string>();
    nlohmann::json groups = nlohmann::json::parse(content);
    // For an empty array the non-const operator[] adds a null element, and the at() below then
    // throws into the catch.
    const nlohmann::json element = groups[0];
    cfg.wumo_number = std::to_string(element.at("wumo_number").get<uint64_t>());
    cfg.wumo_group_link = element.at("wumo_group_link").get<std::string>();
  } catch (const std::exception& error) {
    INSTALL_LOG("FetchWumoGroupCfg json parse error, {}", error.what());
  }
  return cfg;
}
