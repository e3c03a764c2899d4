/*
 * Encrypts and decrypts byte strings with XXTEA and carries the result as Base64 text. On the way
 * out the bytes are packed into little-endian words, the plaintext length is added as a last word,
 * EncryptWords mixes the block in place and Base64Encode writes it as text; the way back runs the
 * steps in reverse. The length word is also the check on the result: a wrong key or damaged data
 * is noticed only when that word does not fit the block.
 */
#include "platform/xxtea.h"

#include <array>

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;

// Takes the first 16 bytes of the text as four little-endian words: "abcd" gives 0x64636261 as the
// first. Longer text is cut off there, shorter text is filled up with zero bytes.
std::array<uint32_t, 4> MakeKey(std::string_view text) {
  uint8_t bytes[16] = {};
  for (size_t i = 0; i < 16 && i < text.size(); ++i) bytes[i] = static_cast<uint8_t>(text[i]);
  std::array<uint32_t, 4> key{};
  for (int i = 0; i < 4; ++i)
    key[i] = uint32_t(bytes[i * 4]) | (uint32_t(bytes[i * 4 + 1]) << 8) |
             (uint32_t(bytes[i * 4 + 2]) << 16) | (uint32_t(bytes[i * 4 + 3]) << 24);
  return key;
}

std::vector<uint32_t> ToWords(const uint8_t* data, size_t length) {
  std::vector<uint32_t> words((length + 3) / 4, 0);
  for (size_t i = 0; i < length; ++i) words[i / 4] |= uint32_t(data[i]) << ((i % 4) * 8);
  return words;
}

std::vector<uint8_t> ToBytes(const std::vector<uint32_t>& words, size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(words[i / 4] >> ((i % 4) * 8));
  return bytes;
}

// `y` is the word after the one being changed and `z` the word before it, both cyclic. Decryption
// must pass the same values as encryption did for a word, or its subtraction does not undo the
// addition.
uint32_t Mx(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e,
            const std::array<uint32_t, 4>& k) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void EncryptWords(std::vector<uint32_t>& v, const std::array<uint32_t, 4>& k) {
  const size_t n = v.size();
  if (n < 2) return;
  // Short blocks get more rounds: 2 words give 6 + 26 = 32, 3 words 6 + 17 = 23, and from 53 words
  // on it is 6.
  uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n);
  uint32_t sum = 0;
  uint32_t z = v[n - 1];
  while (rounds-- > 0) {
    sum += kDelta;
    const uint32_t e = (sum >> 2) & 3;
    size_t p = 0;
    for (; p < n - 1; ++p) {
      const uint32_t y = v[p + 1];
      z = v[p] += Mx(sum, y, z, p, e, k);
    }
    // The last word's right neighbour is the first, already changed in this round. `p` has left
    // the loop at n - 1, which Mx needs for the key index.
    const uint32_t y = v[0];
    z = v[n - 1] += Mx(sum, y, z, p, e, k);
  }
}

void DecryptWords(std::vector<uint32_t>& v, const std::array<uint32_t, 4>& k) {
  const size_t n = v.size();
  if (n < 2) return;
  const uint32_t rounds = 6 + 52 / static_cast<uint32_t>(n);
  // Starts at the sum encryption ended with, modulo 2^32, and counts down. kDelta is odd, so zero
  // is reached after exactly `rounds` steps and not before.
  uint32_t sum = rounds * kDelta;
  uint32_t y = v[0];
  while (sum != 0) {
    const uint32_t e = (sum >> 2) & 3;
    size_t p = n - 1;
    for (; p > 0; --p) {
      const uint32_t z = v[p - 1];
      y = v[p] -= Mx(sum, y, z, p, e, k);
    }
    const uint32_t z = v[n - 1];
    y = v[0] -= Mx(sum, y, z, p, e, k);
    sum -= kDelta;
  }
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;  // outside the alphabet: not detected, decodes to meaningless bits
}

}  // namespace

std::optional<std::vector<uint8_t>> XxteaEncrypt(const void* data, size_t length,
                                                 std::string_view key) {
  if (data == nullptr || length == 0 || length > 0xFFFFFFFFu) return std::nullopt;
  std::vector<uint32_t> words = ToWords(static_cast<const uint8_t*>(data), length);
  // With at least one data word before it, the length word brings the block to the two words below
  // which EncryptWords does nothing.
  words.push_back(static_cast<uint32_t>(length));
  EncryptWords(words, MakeKey(key));
  return ToBytes(words, words.size() * 4);
}

std::optional<std::vector<uint8_t>> XxteaDecrypt(const void* data, size_t length,
                                                 std::string_view key) {
  if (data == nullptr || length == 0) return std::nullopt;
  std::vector<uint32_t> words = ToWords(static_cast<const uint8_t*>(data), length);
  DecryptWords(words, MakeKey(key));
  const uint64_t n = words.size();
  const uint64_t m = words.back();
  // The length must end inside the last data word. With n = 3 there are two data words, so it lies
  // between 5 and 8. A single word fails on 4 * n < 7, before 4 * n - 7 can wrap around.
  if (4 * n < 7 || m < 4 * n - 7 || m > 4 * n - 4) return std::nullopt;
  return ToBytes(words, static_cast<size_t>(m));
}

std::string Base64Encode(const uint8_t* data, size_t length) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < length; i += 3) {
    const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // What remains is 1 or 2 bytes, padded to a full group: the single byte 0x4D gives "TQ==".
  if (length - i == 1) {
    const uint32_t v = uint32_t(data[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (length - i == 2) {
    const uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string XxteaEncryptBase64(std::string_view key, std::string_view text) {
  auto cipher = XxteaEncrypt(text.data(), text.size(), key);
  if (!cipher) return {};
  return Base64Encode(cipher->data(), cipher->size());
}

std::string Base64DecodeXxteaDecrypt(std::string_view key, std::string_view base64) {
  const size_t nul = base64.find('\0');
  if (nul != std::string_view::npos) base64 = base64.substr(0, nul);
  if (base64.empty() || base64.size() % 4 != 0) return {};
  std::vector<uint8_t> bytes;
  bytes.reserve(base64.size() / 4 * 3);
  for (size_t i = 0; i < base64.size(); i += 4) {
    const uint32_t v = (uint32_t(Base64Value(base64[i])) << 18) |
                       (uint32_t(Base64Value(base64[i + 1])) << 12) |
                       (uint32_t(Base64Value(base64[i + 2])) << 6) | uint32_t(Base64Value(base64[i + 3]));
    bytes.push_back(static_cast<uint8_t>(v >> 16));
    // Padding decides how many bytes a group gives: "=" in the third place leaves one, in the
    // fourth two.
    if (base64[i + 2] == '=') continue;
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    if (base64[i + 3] == '=') continue;
    bytes.push_back(static_cast<uint8_t>(v));
  }
  if (bytes.empty()) return {};
  auto plain = XxteaDecrypt(bytes.data(), bytes.size(), key);
  if (!plain) return {};
  return std::string(plain->begin(), plain->end());
}
