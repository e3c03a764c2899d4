/*
 * Checks a report's way in both directions: AES, Base64 and escaping first, then packing and
 * framing of requests, then decoding of answers. Answer plays the collector and wraps a result
 * code in the layers that the decoders take off again. It encrypts under the key from
 * GetSessionKey, and the decoders have to find the same key, so the key must not change within the
 * process.
 */
#include "report/request_packing.h"

#include "report/aes128.h"
#include "report/sdk_state.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An answer the way the collector frames it, encrypted under this process's key.
std::string Answer(int32_t result_code, bool with_detail = true) {
  // The result code is wrapped from the inside out: struct, map entry, envelope, length prefix,
  // gzip, padding, AES, response record, frame. With with_detail false the entry gets another key,
  // so the outer layers still decode and only the search for the package fails.
  common::ResponsePackage package;
  package.result_code = result_code;
  TagOutputStream detail;
  detail.WriteStruct(package);
  TagOutputStream attributes;
  // Written by hand because the value is a byte list and not text: map head, count 1, key at tag
  // 0, value at tag 1.
  attributes.WriteHead(tag::kMap, 0);
  attributes.WriteInt32(1, 0);
  attributes.WriteString(with_detail ? "detail" : "other", 0);
  attributes.WriteByteList(detail.buffer(), 1);
  ResponseEnvelope envelope;
  envelope.attribute_bytes = attributes.buffer();
  TagOutputStream envelope_out;
  WriteFields(envelope, envelope_out);
  std::string plain = std::string(4, '\0') + envelope_out.buffer();
  // The prefix is a four-byte big-endian length that leaves itself out. Only its last byte is set,
  // so the envelope has to stay under 256 bytes.
  plain[3] = static_cast<char>(envelope_out.buffer().size());
  std::string compressed;
  EXPECT_EQ(GzipCompress(plain, compressed), 0);
  const size_t pad = 16 - compressed.size() % 16;
  compressed.append(pad, static_cast<char>(pad));
  common::SocketResponsePackage response;
  response.body = AesCbcEncrypt(GetSessionKey().plain, compressed);
  TagOutputStream payload;
  WriteFields(response, payload);
  std::string frame = std::string(2, '\0') + payload.buffer() + "\r\n";
  // This length counts its own two bytes and the closing CR LF, hence the 4.
  frame[0] = static_cast<char>((payload.buffer().size() + 4) >> 8);
  frame[1] = static_cast<char>(payload.buffer().size() + 4);
  return frame;
}

}  // namespace

TEST(Aes128, Fips197KnownAnswer) {
  // Room for eleven round keys of 16 bytes. Both block functions work in place, so the decryption
  // below starts from the ciphertext just checked.
  uint8_t key[16], expanded[176];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(i);
  AesKeyExpansion(key, expanded);
  uint8_t block[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                       0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  AesEncryptBlock(expanded, block);
  const uint8_t expected[16] = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                                0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};
  EXPECT_EQ(std::memcmp(block, expected, 16), 0);
  AesDecryptBlock(expanded, block);
  EXPECT_EQ(block[0], 0x00);
  EXPECT_EQ(block[15], 0xff);
}

TEST(RequestPacking, Base64AndEscaping) {
  const uint8_t bytes[] = {'M', 'a', 'n', 'y'};
  EXPECT_EQ(EncodeBase64(bytes, 1), "TQ==");
  EXPECT_EQ(EncodeBase64(bytes, 2), "TWE=");
  EXPECT_EQ(EncodeBase64(bytes, 3), "TWFu");
  EXPECT_EQ(EncodeBase64(bytes, 4), "TWFueQ==");
  // 42 full groups of three bytes and a rest of two give 43 * 4 = 172 characters, the length that
  // the wrapped keys have below.
  EXPECT_EQ(EncodeBase64(std::vector<uint8_t>(128, 0xFF).data(), 128).size(), 172u);

  EXPECT_EQ(EscapeParamValue("x=1&y=2|z+3"), "x%3D1%26y%3D2%7Cz%2B3");
  // CR and LF each become a space, and a percent sign passes through unescaped.
  EXPECT_EQ(EscapeParamValue("a\r\nb"), "a  b");
  EXPECT_EQ(EscapeParamValue("100%"), "100%");
  EXPECT_EQ(EscapeParamValue(""), "");
}

TEST(RequestPacking, EventTime) {
  EXPECT_EQ(EventTimeOf({{"event_time", "1700000000123"}}), 1700000000123);
  EXPECT_EQ(EventTimeOf({{"event_time", " 42abc"}}), 42);
  // No digits, a number too large for 64 bits and an empty text fall back to the current time, so
  // the result must lie between two clock readings.
  for (const char* bad : {"abc", "99999999999999999999999", ""}) {
    const int64_t before = NowMs();
    const int64_t t = EventTimeOf({{"event_time", bad}});
    EXPECT_GE(t, before) << bad;
    EXPECT_LE(t, NowMs()) << bad;
  }
  EXPECT_GE(EventTimeOf({}), NowMs() - 1000);
}

TEST(RequestPacking, PaddingAndFrames) {
  // The padding is always 1 to 16 bytes: 32 bytes become 48.
  for (size_t n : {size_t{32}, size_t{33}}) {
    std::string padded(n, 'a');
    const size_t pad = 16 - n % 16;
    padded.append(pad, static_cast<char>(pad));
    EXPECT_EQ(padded.size(), 48u);
    // Decryption leaves the padding on, so the comparison is with the padded text.
    auto back = AesCbcDecrypt("0123456789ABCDEF", AesCbcEncrypt("0123456789ABCDEF", padded));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, padded);
  }
  EXPECT_FALSE(AesCbcDecrypt("0123456789ABCDEF", std::string(17, 'x')));
  EXPECT_FALSE(DecryptAndDecompress(std::string(31, 'x')));

  common::SocketRequestPackage small;
  small.body = std::string(94, 'b');  // map 08 0C, byte list 1D 00 00 5E: a payload of 100
  auto frame = EncodeSocketFrame(small);
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->size(), 104u);
  EXPECT_EQ(static_cast<uint8_t>((*frame)[0]), 0x00);
  EXPECT_EQ(static_cast<uint8_t>((*frame)[1]), 0x68);
  EXPECT_EQ(frame->substr(102), "\r\n");

  // A payload the 16-bit length cannot describe is refused.
  common::SocketRequestPackage big;
  big.body = std::string(kMaxFramePayload, 'c');
  EXPECT_FALSE(EncodeSocketFrame(big));
  // 65522 + 9 = 65531 bytes of payload, and with the 4 bytes of framing 65535, the most that two
  // length bytes hold.
  big.body.resize(kMaxFramePayload - 9);  // map 2, list head 2, count 5
  EXPECT_TRUE(EncodeSocketFrame(big));
  big.body.push_back('c');
  EXPECT_FALSE(EncodeSocketFrame(big));
  big.body.pop_back();
  auto largest = EncodeSocketFrame(big);
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->size(), 65535u);
  EXPECT_EQ(largest->substr(0, 2), "\xFF\xFF");
}

TEST(RequestPacking, OversizedEventsAreNotPacked) {
  std::string body = "unchanged";
  StringMap params;
  // Random-looking values do not compress below the frame limit.
  std::string noise;
  // The fixed seed gives the same noise on each run. 90 symbols carry about 6.5 bits, so 90000 of
  // them need some 73000 bytes even when packed tightly.
  uint32_t x = 12345;
  for (int i = 0; i < 90000; ++i) {
    x = x * 1103515245 + 12345;
    noise.push_back(static_cast<char>('!' + (x >> 16) % 90));
  }
  params["big"] = noise;
  EXPECT_FALSE(PackEventRequest("ev", params, body));
  EXPECT_EQ(body, "unchanged");
  EXPECT_FALSE(PackEventRequest("", {}, body));
  EXPECT_TRUE(PackEventRequest("ev", {}, body));
  EXPECT_NE(body, "unchanged");
}

TEST(RequestPacking, SessionKeyIsFreshAndWrapped) {
  const SessionKey& key = GetSessionKey();
  ASSERT_EQ(key.plain.size(), 16u);
  EXPECT_NE(key.plain, kDefaultSessionKey);
  for (char c : key.plain) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(c));
  EXPECT_EQ(key.wrapped.size(), 172u);
  // A second call has to give the same object, since an answer is decrypted with the key its
  // request was sent under.
  EXPECT_EQ(&GetSessionKey(), &key);
  EXPECT_EQ(RsaWrapKey("e6b04c93f1a7d258").size(), 172u);
  EXPECT_EQ(std::string(kDefaultWrappedSessionKey).size(), 172u);
}

TEST(ResponseDecoding, ResultCodes) {
  for (int32_t code : {0, -1, 7}) {
    auto socket = DecodeSocketResponse(Answer(code));
    ASSERT_TRUE(socket);
    auto package = DecodeResponsePackage(socket->body);
    ASSERT_TRUE(package) << code;
    EXPECT_EQ(package->result_code, code);
  }
  auto no_detail = DecodeSocketResponse(Answer(0, false));
  ASSERT_TRUE(no_detail);
  EXPECT_FALSE(DecodeResponsePackage(no_detail->body));
}

TEST(ResponseDecoding, ShortAndBrokenAnswers) {
  for (const std::string& answer : {std::string(), std::string("\x00", 1), std::string("abc")})
    EXPECT_FALSE(DecodeSocketResponse(answer)) << answer.size();
  // Four bytes frame nothing; the package keeps its initial values.
  auto empty = DecodeSocketResponse(std::string("\x00\x04\r\n", 4));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->body.empty());
  EXPECT_FALSE(DecodeResponsePackage(empty->body));  // empty: no 4-byte length
  EXPECT_FALSE(DecodeResponsePackage(std::string(20, 'z')));
  // 32 bytes are two whole AES blocks, so unlike the 20 above they can be decrypted and fail on
  // what comes out.
  EXPECT_FALSE(DecodeResponsePackage(std::string(32, 'z')));
}
