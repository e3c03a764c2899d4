/*
 * Computes SHA-1 over input that arrives in pieces of any length. Update collects bytes in a
 * 64-byte buffer and hands each full block to Transform, which folds it into the five state words.
 * Final pads through the same Update path and stores the digest that ReportHash prints. Call Reset
 * before hashing another message, because Final leaves the padding in the state.
 */
#include "download/sha1.h"

#include "download/digests.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace rangedl {

namespace {

// bits must stay within 1 to 31, as a shift by 32 is undefined.
uint32_t Rol(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

}  // namespace

CSHA1::CSHA1() { Reset(); }

CSHA1::~CSHA1() { Reset(); }

void CSHA1::Reset() {
  state_[0] = 0x67452301u;
  state_[1] = 0xEFCDAB89u;
  state_[2] = 0x98BADCFEu;
  state_[3] = 0x10325476u;
  state_[4] = 0xC3D2E1F0u;
  count_[0] = count_[1] = 0;
  std::memset(buffer_, 0, sizeof(buffer_));
  std::memset(digest_, 0, sizeof(digest_));
}

void CSHA1::Transform(const uint8_t block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    // Words are read big-endian whatever the host order: bytes 01 02 03 04 become 0x01020304.
    w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) |
           (uint32_t(block[4 * i + 2]) << 8) | uint32_t(block[4 * i + 3]);
  }
  for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const uint32_t t = Rol(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = t;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
}

void CSHA1::Update(const uint8_t* data, size_t length) {
  // Bits to bytes, modulo the block: after 70 bytes the count is 560 and used is 6.
  size_t used = (count_[0] >> 3) & 63;
  const uint64_t bits = (uint64_t(count_[1]) << 32 | count_[0]) + uint64_t(length) * 8;
  count_[0] = static_cast<uint32_t>(bits);
  count_[1] = static_cast<uint32_t>(bits >> 32);
  while (length > 0) {
    const size_t take = std::min<size_t>(64 - used, length);
    std::memcpy(buffer_ + used, data, take);
    used += take;
    data += take;
    length -= take;
    if (used == 64) {
      Transform(buffer_);
      used = 0;
    }
  }
}

void CSHA1::Final() {
  // The length is saved before padding, since each padding Update also advances count_.
  uint8_t length_bytes[8];
  for (int i = 0; i < 4; ++i) {
    length_bytes[i] = static_cast<uint8_t>(count_[1] >> (24 - 8 * i));
    length_bytes[4 + i] = static_cast<uint8_t>(count_[0] >> (24 - 8 * i));
  }
  const uint8_t pad_first = 0x80;
  const uint8_t zero = 0;
  // For a 3-byte message, 0x80 makes 4 bytes, 52 zeros reach 56, and the length completes the
  // block at 64.
  Update(&pad_first, 1);
  while (((count_[0] >> 3) & 63) != 56) Update(&zero, 1);
  Update(length_bytes, 8);
  for (int i = 0; i < 20; ++i) digest_[i] = static_cast<uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
}

std::string CSHA1::ReportHash() const { return hex_lower(digest_, sizeof(digest_)); }

}  // namespace rangedl
