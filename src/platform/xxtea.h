#pragma once
// XXTEA (Corrected Block TEA) with the plaintext length in a trailing word,
// and its Base64 transport form.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Each returns the output bytes, or nothing on failure (empty input, bad block).
std::optional<std::vector<uint8_t>> XxteaEncrypt(const void* data, size_t length,
                                                 std::string_view key);
std::optional<std::vector<uint8_t>> XxteaDecrypt(const void* data, size_t length,
                                                 std::string_view key);

std::string Base64Encode(const uint8_t* data, size_t length);

// Empty text on failure.
std::string XxteaEncryptBase64(std::string_view key, std::string_view text);
std::string Base64DecodeXxteaDecrypt(std::string_view key, std::string_view base64);
