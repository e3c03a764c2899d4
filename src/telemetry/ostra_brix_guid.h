#pragma once
// The device identifiers every event carries: "o36", "guid", "brix40" and
// "brix32".
#include "telemetry/volatile_params.h"

namespace param {

void InitOstraBrixGuid(VolatileParams& params);

}  // namespace param
