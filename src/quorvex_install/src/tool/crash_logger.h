#pragma once
// The last-resort record of faults: every exception raised in the process,
// also one caught later, leaves one "Crash!!!" line in the installer log.
#include <windows.h>

#include <cstddef>
#include <cstdint>

// The vectored handler. It never blocks and never allocates: it stores a
// fixed-size record that a mover thread hands to the installer log. Returns
// EXCEPTION_CONTINUE_SEARCH and changes nothing.
LONG CALLBACK ExceptionHandler(EXCEPTION_POINTERS* info);

// Adds ExceptionHandler as the last vectored handler (once per process) and
// starts the mover.
void InstallCrashHandler();
// Writes the queued records to the log and stops the mover; call before the
// log stops.
void StopCrashHandler();

// "Crash!!!, exception code: <code>, exception address: 0x<hex>" into `out`
// (NUL-terminated, cut to fit); the length written.
size_t FormatCrashRecord(uint32_t code, uint64_t address, char* out, size_t size);
