/*
 * Encrypts and decrypts single 16-byte blocks in place, using substitution tables that are
 * computed, not typed in. AesKeyExpansion must run first; its 176 bytes then serve both
 * directions. A block is held column by column, so the byte in row r of column c is at 4 * c + r,
 * and all the row and column steps rely on that. The tables are built on first use and only read
 * afterwards.
 */
#include "report/aes128.h"

#include <array>

namespace {

// Doubles a value in GF(2^8). When the top bit is shifted out, 0x1B folds it back in: 0x57 gives
// 0xAE, and 0xAE gives 0x5C ^ 0x1B = 0x47.
constexpr uint8_t XTime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Adds up the doublings of a that the bits of b select, with XOR as addition. Multiply(3, 3) takes
// 3 and then 6, which gives 5.
constexpr uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t result = 0;
  while (b) {
    if (b & 1) result ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return result;
}

// The S-box from its definition: the multiplicative inverse in GF(2^8)
// followed by the affine map.
struct Tables {
  std::array<uint8_t, 256> sbox{};
  std::array<uint8_t, 256> inverse{};
  // Zero has no inverse and keeps 0, so its entry is 0x63. For 1 the value and its four rotations
  // give 0x1F, and 0x1F ^ 0x63 = 0x7C.
  constexpr Tables() {
    for (int x = 0; x < 256; ++x) {
      uint8_t inv = 0;
      for (int y = 1; y < 256 && x != 0; ++y)
        if (Multiply(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
          inv = static_cast<uint8_t>(y);
          break;
        }
      uint8_t s = inv;
      for (int i = 1; i < 5; ++i) s ^= static_cast<uint8_t>((inv << i) | (inv >> (8 - i)));
      s ^= 0x63;
      sbox[x] = s;
      inverse[s] = static_cast<uint8_t>(x);
    }
  }
};

const Tables& AesTables() {
  static const Tables tables;
  return tables;
}

void AddRoundKey(uint8_t state[16], const uint8_t* round_key) {
  for (int i = 0; i < 16; ++i) state[i] ^= round_key[i];
}

// Row r moves left by r columns, so byte 1 comes from byte 5. The copy is needed because sources
// would be overwritten before they are read.
void ShiftRows(uint8_t s[16]) {
  uint8_t t[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t[4 * c + r] = s[4 * ((c + r) % 4) + r];
  for (int i = 0; i < 16; ++i) s[i] = t[i];
}

void InvShiftRows(uint8_t s[16]) {
  uint8_t t[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t[4 * ((c + r) % 4) + r] = s[4 * c + r];
  for (int i = 0; i < 16; ++i) s[i] = t[i];
}

void MixColumns(uint8_t s[16]) {
  for (int c = 0; c < 4; ++c) {
    uint8_t* col = s + 4 * c;
    // All four inputs are saved first, since each output needs every one of them. Times three is
    // written as XTime(a) ^ a.
    const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    col[0] = static_cast<uint8_t>(XTime(a0) ^ XTime(a1) ^ a1 ^ a2 ^ a3);
    col[1] = static_cast<uint8_t>(a0 ^ XTime(a1) ^ XTime(a2) ^ a2 ^ a3);
    col[2] = static_cast<uint8_t>(a0 ^ a1 ^ XTime(a2) ^ XTime(a3) ^ a3);
    col[3] = static_cast<uint8_t>(XTime(a0) ^ a0 ^ a1 ^ a2 ^ XTime(a3));
  }
}

void InvMixColumns(uint8_t s[16]) {
  for (int c = 0; c < 4; ++c) {
    uint8_t* col = s + 4 * c;
    const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    col[0] = Multiply(a0, 14) ^ Multiply(a1, 11) ^ Multiply(a2, 13) ^ Multiply(a3, 9);
    col[1] = Multiply(a0, 9) ^ Multiply(a1, 14) ^ Multiply(a2, 11) ^ Multiply(a3, 13);
    col[2] = Multiply(a0, 13) ^ Multiply(a1, 9) ^ Multiply(a2, 14) ^ Multiply(a3, 11);
    col[3] = Multiply(a0, 11) ^ Multiply(a1, 13) ^ Multiply(a2, 9) ^ Multiply(a3, 14);
  }
}

}  // namespace

void AesKeyExpansion(const uint8_t key[16], uint8_t w[176]) {
  const auto& sbox = AesTables().sbox;
  for (int i = 0; i < 16; ++i) w[i] = key[i];
  uint8_t rcon = 1;
  for (int i = 16; i < 176; i += 4) {
    uint8_t t[4] = {w[i - 4], w[i - 3], w[i - 2], w[i - 1]};
    if (i % 16 == 0) {
      // Kept because t[0] is overwritten before the rotation needs it for the last byte.
      const uint8_t first = t[0];
      t[0] = static_cast<uint8_t>(sbox[t[1]] ^ rcon);
      t[1] = sbox[t[2]];
      t[2] = sbox[t[3]];
      t[3] = sbox[first];
      rcon = XTime(rcon);
    }
    for (int j = 0; j < 4; ++j) w[i + j] = w[i + j - 16] ^ t[j];
  }
}

void AesEncryptBlock(const uint8_t w[176], uint8_t state[16]) {
  const auto& sbox = AesTables().sbox;
  AddRoundKey(state, w);
  for (int round = 1; round <= 10; ++round) {
    for (int i = 0; i < 16; ++i) state[i] = sbox[state[i]];
    ShiftRows(state);
    // The last round leaves this step out, and AesDecryptBlock depends on that.
    if (round != 10) MixColumns(state);
    AddRoundKey(state, w + 16 * round);
  }
}

void AesDecryptBlock(const uint8_t w[176], uint8_t state[16]) {
  const auto& inverse = AesTables().inverse;
  AddRoundKey(state, w + 160);
  for (int round = 9; round >= 0; --round) {
    InvShiftRows(state);
    for (int i = 0; i < 16; ++i) state[i] = inverse[state[i]];
    AddRoundKey(state, w + 16 * round);
    // Key 0 was added before any mixing, so there is nothing to undo after it.
    if (round != 0) InvMixColumns(state);
  }
}
