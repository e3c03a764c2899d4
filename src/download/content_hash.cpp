/*
 * Computes MD5, CRC-32, SHA-1 or SHA-256 over a whole file. ReadBlocks does the reading for all of
 * them and hands each block to a lambda that updates the digest's own state. The path overloads
 * open the file through FromPath and pass it to the FILE* overloads, and file_hash picks the
 * function from a numeric type. The output string is assigned only on success, so after a failure
 * or a cancel the caller still has its old content.
 */
#include "download/content_hash.h"

#include <cstdint>
#include <cstdio>

#include "download/digests.h"
#include "download/file_util.h"
#include "download/sha1.h"

namespace rangedl {

namespace {

// Feeds the whole file to `update`; checks the stop events before each block
// so that a stop during a long hash ends within one block.
template <typename Update>
Result ReadBlocks(FILE* file, const DownloadOptions* options, Update update) {
  if (!file) return CALCULATE_HASH_FAILED;
  // The file may have been read or written before, so its position is reset; the 64-bit seek
  // matches files beyond 2 GiB. The position is not restored afterwards.
  if (_fseeki64(file, 0, SEEK_SET) != 0) return CALCULATE_HASH_FAILED;
  uint8_t block[1024];
  for (;;) {
    const size_t got = std::fread(block, 1, sizeof(block), file);
    // Zero bytes means either the end of the file or a read error; ferror after the loop tells
    // them apart. An empty file therefore succeeds and yields the digest of no data.
    if (got == 0) break;
    // Null options mean that the hash cannot be cancelled.
    if (options && options->stop_requested()) return CANCELED;
    update(block, got);
  }
  if (std::ferror(file)) return CALCULATE_HASH_FAILED;
  return SUCCESSED;
}

// The callers pass lambdas because the name of an overloaded function, such as file_md5, cannot be
// deduced as a template argument. The file is closed whatever the digest returns.
template <typename HashOpen>
Result FromPath(const std::string& path, const DownloadOptions* options, std::string& out,
                HashOpen hash_open) {
  FILE* file = open_file(path, "rb");
  if (!file) return CALCULATE_HASH_FAILED;
  const Result result = hash_open(file, options, out);
  std::fclose(file);
  return result;
}

}  // namespace

Result file_md5(FILE* file, const DownloadOptions* options, std::string& out) {
  Md5State ctx;
  md5_init(&ctx);
  const Result r = ReadBlocks(file, options, [&](const uint8_t* d, size_t n) { md5_update(&ctx, d, n); });
  if (r == SUCCESSED) out = md5_final_hex(&ctx);
  return r;
}

Result file_crc32(FILE* file, const DownloadOptions* options, std::string& out) {
  uint32_t crc = 0;
  const Result r = ReadBlocks(file, options, [&](const uint8_t* d, size_t n) { crc = crc32_update(crc, d, n); });
  if (r == SUCCESSED) {
    // Eight digits and the terminator. The zero padding keeps the width fixed: 0x1a2b becomes
    // "00001a2b".
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", static_cast<unsigned>(crc));
    out = text;
  }
  return r;
}

Result file_sha1(FILE* file, const DownloadOptions* options, std::string& out) {
  CSHA1 sha1;
  const Result r = ReadBlocks(file, options, [&](const uint8_t* d, size_t n) { sha1.Update(d, n); });
  if (r == SUCCESSED) {
    // Final must come before ReportHash, as it completes the digest that is reported.
    sha1.Final();
    out = sha1.ReportHash();
  }
  return r;
}

Result file_sha256(FILE* file, const DownloadOptions* options, std::string& out) {
  Sha256State ctx;
  sha256_init(&ctx);
  const Result r = ReadBlocks(file, options, [&](const uint8_t* d, size_t n) { sha256_update(&ctx, d, n); });
  if (r == SUCCESSED) out = sha256_final_hex(&ctx);
  return r;
}

Result file_md5(const std::string& path, const DownloadOptions* options, std::string& out) {
  return FromPath(path, options, out, [](FILE* f, const DownloadOptions* o, std::string& s) { return file_md5(f, o, s); });
}

Result file_crc32(const std::string& path, const DownloadOptions* options, std::string& out) {
  return FromPath(path, options, out, [](FILE* f, const DownloadOptions* o, std::string& s) { return file_crc32(f, o, s); });
}

Result file_sha1(const std::string& path, const DownloadOptions* options, std::string& out) {
  return FromPath(path, options, out, [](FILE* f, const DownloadOptions* o, std::string& s) { return file_sha1(f, o, s); });
}

Result file_sha256(const std::string& path, const DownloadOptions* options, std::string& out) {
  return FromPath(path, options, out, [](FILE* f, const DownloadOptions* o, std::string& s) { return file_sha256(f, o, s); });
}

Result file_hash(int32_t type, FILE* file, const DownloadOptions* options, std::string& out) {
  // The type is a plain integer, so values outside HashType can arrive and end in the default
  // case.
  switch (type) {
    case MD5: return file_md5(file, options, out);
    case CRC32: return file_crc32(file, options, out);
    case SHA1: return file_sha1(file, options, out);
    case SHA256: return file_sha256(file, options, out);
    default: return CALCULATE_HASH_FAILED;
  }
}

Result file_hash(int32_t type, const std::string& path, const DownloadOptions* options,
                 std::string& out) {
  // An unknown type is refused here before the file is opened.
  switch (type) {
    case MD5: return file_md5(path, options, out);
    case CRC32: return file_crc32(path, options, out);
    case SHA1: return file_sha1(path, options, out);
    case SHA256: return file_sha256(path, options, out);
    default: return CALCULATE_HASH_FAILED;
  }
}

}  // namespace rangedl
