/*
 * Derives a yes or no from the kind number of the process's SDK channel and logs it on the first
 * call.
 */
#include "common/ostra_brix.h"

#include "common/inspect_host.h"
#include "common/sdk_channel.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"

#include <mutex>

namespace ostra_brix {

bool OstraBrix::isBrix() {
  static const int kind = GetSdkChannel()->GetIdInfo().kind;
  // Kind 1 alone means no; every other number counts as Brix.
  static const bool brix = kind != 1;
  static std::once_flag logged;
  std::call_once(logged, [] {
    INSTALL_LOG_AS("operator ()", "[{}]process \"{}\" isBrix: {}, sdk_channel: {}",
                   "ostra_brix::OstraBrix::isBrix",
                   WideToUtf8(inspect::Host().CurrentModuleFile()), brix ? "true" : "false", kind);
  });
  return brix;
}

}  // namespace ostra_brix
