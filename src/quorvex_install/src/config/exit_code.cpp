/*
 * Changes one shared atomic exit code through compare-and-swap, so threads that set it at once
 * cannot undo a stop's code. A failed exchange reloads `seen`, and each loop tests its rule again
 * on the fresh value.
 */
#include "config/exit_code.h"

#include "config/global_config.h"

void SetStoppedExitCode() {
  auto& code = g_global_config->exit_code;
  int32_t seen = code.load();
  while (seen != kExitStopTimedOut && !code.compare_exchange_weak(seen, kExitStopped)) {
  }
}

bool SetStopTimedOutExitCode() {
  auto& code = g_global_config->exit_code;
  int32_t seen = code.load();
  while (seen == 0 || seen == kExitStopped) {
    if (code.compare_exchange_weak(seen, kExitStopTimedOut)) return true;
  }
  return false;
}

bool ClearRecoveredExitCode(int32_t recovered) {
  int32_t expected = recovered;
  // The strong form matters: with no loop, a spurious failure would be taken for another code.
  if (!g_global_config->exit_code.compare_exchange_strong(expected, 0)) return false;
  g_global_config->SetDetailCode(0, 0);
  return true;
}

void SetFailureExitCode(int32_t code) {
  auto& current = g_global_config->exit_code;
  int32_t seen = current.load();
  while (seen != kExitStopped && seen != kExitStopTimedOut &&
         !current.compare_exchange_weak(seen, code)) {
  }
}
