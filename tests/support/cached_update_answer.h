#pragma once
// The update answer cached for a channel, forgotten in both places it may be
// kept for the product that ClientPaths names: the user's table (OTable.db),
// where an unelevated run keeps it, and the machine hive, where an elevated
// one does. For programs that link the remote library.
#include "common/remote/oem_table.h"

#include <cstdint>

namespace testsupport {

inline void ForgetCachedUpdateAnswer(uint64_t channel) {
  oem::OemTable().Delete(oem::ClientUpdateInfoKey(channel));
  oem::MachineUpdateCache().Delete(oem::ClientUpdateInfoKey(channel));
}

}  // namespace testsupport
