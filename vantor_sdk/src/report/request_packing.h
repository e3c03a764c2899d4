#pragma once
// One prepared event as the framed, compressed and encrypted bytes the
// collector takes, and the collector's answer back to its result code.
#include "report/sdk_state.h"
#include "report/tag_records.h"

#include <cstdint>
#include <optional>
#include <string>

struct SessionKey {
  std::string plain;    // 16 hex characters: both the AES key and the IV
  std::string wrapped;  // Base64 of the RSA-wrapped plain key, 172 characters
};

// The process's pair, made on first use.
const SessionKey& GetSessionKey();
// Replaces the pair by a fresh random one; keeps it when any step fails.
void GenerateSessionKey(SessionKey& key);
std::string RsaWrapKey(const std::string& text);
std::string EncodeBase64(const uint8_t* bytes, size_t length);

// The largest payload the frame's 16-bit length can describe.
inline constexpr size_t kMaxFramePayload = 65531;

bool PackEventRequest(const std::string& event_code, const StringMap& params, std::string& body);
std::optional<common::RequestPackage> BuildRequestPackage(const std::string& event_code,
                                                          const StringMap& params);
int64_t EventTimeOf(const StringMap& params);
std::string EscapeParamValue(const std::string& text);
std::optional<std::string> EncodeRequestPackage(const common::RequestPackage& package);
std::optional<std::string> CompressAndEncrypt(const std::string& bytes);
std::optional<common::SocketRequestPackage> BuildSocketRequest(const std::string& ciphertext);
std::optional<std::string> EncodeSocketFrame(const common::SocketRequestPackage& package);

std::optional<common::SocketResponsePackage> DecodeSocketResponse(const std::string& response);
std::optional<std::string> DecryptAndDecompress(const std::string& ciphertext);
std::optional<common::ResponsePackage> DecodeResponsePackage(const std::string& body);

// zlib status codes (Z_OK on success).
int GzipCompress(const std::string& in, std::string& out);
int GzipDecompress(const std::string& in, std::string& out);

// AES-128-CBC under a 16-character key that is also the IV. Encryption pads
// with PKCS#7; decryption leaves the padding and refuses partial blocks.
std::string AesCbcEncrypt(const std::string& key, const std::string& padded);
std::optional<std::string> AesCbcDecrypt(const std::string& key, const std::string& ciphertext);
