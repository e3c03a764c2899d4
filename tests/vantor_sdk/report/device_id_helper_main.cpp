// Asks for the device id the way the installer does, on a machine whose
// application-data folder the test chooses:
//   device_id_helper <appdata> <out-file> <delay-ms> [hold]
// writes "<id>\n<1 when this process read the hardware, else 0>\n". It
// creates <out-file>.ready once it computes; with "hold" it then stops there
// for good.
#include "report/device_id.h"
#include "report/vantor_client.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <string>

namespace {

struct HelperSources : DeviceIdSources {
  std::string appdata, out_file;
  DWORD delay_ms = 0;
  bool hold = false;
  std::atomic<int> reads{0};

  void ReadMacAddress(uint8_t mac[6]) override {
    ++reads;
    std::ofstream(out_file + ".ready") << "computing\n";
    if (hold) ::Sleep(INFINITE);
    ::Sleep(delay_ms);
    SystemDeviceIdSources().ReadMacAddress(mac);
  }
  bool ReadDiskId(std::string& s, std::string& m, std::string& r) override {
    return SystemDeviceIdSources().ReadDiskId(s, m, r);
  }
  std::string ReadCpuBrand() override { return SystemDeviceIdSources().ReadCpuBrand(); }
  std::optional<std::string> AppDataFolder() override { return appdata; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  static HelperSources sources;
  sources.appdata = argv[1];
  sources.out_file = argv[2];
  sources.delay_ms = static_cast<DWORD>(std::stoul(argv[3]));
  sources.hold = argc > 4 && std::string(argv[4]) == "hold";
  SetDeviceIdSources(&sources);
  const std::string id = VantorClient::VantorDeviceId();
  std::ofstream out(argv[2], std::ios::binary);
  out << id << "\n" << (sources.reads.load() > 0 ? 1 : 0) << "\n";
  return 0;
}
