#pragma once
// Readings of the machine from which the device id is made: the MAC address
// of the preferred network adapter, the identity of a fixed disk and the
// processor brand. No source fails towards its caller.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace XjMacID {

// One opened drive or controller. The disk sources reach the hardware only
// through this, so recorded answers can stand in for drives Wine lacks.
class DiskDevice {
 public:
  virtual ~DiskDevice() = default;
  virtual bool Control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                       DWORD* returned) = 0;
};

class DiskDeviceOpener {
 public:
  virtual ~DiskDeviceOpener() = default;
  // Null when the device cannot be opened.
  virtual std::unique_ptr<DiskDevice> Open(const std::string& path, DWORD access,
                                           DWORD share) = 0;
};

// CreateFileA and DeviceIoControl.
DiskDeviceOpener& SystemDiskDevices();

// Always true; the fallback address 1a2b3c4d5e6f when no adapter answers.
bool GetMacAddress(uint8_t mac[6]);
bool GetAdapterMacByRank(uint8_t mac[6]);

// 0 is the best: a wired PCI card; then 1 wireless, 2 other wired, 3 unknown.
int AdapterRank(std::optional<DWORD> media_sub_type, const std::optional<std::string>& pnp_id);

struct AdapterCandidate {
  uint32_t type = 0;  // IP_ADAPTER_INFO Type
  uint8_t address[6] = {};
  int rank = 3;
};
// The first adapter with an address, replaced only by a better-ranked
// Ethernet or PPP adapter. True when the chosen address is not all zero.
bool ChooseAdapterMac(const std::vector<AdapterCandidate>& adapters, uint8_t mac[6]);

bool GetDiskIdBySmart(std::string& serial, std::string& model, std::string& revision,
                      DiskDeviceOpener& devices = SystemDiskDevices());
bool GetDiskIdByScsi(std::string& serial, std::string& model, std::string& revision,
                     DiskDeviceOpener& devices = SystemDiskDevices());
bool GetDiskIdByStorageQuery(std::string& serial, std::string& model, std::string& revision,
                             DiskDeviceOpener& devices = SystemDiskDevices());
bool GetDiskIdBySmartPlain(std::string& serial, std::string& model, std::string& revision,
                           DiskDeviceOpener& devices = SystemDiskDevices());

// The ATA string of IDENTIFY words first..last (high byte first), without
// trailing blanks.
std::string IdentifyWordsToString(const uint8_t* identify, int first_word, int last_word);

// A text field of a storage device descriptor of `size` bytes. Reads never
// leave the descriptor and the text is cut to 255 characters.
std::string DecodeDescriptorString(const uint8_t* descriptor, size_t size, int64_t offset,
                                   bool flip, char out[256]);

std::string GetCpuBrand();

}  // namespace XjMacID
