#pragma once
// Report parameters that may change while the installer runs: one getter per
// key, called by the analytics SDK for every event. A getter never throws;
// the SDK calls it without a guard.
#include <functional>
#include <map>
#include <string>

namespace param {

using VolatileParams = std::map<std::string, std::function<std::string()>>;

}  // namespace param
