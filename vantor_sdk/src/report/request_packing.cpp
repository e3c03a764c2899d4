/*
 * Turns one event into an encrypted, framed request and turns the answer back into a package. On
 * the way out PackEventRequest runs the steps in order: escape and serialize, compress, pad and
 * encrypt, attach the wrapped session key, add the frame. On the way in DecodeSocketResponse
 * strips the frame and DecodeResponsePackage decrypts, unpacks and parses a body. Both directions
 * share the session key that GetSessionKey makes on first use and keeps for the process. Steps
 * that can fail return an empty optional, false or a zlib code.
 */
#include "report/request_packing.h"

#include "report/aes128.h"

#include <windows.h>
#include <wincrypt.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // the RSA_* calls of OpenSSL 3

namespace {

constexpr size_t kChunk = 16384;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A key shorter than 16 bytes is filled up with zeros and a longer one is cut. The chain value in
// both CBC functions follows the same rule.
void ExpandKey(const std::string& key, uint8_t expanded[176]) {
  uint8_t raw[16] = {};
  std::memcpy(raw, key.data(), std::min<size_t>(16, key.size()));
  AesKeyExpansion(raw, expanded);
}

}  // namespace

// ---- session key -----------------------------------------------------------

const SessionKey& GetSessionKey() {
  // The static initializer runs once even when several threads ask at the same time. The pair is
  // never freed, so the reference stays valid during process exit.
  static const SessionKey* key = [] {
    auto* pair = new SessionKey{kDefaultSessionKey, kDefaultWrappedSessionKey};
    GenerateSessionKey(*pair);
    return pair;
  }();
  return *key;
}

// Replaces both halves of the pair or neither. Each early return leaves the default pair, because
// a plain key sent with a foreign wrapped key could not be matched by the receiver.
void GenerateSessionKey(SessionKey& key) {
  HCRYPTPROV provider = 0;
  // Without CRYPT_VERIFYCONTEXT the call needs a key container, which most
  // machines do not have: every client would fall back to the default key.
  if (!::CryptAcquireContextW(&provider, nullptr, L"Microsoft Base Cryptographic Provider v1.0",
                              PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
    return;
  BYTE random[8];
  if (!::CryptGenRandom(provider, sizeof(random), random)) {
    ::CryptReleaseContext(provider, 0);
    return;
  }
  // Eight random bytes become 16 hex characters plus the terminator. The characters themselves,
  // not the bytes they denote, are the AES key, and they fill its 16 bytes exactly.
  char digits[17];
  std::snprintf(digits, sizeof(digits), "%02X%02X%02X%02X%02X%02X%02X%02X", random[0], random[1],
                random[2], random[3], random[4], random[5], random[6], random[7]);
  if (!::CryptReleaseContext(provider, 0)) return;
  std::string wrapped = RsaWrapKey(digits);
  // 172 is the Base64 length of 128 bytes: 43 groups of four characters, as a 1024-bit RSA key
  // gives. An empty result from a failed wrap is rejected here too.
  if (wrapped.size() == 172) {
    key.plain = digits;
    key.wrapped = std::move(wrapped);
  }
}

std::string RsaWrapKey(const std::string& text) {
  // Length -1 makes OpenSSL read the PEM text up to its terminating zero.
  BIO* bio = BIO_new_mem_buf(kCollectorPublicKeyPem, -1);
  if (!bio) return {};
  RSA* rsa = PEM_read_bio_RSA_PUBKEY(bio, nullptr, nullptr, nullptr);
  if (!rsa) {
    BIO_free_all(bio);
    return {};
  }
  std::vector<unsigned char> encrypted(static_cast<size_t>(RSA_size(rsa)) + 1, 0);
  // This padding takes 11 bytes of the RSA block and is random, so wrapping the same text twice
  // gives different results. A failure returns -1 and leaves the result empty.
  const int length = RSA_public_encrypt(static_cast<int>(text.size()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        encrypted.data(), rsa, RSA_PKCS1_PADDING);
  std::string result;
  if (length >= 0) result = EncodeBase64(encrypted.data(), static_cast<size_t>(length));
  BIO_free_all(bio);
  RSA_free(rsa);
  return result;
}

std::string EncodeBase64(const uint8_t* bytes, size_t length) {
  std::string out;
  out.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    // Three bytes are joined into 24 bits and cut into four 6-bit indexes, highest first.
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(kBase64Alphabet[(v >> s) & 63]);
  }
  // One left-over byte gives two characters and "==", two give three characters and "=". The
  // output length is thus a multiple of four.
  if (const size_t rest = length - i; rest > 0) {
    uint32_t v = bytes[i] << 16;
    if (rest == 2) v |= bytes[i + 1] << 8;
    out.push_back(kBase64Alphabet[(v >> 18) & 63]);
    out.push_back(kBase64Alphabet[(v >> 12) & 63]);
    out += rest == 2 ? std::string(1, kBase64Alphabet[(v >> 6) & 63]) + "=" : std::string("==");
  }
  return out;
}

// ---- request ---------------------------------------------------------------

int64_t EventTimeOf(const StringMap& params) {
  auto it = params.find("event_time");
  if (it == params.end()) return NowMs();
  try {
    // A leading number is enough, so "12ab" gives 12. Text without a number, or one out of range,
    // throws and the current time is used.
    return std::stoll(it->second);
  } catch (const std::exception&) {
    return NowMs();
  }
}

std::string EscapeParamValue(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // These characters are replaced so that they cannot act as separators or line ends inside a
    // value. A "\r\n" pair becomes two blanks.
    switch (c) {
      case '\n':
      case '\r': out += ' '; break;
      case '&': out += "%26"; break;
      case '+': out += "%2B"; break;
      case '=': out += "%3D"; break;
      case '|': out += "%7C"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<common::RequestPackage> BuildRequestPackage(const std::string& event_code,
                                                          const StringMap& params) {
  event::EventRecord record;
  record.event_code = event_code;
  record.event_time = EventTimeOf(params);
  // Only the values are escaped; the keys go in as they are.
  for (const auto& [key, value] : params) record.params.Add(key, EscapeParamValue(value));
  // The record is serialized on its own first, because the package carries its events as encoded
  // bytes.
  TagOutputStream out;
  if (out.WriteStruct(record) != tag::kOk) return std::nullopt;
  common::RequestPackage package;
  package.field0 = 2;
  package.app_key = GetSdkState().config.app_key;
  package.version = "1.1.2.3";
  package.platform = "win";
  package.events.PushBack(out.buffer());
  return package;
}

std::optional<std::string> EncodeRequestPackage(const common::RequestPackage& package) {
  TagOutputStream out;
  if (WriteFields(package, out) != tag::kOk) return std::nullopt;
  return out.TakeBuffer();
}

// The input must already be a whole number of 16-byte blocks, since the loop handles full blocks
// only. CompressAndEncrypt sees to that.
std::string AesCbcEncrypt(const std::string& key, const std::string& padded) {
  uint8_t expanded[176];
  ExpandKey(key, expanded);
  uint8_t chain[16] = {};
  // The chain starts from the key itself and no initial vector is sent. AesCbcDecrypt starts the
  // same way, so the two must change together.
  std::memcpy(chain, key.data(), std::min<size_t>(16, key.size()));
  std::string out = padded;
  for (size_t offset = 0; offset + 16 <= out.size(); offset += 16) {
    auto* block = reinterpret_cast<uint8_t*>(&out[offset]);
    for (int i = 0; i < 16; ++i) block[i] ^= chain[i];
    AesEncryptBlock(expanded, block);
    std::memcpy(chain, block, 16);
  }
  return out;
}

std::optional<std::string> AesCbcDecrypt(const std::string& key, const std::string& ciphertext) {
  // A partial block cannot be decrypted. Empty input passes and gives an empty result.
  if (ciphertext.size() % 16 != 0) return std::nullopt;
  uint8_t expanded[176];
  ExpandKey(key, expanded);
  uint8_t chain[16] = {};
  std::memcpy(chain, key.data(), std::min<size_t>(16, key.size()));
  std::string out = ciphertext;
  for (size_t offset = 0; offset < out.size(); offset += 16) {
    auto* block = reinterpret_cast<uint8_t*>(&out[offset]);
    uint8_t cipher_block[16];
    // Decryption works in place, but the next block needs this one's ciphertext as its chain
    // value, so it is saved first.
    std::memcpy(cipher_block, block, 16);
    AesDecryptBlock(expanded, block);
    for (int i = 0; i < 16; ++i) block[i] ^= chain[i];
    std::memcpy(chain, cipher_block, 16);
  }
  return out;
}

// Output is appended, so the caller passes an empty string.
int GzipCompress(const std::string& in, std::string& out) {
  z_stream stream{};
  // 31 is a window of 15 bits plus 16, which tells zlib to write a gzip header and trailer.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return Z_STREAM_ERROR;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  char chunk[kChunk];
  // All input is offered at once, and a completely filled chunk means that more output may be
  // waiting. With 20000 bytes of output the first round fills 16384 and the second leaves 12768
  // free, which ends the loop.
  do {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = kChunk;
    if (deflate(&stream, Z_FINISH) == Z_STREAM_ERROR) {
      deflateEnd(&stream);
      return Z_STREAM_ERROR;
    }
    out.append(chunk, kChunk - stream.avail_out);
  } while (stream.avail_out == 0);
  // deflateEnd reports an error when the stream was not finished, so Z_OK stands for complete
  // output.
  return deflateEnd(&stream);
}

int GzipDecompress(const std::string& in, std::string& out) {
  z_stream stream{};
  if (inflateInit2(&stream, 31) != Z_OK) return Z_STREAM_ERROR;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  char chunk[kChunk];
  do {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = kChunk;
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR ||
        result == Z_STREAM_ERROR) {
      inflateEnd(&stream);
      // A request for a dictionary is no error code in zlib, but no dictionary can be supplied
      // here, so it is reported as bad data.
      return result == Z_NEED_DICT ? Z_DATA_ERROR : result;
    }
    out.append(chunk, kChunk - stream.avail_out);
    // Stopping at the end of the gzip stream leaves the bytes after it unread. That is how the
    // block padding, which AesCbcDecrypt does not remove, gets dropped.
    if (result == Z_STREAM_END) break;
  } while (stream.avail_out == 0);
  return inflateEnd(&stream);
}

std::optional<std::string> CompressAndEncrypt(const std::string& bytes) {
  std::string compressed;
  if (GzipCompress(bytes, compressed) != Z_OK) return std::nullopt;
  // The padding is 1 to 16 bytes, each holding the count: 30 bytes get two bytes of value 2, and
  // 32 bytes get a whole block of value 16.
  const size_t pad = 16 - compressed.size() % 16;
  compressed.append(pad, static_cast<char>(pad));
  return AesCbcEncrypt(GetSessionKey().plain, compressed);
}

std::optional<common::SocketRequestPackage> BuildSocketRequest(const std::string& ciphertext) {
  common::SocketRequestPackage package;
  auto& a = package.attributes;
  a.Add("sdk_platform", "2");
  a.Add("encr_type", "rsapost");
  a.Add("version", "v2");
  a.Add("cmd", "request_v2");
  // The body is encrypted with the plain half of this pair, so the receiver needs the wrapped half
  // to recover the key.
  a.Add("vtr_key", GetSessionKey().wrapped);
  a.Add("plexo_version", "3.0");
  a.Add("TYPE_COMPRESS", "2");
  package.body = ciphertext;
  return package;
}

std::optional<std::string> EncodeSocketFrame(const common::SocketRequestPackage& package) {
  TagOutputStream out;
  if (WriteFields(package, out) != tag::kOk) return std::nullopt;
  const std::string& payload = out.buffer();
  // The length field has 16 bits; a longer frame would announce a wrong length.
  if (payload.size() > kMaxFramePayload) return std::nullopt;
  // The announced length includes the two length bytes and the closing "\r\n". A payload of 300
  // bytes gives 304, written high byte first as 01 30.
  const size_t total = payload.size() + 4;
  std::string frame;
  frame.reserve(total);
  frame.push_back(static_cast<char>((total >> 8) & 0xFF));
  frame.push_back(static_cast<char>(total & 0xFF));
  frame += payload;
  frame += "\r\n";
  return frame;
}

// The body is assigned only after every step has succeeded, so on false the caller's string is
// unchanged. Standard exceptions from the steps also end as false.
bool PackEventRequest(const std::string& event_code, const StringMap& params, std::string& body) {
  if (event_code.empty()) return false;
  try {
    auto package = BuildRequestPackage(event_code, params);
    if (!package) return false;
    auto encoded = EncodeRequestPackage(*package);
    if (!encoded) return false;
    auto ciphertext = CompressAndEncrypt(*encoded);
    if (!ciphertext) return false;
    auto socket_request = BuildSocketRequest(*ciphertext);
    if (!socket_request) return false;
    auto frame = EncodeSocketFrame(*socket_request);
    if (!frame) return false;
    body = std::move(*frame);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- answer ----------------------------------------------------------------

std::optional<common::SocketResponsePackage> DecodeSocketResponse(const std::string& response) {
  // Two length bytes before the payload and "\r\n" after it.
  if (response.size() < 4) return std::nullopt;
  common::SocketResponsePackage package;
  // The view drops two bytes at each end: of a 10-byte response, bytes 2 to 7 remain. It points
  // into the response and makes no copy.
  TagInputStream in(std::string_view(response).substr(2, response.size() - 4));
  ReadFields(package, in);  // what was decoded before a failure is kept
  return package;
}

std::optional<std::string> DecryptAndDecompress(const std::string& ciphertext) {
  auto plain = AesCbcDecrypt(GetSessionKey().plain, ciphertext);
  if (!plain) return std::nullopt;
  std::string out;
  if (GzipDecompress(*plain, out) != Z_OK) return std::nullopt;
  return out;
}

std::optional<common::ResponsePackage> DecodeResponsePackage(const std::string& body) {
  try {
    auto plain = DecryptAndDecompress(body);
    if (!plain || plain->size() < 4) return std::nullopt;
    ResponseEnvelope envelope;
    const auto* p = reinterpret_cast<const uint8_t*>(plain->data());
    // The first byte is widened before its shift so that a high bit cannot overflow a signed int.
    // The tagged fields start right after these four bytes.
    envelope.length = (uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    TagInputStream in(std::string_view(*plain).substr(4));
    if (ReadFields(envelope, in) != tag::kOk) return std::nullopt;
    // The answer is nested: the envelope holds an encoded map, and its "detail" entry holds the
    // encoded response package. Without that entry there is no result.
    TagInputStream attributes(envelope.attribute_bytes);
    if (attributes.ReadTextBytesMap(envelope.attributes, 0, false) != tag::kOk) return std::nullopt;
    const std::string* detail = envelope.attributes.Find("detail");
    if (!detail) return std::nullopt;
    common::ResponsePackage package;
    TagInputStream detail_in(*detail);
    if (detail_in.ReadStruct(package, 0, true) != tag::kOk) return std::nullopt;
    return package;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
