/*
 * Connects the report parameters to the machine's detectors and decides which inspection they read
 * from. CurrentDeviceInspection returns the object given to SetDeviceInspection, or the machine's
 * own while none is set. The set object is not owned here, so it has to outlive its use.
 */
#include "telemetry/device_inspection.h"

#include "common/graphic_info_detector.h"
#include "common/opengl_demo.h"
#include "common/ostra36.h"
#include "common/power_status.h"
#include "common/security_software.h"
#include "common/wifi_helper.h"

#include <atomic>

namespace param {
namespace {

class MachineInspection final : public DeviceInspection {
 public:
  GraphicsFacts Graphics() override {
    // One snapshot feeds all the fields, so they come from the same moment.
    const GraphicInfoRecord record = GraphicInfoDetector::Instance().Snapshot();
    GraphicsFacts facts;
    facts.renderer = record.opengl_renderer;
    facts.vendor = record.graphics_vendor;
    // An empty version keeps the "0.0.0" default; the other texts are passed on even when empty.
    if (!record.opengl_version.empty()) facts.opengl_version = record.opengl_version;
    facts.driver_version = record.driver_version;
    facts.driver_date = record.driver_date;
    facts.second_vendor = record.second_vendor;
    facts.second_renderer = record.second_renderer;
    facts.second_driver_version = record.second_driver_version;
    facts.second_driver_date = record.second_driver_date;
    facts.card_count = record.card_count;
    return facts;
  }
  void FetchOpenglInfo() override { GraphicInfoDetector::Instance().FetchOpenglInfo(); }
  PowerFacts Power() override {
    PowerStatus status;  // AC online, full, line status 255, no battery
    GetPowerStatus(status);
    PowerFacts facts;
    facts.has_battery = status.has_battery;
    facts.ac_line_status = status.ac_line_status;
    facts.strategy = status.power_strategy;
    return facts;
  }
  int32_t OpenglDemoResult() override { return GetOpenglDemoResult(); }
  int32_t SecuritySoftwareType() override { return GetSecuritySoftwareType(); }
  // Without the leading :: the name would find this method, not the global one.
  std::string WifiSsid() override { return ::WifiSsid().ssid(); }
  std::string Ostra36() override { return GetOstra36(); }
};

std::atomic<DeviceInspection*> g_inspection{nullptr};

}  // namespace

DeviceInspection& CurrentDeviceInspection() {
  // Built on the first call, once, even if several threads arrive together.
  static MachineInspection machine;
  DeviceInspection* inspection = g_inspection.load(std::memory_order_acquire);
  return inspection != nullptr ? *inspection : machine;
}

void SetDeviceInspection(DeviceInspection* inspection) {
  // The release pairs with the acquire load above: a thread that sees the pointer also sees the
  // object it points to fully set up.
  g_inspection.store(inspection, std::memory_order_release);
}

}  // namespace param
