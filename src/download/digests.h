#pragma once
// The other digests of the final file check: MD5 (RFC 1321), SHA-256
// (FIPS 180-4) and the CRC-32 of zlib and PNG.
#include <cstddef>
#include <cstdint>
#include <string>

namespace rangedl {

// Lower-case hex of a digest's bytes, as the engine reports every hash.
std::string hex_lower(const uint8_t* bytes, size_t count);

struct Md5State {
  uint32_t state[4];
  uint64_t length;  // bytes
  uint8_t buffer[64];
};
void md5_init(Md5State* ctx);
void md5_update(Md5State* ctx, const uint8_t* data, size_t length);
std::string md5_final_hex(Md5State* ctx);

struct Sha256State {
  uint32_t state[8];
  uint64_t length;  // bytes
  uint8_t buffer[64];
};
void sha256_init(Sha256State* ctx);
void sha256_update(Sha256State* ctx, const uint8_t* data, size_t length);
std::string sha256_final_hex(Sha256State* ctx);

// Running CRC-32: start with 0, feed blocks, the value is the checksum.
uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t length);

}  // namespace rangedl
