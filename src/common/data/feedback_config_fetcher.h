#pragma once
// Which messenger support group the feedback card offers, from the recall
// service, with a built-in group when the service gives nothing usable.
#include <string>

struct WumoGroupCfg {
  std::string wumo_number;
  std::string wumo_group_link;
};

WumoGroupCfg DefaultWumoGroupCfg();
// Always a record: values from the service where it gave them.
WumoGroupCfg FetchWumoGroupCfg(const std::string& scene = "");
