#pragma once
// The 40 bytes at the very end of an installer file that say where the
// appended install JSON is and what its MD5 is:
//   offset 0: magic 0x0EF4 (16-bit), 2: JSON length L (32-bit), both
//   little-endian; 6: MD5 of the L bytes as 32 hex digits, NUL-terminated.
// The L JSON bytes end where the trailer begins.
#include <cstdint>
#include <string>

inline constexpr uint16_t kInstallConfigMagic = 0x0EF4;
inline constexpr size_t kInstallConfigTrailerSize = 40;
// No distribution carries a document anywhere near this; a larger length is
// a damaged trailer, not something to allocate.
inline constexpr uint32_t kMaxInstallConfigLength = 16u * 1024 * 1024;

enum class InstallConfigReadResult {
  kOk,
  kSizeFailed,       // the file could not be opened or measured
  kTrailerReadFailed,
  kMagicMismatch,    // wrong magic, or L = 0
  kJsonReadFailed,   // also an L that does not fit before the trailer
  kMd5Mismatch,
};

// Reads the install JSON appended to `path`. On kOk, `json_text` holds the
// text up to its first NUL byte.
InstallConfigReadResult ReadInstallConfigTrailer(const std::wstring& path,
                                                 std::string* json_text);
