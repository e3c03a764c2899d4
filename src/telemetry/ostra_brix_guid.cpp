#include "telemetry/ostra_brix_guid.h"

#include "telemetry/device_inspection.h"
#include "telemetry/sdk_client.h"

#include <mutex>
#include <string>

namespace param {
namespace {

// Asked again for every event until the library gives an id; the mutex also
// keeps two threads from asking the library at once.
std::string CachedOstra36() {
  static std::mutex mutex;
  static std::string cached;
  std::lock_guard lock(mutex);
  if (cached.empty()) {
    try {
      cached = CurrentDeviceInspection().Ostra36();
    } catch (...) {
      cached.clear();  // asked again with the next event
    }
  }
  return cached;
}

}  // namespace

void InitOstraBrixGuid(VolatileParams& params) {
  params["o36"] = [] { return CachedOstra36(); };
  params["guid"] = [] { return quorvex_report::CurrentSdkClient().DeviceId(); };
  params["brix40"] = [] { return std::string(); };
  params["brix32"] = [] { return std::string(); };
}

}  // namespace param
