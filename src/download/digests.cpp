/*
 * Implements MD5, SHA-256 and CRC-32 without a crypto library. Both hashes run init, any number of
 * updates, then final: BlockUpdate collects the input into 64-byte blocks for the transform, and
 * PadWithBitLength closes the message through the same update path. The final step changes the
 * state, so a context needs a new init before it can hash another message. CRC-32 needs no
 * context, as the caller carries the running value from block to block.
 */
#include "download/digests.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace rangedl {

std::string hex_lower(const uint8_t* bytes, size_t count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // The high half goes first, so 0xA7 becomes "a7".
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

namespace {

// The shift must be 1 to 31, because shifting a 32-bit value by 32 is undefined. The callers here
// use constants from 2 to 25.
uint32_t Rol(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }
uint32_t Ror(uint32_t v, int s) { return (v >> s) | (v << (32 - s)); }

// Feeds 64-byte blocks to `transform`, keeping the remainder in the buffer.
template <typename Ctx, typename Transform>
void BlockUpdate(Ctx* ctx, const uint8_t* data, size_t length, Transform transform) {
  // The fill level of the buffer is derived from the total length, so length must be read before
  // it is increased.
  size_t used = static_cast<size_t>(ctx->length % 64);
  ctx->length += length;
  while (length > 0) {
    // With 60 bytes buffered and 10 more arriving, 4 complete the block and the other 6 start the
    // next one. Any split of the input thus gives the same digest.
    const size_t take = std::min<size_t>(64 - used, length);
    std::memcpy(ctx->buffer + used, data, take);
    used += take;
    data += take;
    length -= take;
    if (used == 64) {
      transform(ctx, ctx->buffer);
      used = 0;
    }
  }
}

// --- MD5 ---

const uint32_t kMd5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Rotation amounts by step: each group of 16 steps repeats its own four values.
const int kMd5S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

void Md5Transform(Md5State* ctx, const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    // MD5 reads its words little-endian: bytes 01 02 03 04 become 0x04030201. Building them by
    // shifts works on any host byte order and alignment.
    m[i] = uint32_t(block[4 * i]) | (uint32_t(block[4 * i + 1]) << 8) |
           (uint32_t(block[4 * i + 2]) << 16) | (uint32_t(block[4 * i + 3]) << 24);
  }
  uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each group of 16 steps has its own mixing function f and its own order g of the message
    // words. In the second group, step 16 takes word 81 % 16 = 1 and step 17 takes word 86 % 16 =
    // 6.
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // Computed before the registers move along, since it needs the old values of all four.
    const uint32_t next = b + Rol(a + f + kMd5K[i] + m[g], kMd5S[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adding to the previous state, not replacing it, chains this block to the ones before.
  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;
}

// --- SHA-256 ---

const uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

void Sha256Transform(Sha256State* ctx, const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // SHA-256 reads its words big-endian, the reverse of MD5: bytes 01 02 03 04 become 0x01020304.
    w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) |
           (uint32_t(block[4 * i + 2]) << 8) | uint32_t(block[4 * i + 3]);
  }
  // Stretches the 16 message words to 64, one for each round. Each new word depends on those 2, 7,
  // 15 and 16 places back, so they must be filled in ascending order.
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Ror(w[i - 15], 7) ^ Ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Ror(w[i - 2], 17) ^ Ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
  uint32_t e = ctx->state[4], f = ctx->state[5], g = ctx->state[6], h = ctx->state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t s1 = Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25);
    const uint32_t ch = (e & f) ^ (~e & g);
    // t1 and t2 use the old registers and must both be complete before the shift below. The moves
    // run from h up to a so that no value is overwritten before it is copied.
    const uint32_t t1 = h + s1 + ch + kSha256K[i] + w[i];
    const uint32_t s0 = Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22);
    const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    const uint32_t t2 = s0 + maj;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;
  ctx->state[4] += e;
  ctx->state[5] += f;
  ctx->state[6] += g;
  ctx->state[7] += h;
}

// The closing padding of both digests: 0x80, zeros up to 56 bytes into a
// block, then the message length in bits over the last 8 bytes.
template <class State>
void PadWithBitLength(State* ctx, void (*update)(State*, const uint8_t*, size_t), bool big_endian) {
  // Taken before padding, because the updates below increase ctx->length.
  const uint64_t bits = ctx->length * 8;
  const uint8_t pad_first = 0x80, zero = 0;
  // The 0x80 byte is added even when the message already ends at byte 56. A 3-byte message gets 52
  // zeros and fills one block; a 60-byte one has no room left for the length, gets 59 zeros and
  // fills two.
  update(ctx, &pad_first, 1);
  while (ctx->length % 64 != 56) update(ctx, &zero, 1);
  uint8_t length_bytes[8];
  // For 3 bytes, or 24 bits, 0x18 is the last byte in big-endian order and the first in
  // little-endian.
  for (int i = 0; i < 8; ++i) length_bytes[i] = static_cast<uint8_t>(bits >> (big_endian ? 56 - 8 * i : 8 * i));
  // These 8 bytes complete the block, so the last transform has run when this returns.
  update(ctx, length_bytes, 8);
}

}  // namespace

void md5_init(Md5State* ctx) {
  ctx->state[0] = 0x67452301u;
  ctx->state[1] = 0xefcdab89u;
  ctx->state[2] = 0x98badcfeu;
  ctx->state[3] = 0x10325476u;
  ctx->length = 0;
  std::memset(ctx->buffer, 0, sizeof(ctx->buffer));
}

void md5_update(Md5State* ctx, const uint8_t* data, size_t length) {
  BlockUpdate(ctx, data, length, Md5Transform);
}

std::string md5_final_hex(Md5State* ctx) {
  PadWithBitLength(ctx, md5_update, /*big_endian=*/false);
  uint8_t digest[16];
  // The lowest byte of each word comes first: 0x67452301 is written as 01 23 45 67.
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(ctx->state[i / 4] >> (8 * (i % 4)));
  return hex_lower(digest, 16);
}

void sha256_init(Sha256State* ctx) {
  static const uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(ctx->state, kInit, sizeof(kInit));
  ctx->length = 0;
  std::memset(ctx->buffer, 0, sizeof(ctx->buffer));
}

void sha256_update(Sha256State* ctx, const uint8_t* data, size_t length) {
  BlockUpdate(ctx, data, length, Sha256Transform);
}

std::string sha256_final_hex(Sha256State* ctx) {
  PadWithBitLength(ctx, sha256_update, /*big_endian=*/true);
  uint8_t digest[32];
  // Here the highest byte of each word comes first: 0x6a09e667 is written as 6a 09 e6 67.
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<uint8_t>(ctx->state[i / 4] >> (24 - 8 * (i % 4)));
  return hex_lower(digest, 32);
}

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t length) {
  // Built on the first call and shared afterwards; the initialisation of a local static is
  // thread-safe.
  static const auto kTable = [] {
    struct Table {
      uint32_t v[256];
    } table{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Bits are handled lowest first, so the register shifts right and the polynomial is in its
      // reflected form.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table.v[n] = c;
    }
    return table;
  }();
  // Undoes the inversion at the end of the previous call, so feeding a file in blocks equals one
  // pass over it. A start value of 0 becomes all ones, and a zero length returns crc unchanged.
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = kTable.v[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace rangedl
