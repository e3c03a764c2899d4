#pragma once
// What the report parameters read from the device and system inspection:
// graphics facts, the power record, the OpenGL demo result, the security
// products, the wifi name and the device-identifier library's id. Behind an
// interface so the parameters can be shown their fallbacks without the
// machine having them.
#include <cstdint>
#include <string>

namespace param {

struct GraphicsFacts {
  std::string renderer;
  std::string vendor;
  std::string opengl_version = "0.0.0";
  std::string driver_version;
  std::string driver_date;
  std::string second_vendor;
  std::string second_renderer;
  std::string second_driver_version;
  std::string second_driver_date;
  int32_t card_count = 0;
};

// The part of the power record the static parameters report, with the
// defaults they start from before asking the system.
struct PowerFacts {
  bool has_battery = false;
  int32_t ac_line_status = 255;
  int32_t strategy = 0;
};

class DeviceInspection {
 public:
  virtual ~DeviceInspection() = default;
  // A copy of the graphics detector's values at this moment.
  virtual GraphicsFacts Graphics() = 0;
  // Starts the detector's OpenGL probe; the detector runs it once per process.
  virtual void FetchOpenglInfo() = 0;
  virtual PowerFacts Power() = 0;
  // -10240 while no demo result is stored.
  virtual int32_t OpenglDemoResult() = 0;
  virtual int32_t SecuritySoftwareType() = 0;
  virtual std::string WifiSsid() = 0;
  // "" while the library gives no id.
  virtual std::string Ostra36() = 0;
};

DeviceInspection& CurrentDeviceInspection();
// nullptr restores the machine's own inspection. Set it before param::Init.
void SetDeviceInspection(DeviceInspection* inspection);

}  // namespace param
