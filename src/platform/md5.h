#pragma once
// MD5 (RFC 1321) with upper-case hexadecimal digests.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

struct Md5Context {
  uint32_t state[4];
  uint32_t count[2];  // message length in bits, low word first
  uint8_t buffer[64];
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const uint8_t* data, size_t length);
void Md5Final(uint8_t digest[16], Md5Context* context);
void Md5Transform(uint32_t state[4], const uint8_t block[64]);

std::string HexEncode(std::span<const uint8_t> bytes);
std::string Md5Hex(const void* data, int32_t length);
// Digest of a file's content, or "null" when it cannot be opened or read.
std::string Md5FileHex(const std::filesystem::path& path);
// Digest of an open file's whole content, read from its start through the
// handle (a HANDLE opened for reading), or "null" when it cannot be read.
std::string Md5HandleHex(void* file);
