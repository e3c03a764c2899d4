#pragma once
// The device id: 16 bytes derived from hardware fingerprints, kept in the
// profile "GlobalMgr.db" with the fingerprints it was made from, computed once
// per process and shared by the running instances of the executable.
#include <cstdint>
#include <optional>
#include <string>

// Where the generator reads the machine and keeps its profile. The real one
// asks the hardware and the shell; tests substitute recorded machines.
class DeviceIdSources {
 public:
  virtual ~DeviceIdSources() = default;
  virtual void ReadMacAddress(uint8_t mac[6]) = 0;
  // The first disk source that answers; false when none does.
  virtual bool ReadDiskId(std::string& serial, std::string& model, std::string& revision) = 0;
  virtual std::string ReadCpuBrand() = 0;
  // The roaming application-data folder (ANSI); none when the shell has none.
  virtual std::optional<std::string> AppDataFolder() = 0;
};

DeviceIdSources& SystemDeviceIdSources();
// Null restores the system sources. Only for tests and their helper programs,
// before the first id is asked for.
void SetDeviceIdSources(DeviceIdSources* sources);

// Fills the process's id text once; later calls do nothing.
void GetDeviceIdOnce();
// 32 lower-case hex digits.
const std::string& DeviceIdText();

// How long a starting process waits for another one that is computing the
// shared id before it computes its own.
inline constexpr unsigned kSharedDeviceIdWaitMs = 5000;

namespace XjMacID {

class CSeqIDGenerator {
 public:
  explicit CSeqIDGenerator(DeviceIdSources& sources);
  virtual ~CSeqIDGenerator() = default;

  // Reuses the stored id while the machine still matches its fingerprints,
  // otherwise computes a new one and stores it.
  void Generate(uint8_t id[16]);

 private:
  DeviceIdSources& sources_;
};

}  // namespace XjMacID
