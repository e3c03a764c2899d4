/*
 * Computes MD5 digests by two routes that share only the hexadecimal step. Memory goes through
 * Md5Init, Md5Update and Md5Final in that order, with Md5Transform taking in each 64-byte block;
 * files and handles are read in chunks and digested by libcrypto. Both routes end in HexEncode, so
 * their results compare as text. The file functions report failure as the word "null", which a
 * caller must tell apart from a digest.
 */
#include "platform/md5.h"

#include "platform/scoped_handle.h"

#include <openssl/evp.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Holds for n from 1 to 31 only, since a shift by 32 is undefined; the amounts in kShift run from
// 4 to 23.
constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// A bitwise choice: where a bit of x is 1 the result takes y, elsewhere z.
constexpr uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
// The same choice steered by z: x where its bit is 1, else y.
constexpr uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
constexpr uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
constexpr uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One row for each round of 16 steps, indexed by the step number.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// Entry i is the integer part of 2^32 times |sin(i + 1)|, with the angle in radians.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

// Writes the low byte first whatever the machine's byte order: 0x67452301 becomes 01 23 45 67.
void Encode(uint8_t* out, const uint32_t* in, size_t words) {
  for (size_t i = 0; i < words; ++i) {
    out[i * 4] = static_cast<uint8_t>(in[i]);
    out[i * 4 + 1] = static_cast<uint8_t>(in[i] >> 8);
    out[i * 4 + 2] = static_cast<uint8_t>(in[i] >> 16);
    out[i * 4 + 3] = static_cast<uint8_t>(in[i] >> 24);
  }
}

}  // namespace

// Must run before the first Md5Update, and again before a context is reused after Md5Final.
void Md5Init(Md5Context* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  // Words are put together byte by byte, so the block needs no alignment and Md5Update can pass
  // pointers straight into the caller's data.
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[i * 4]) | (uint32_t(block[i * 4 + 1]) << 8) |
           (uint32_t(block[i * 4 + 2]) << 16) | (uint32_t(block[i * 4 + 3]) << 24);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = F(b, c, d);
      g = i;
    } else if (i < 32) {
      f = G(b, c, d);
      // Each round visits all 16 words in another order: step 16 reads word 81 % 16 = 1, step 17
      // reads word 6.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = H(b, c, d);
      g = (3 * i + 5) % 16;
    } else {
      f = I(b, c, d);
      g = (7 * i) % 16;
    }
    // Worked out before the four variables shift along, because it needs the old a and b. The
    // unsigned sums wrap at 2^32, as MD5 requires.
    const uint32_t next = b + Rotl(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adding to the old state, not replacing it, chains this block to those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void Md5Update(Md5Context* context, const uint8_t* data, size_t length) {
  // Bits to bytes, modulo 64: how many bytes wait in the buffer from earlier calls.
  size_t index = (context->count[0] >> 3) & 0x3F;
  // Adding in 64 bits carries an overflow of the low word into the high one.
  const uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) +
                        (uint64_t(length) << 3);
  context->count[0] = static_cast<uint32_t>(bits);
  context->count[1] = static_cast<uint32_t>(bits >> 32);
  const size_t part = 64 - index;
  size_t i = 0;
  // With 10 bytes waiting and 200 new ones, part is 54: one block is completed from the buffer,
  // two are read directly from offsets 54 and 118, and the 18 bytes from offset 182 stay for the
  // next call.
  if (length >= part) {
    std::memcpy(&context->buffer[index], data, part);
    Md5Transform(context->state, context->buffer);
    for (i = part; i + 63 < length; i += 64) Md5Transform(context->state, &data[i]);
    index = 0;
  }
  if (length > i) std::memcpy(&context->buffer[index], &data[i], length - i);
}

void Md5Final(uint8_t digest[16], Md5Context* context) {
  static const uint8_t kPadding[64] = {0x80};
  uint8_t bits[8];
  // The length is saved before padding, since Md5Update counts the padding bytes too.
  Encode(bits, context->count, 2);
  const size_t index = (context->count[0] >> 3) & 0x3F;
  // Pads to 56 bytes modulo 64, leaving 8 for the length. At least one byte is needed for the 0x80
  // mark: index 55 gives 1, while index 56 gives 64 and spills into another block.
  const size_t pad = index < 56 ? 56 - index : 120 - index;
  Md5Update(context, kPadding, pad);
  Md5Update(context, bits, 8);
  Encode(digest, context->state, 4);
  std::memset(context, 0, sizeof(*context));
}

std::string HexEncode(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

std::string Md5Hex(const void* data, int32_t length) {
  Md5Context context;
  Md5Init(&context);
  // Null data or a length of zero or less gives the digest of the empty message, not an error.
  if (data && length > 0)
    Md5Update(&context, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
  uint8_t digest[16];
  Md5Final(digest, &context);
  return HexEncode(digest);
}

std::string Md5FileHex(const std::filesystem::path& path) {
  // Opened through the wide path: archives may sit under folders the ANSI code
  // page cannot name.
  platform::ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return "null";
  return Md5HandleHex(file.Get());
}

std::string Md5HandleHex(void* file) {
  // The handle's position is moved to the start and then to the end by reading; the caller's
  // former position is not restored.
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return "null";
  // Archives run to hundreds of megabytes and are checked while the user
  // waits: libcrypto's digest runs about twice as fast as the portable one
  // above, and large reads keep the per-call cost of ReadFile under Wine low.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return "null";
  std::vector<uint8_t> block;
  try {
    block.resize(1 << 20);
  } catch (const std::bad_alloc&) {
    return "null";
  }
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &read, nullptr))
      return "null";  // a read error is no digest of the file
    // A successful read of zero bytes marks the end of the file.
    if (read == 0) break;
    if (EVP_DigestUpdate(context.get(), block.data(), read) != 1) return "null";
  }
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 16) return "null";
  return HexEncode(std::span<const uint8_t>(digest, length));
}
