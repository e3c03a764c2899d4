#pragma once
// Digests of a whole file in lower-case hex, read in 1 KiB blocks and
// interruptible by the job's stop events (CANCELED).
#include <cstdio>
#include <string>

#include "download/download_options.h"

namespace rangedl {

// From a path: the file is opened for reading and closed again.
Result file_md5(const std::string& path, const DownloadOptions* options, std::string& out);
Result file_crc32(const std::string& path, const DownloadOptions* options, std::string& out);
Result file_sha1(const std::string& path, const DownloadOptions* options, std::string& out);
Result file_sha256(const std::string& path, const DownloadOptions* options, std::string& out);

// From an open file: read from offset 0, left open for its owner.
Result file_md5(FILE* file, const DownloadOptions* options, std::string& out);
Result file_crc32(FILE* file, const DownloadOptions* options, std::string& out);
Result file_sha1(FILE* file, const DownloadOptions* options, std::string& out);
Result file_sha256(FILE* file, const DownloadOptions* options, std::string& out);

// The digest of `type` (a HashType); CALCULATE_HASH_FAILED for another value.
Result file_hash(int32_t type, FILE* file, const DownloadOptions* options, std::string& out);
Result file_hash(int32_t type, const std::string& path, const DownloadOptions* options,
                 std::string& out);

}  // namespace rangedl
