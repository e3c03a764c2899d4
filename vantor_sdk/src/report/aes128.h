#pragma once
// The AES-128 block cipher (FIPS-197). The caller holds the expanded key.
#include <cstdint>

void AesKeyExpansion(const uint8_t key[16], uint8_t expanded[176]);
void AesEncryptBlock(const uint8_t expanded[176], uint8_t block[16]);
void AesDecryptBlock(const uint8_t expanded[176], uint8_t block[16]);
