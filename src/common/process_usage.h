#pragma once
// Processor share and private memory of other processes, for the diagnosis log.
#include <windows.h>

#include <cstdint>

// 0..100, or -1 for process id 0 or when no value came within three samples
// 250 ms apart (the first request for a process needs two samples).
int32_t GetProcessCpuUsageByPid(uint32_t process_id);

// Committed private memory plus committed writable image memory, in KiB. The
// handle needs query rights; the caller closes it.
uint64_t GetProcessPrivateMemoryKb(HANDLE process);
