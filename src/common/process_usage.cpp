/*
 * Measures other processes: the processor share through a meter kept for each process id, the
 * private memory by walking the address space.
 */
#include "common/process_usage.h"

#include "platform/process_util.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr uint16_t kNoValue = 0xFFFF;
constexpr auto kSampleGap = std::chrono::milliseconds(250);

}  // namespace

int32_t GetProcessCpuUsageByPid(uint32_t process_id) {
  if (process_id == 0) return -1;
  static std::mutex meters_lock;
  // Meters outlive the call because a share is worked out between two samples; a later request can
  // build on the earlier one. The lock is held through the pauses too, so requests run one after
  // another.
  static std::map<uint32_t, std::unique_ptr<ProcessCpuMeter>> meters;
  std::lock_guard lock(meters_lock);
  std::unique_ptr<ProcessCpuMeter>& meter = meters[process_id];
  if (!meter) meter = std::make_unique<ProcessCpuMeter>(process_id);
  for (int sample = 0; sample < 3; ++sample) {
    const uint16_t percent = GetProcessCpuUsage(*meter);
    if (percent != kNoValue) return static_cast<int32_t>(percent);
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + kSampleGap);
  }
  return -1;
}

uint64_t GetProcessPrivateMemoryKb(HANDLE process) {
  uint64_t total = 0;
  uintptr_t address = 0;
  // Steps from region to region until the query returns 0, which happens past the last user
  // address or on failure; a handle that cannot be queried gives 0.
  for (;;) {
    MEMORY_BASIC_INFORMATION region = {};
    if (::VirtualQueryEx(process, reinterpret_cast<const void*>(address), &region,
                         sizeof(region)) == 0)
      break;
    if (region.State == MEM_COMMIT &&
        (region.Type == MEM_PRIVATE ||
         (region.Type == MEM_IMAGE &&
          (region.Protect == PAGE_READWRITE || region.Protect == PAGE_WRITECOPY))))
      total += region.RegionSize;
    const uintptr_t next = reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    // Stops if the sum wraps around or does not move forward, which would otherwise loop for ever.
    if (next == 0 || next <= address) break;
    address = next;
  }
  return total >> 10;
}
