#pragma once
// Report parameters that describe the machine and this run; read once at
// start-up and handed to the analytics SDK as its common parameters.
#include <map>
#include <string>

namespace param {

using StaticParams = std::map<std::string, std::string>;

}  // namespace param
