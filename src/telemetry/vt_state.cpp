/*
 * Writes through RegWriteQword and passes its result on; a state of -1 becomes 0xFFFFFFFFFFFFFFFF.
 */
#include "telemetry/vt_state.h"

#include "platform/client_paths.h"
#include "platform/registry.h"

bool WriteVtState(int32_t state) {
  return RegWriteQword(HKEY_LOCAL_MACHINE,
                       ClientPaths::Instance().GetRegistryKey(ComponentKind::kData), L"VtState",
                       static_cast<int64_t>(state));
}
