#pragma once
// The rules of the process's exit code, which the install task, its front
// ends and the services it calls all set: a stop by request keeps its code
// against the failures and recoveries of the steps still running.
#include <cstdint>

// The exit codes of a stop by request: 102 for a run the stop ended, 103
// when the stop gave up waiting for the task. A task left running ends
// later through its cancel, which keeps the 103 the process ends with.
inline constexpr int32_t kExitStopped = 102;
inline constexpr int32_t kExitStopTimedOut = 103;
void SetStoppedExitCode();
// 0 or 102 become 103; false (and the code stays) for any other code.
bool SetStopTimedOutExitCode();
// A step that recovered gives back only the exit code it set itself (and
// then its detail code 0): a stop's 102 or 103 set meanwhile stays. True
// when the code went back to 0.
bool ClearRecoveredExitCode(int32_t recovered);
// A failing step's exit code, unless a stop's 102 or 103 is already there.
void SetFailureExitCode(int32_t code);
