/*
 * Checks the cipher first against vectors from another implementation, then by round trips and
 * edge cases. The raw functions return optional bytes, so failure and empty output differ, while
 * the Base64 forms work on strings and give an empty one on failure. Fixture bytes are stored as
 * hex, pass through FromHex, and raw results go through AsText to be compared as strings.
 */
#include "platform/xxtea.h"

#include "support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {
const std::string kDeviceId = "0123456789ABCDEF0123456789ABCDEF";

// Takes two digits per byte and drops a lone last digit: "414" gives only "A".
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Vectors of a second implementation (tools/xxtea_vectors.py), made at build time.
nlohmann::json Vectors() {
  return nlohmann::json::parse(
      testsupport::ReadFile(testsupport::FixturesDir() / "xxtea" / "vectors.json"));
}

// The marker keeps a failed call apart from one that succeeds with no bytes.
std::string AsText(const std::optional<std::vector<uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<failed>");
}
}  // namespace

// The rows are read by the installed client, not only by us: a cipher that
// merely undoes itself is not enough.
TEST(Xxtea, RowsMatchTheIndependentImplementationBothWays) {
  const nlohmann::json vectors = Vectors();
  // A fixture with no rows would let the loop pass without checking anything.
  ASSERT_GE(vectors["texts"].size(), 5u);
  for (const auto& v : vectors["texts"]) {
    const std::string key = v["key"];
    const std::string plain = FromHex(v["plain"]);
    const std::string cipher = FromHex(v["cipher"]);
    SCOPED_TRACE(key + " / " + v["plain"].get<std::string>());
    EXPECT_EQ(AsText(XxteaEncrypt(plain.data(), plain.size(), key)), cipher);
    EXPECT_EQ(AsText(XxteaDecrypt(cipher.data(), cipher.size(), key)), plain);
    EXPECT_EQ(XxteaEncryptBase64(key, plain), v["base64"].get<std::string>());
    EXPECT_EQ(Base64DecodeXxteaDecrypt(key, v["base64"].get<std::string>()), plain);
  }
}

TEST(Xxtea, LengthWordDecidesWhatADecryptedBlockGives) {
  const nlohmann::json vectors = Vectors();
  ASSERT_GE(vectors["blocks"].size(), 4u);
  for (const auto& v : vectors["blocks"]) {
    SCOPED_TRACE(v["what"].get<std::string>());
    const std::string key = v["key"];
    const std::string cipher = FromHex(v["cipher"]);
    // A null plain text in the fixture means the block must be refused: the raw function then
    // gives no value, the Base64 form an empty string.
    const std::string expected = v["plain"].is_null() ? "<failed>" : FromHex(v["plain"]);
    EXPECT_EQ(AsText(XxteaDecrypt(cipher.data(), cipher.size(), key)), expected);
    EXPECT_EQ(Base64DecodeXxteaDecrypt(key, v["base64"].get<std::string>()),
              v["plain"].is_null() ? std::string() : expected);
  }
}

TEST(Xxtea, RoundTripKeepsNulBytesAndLengths) {
  // The lengths lie below, on and just past the 4-byte word boundary, where padding changes.
  for (size_t length : {1u, 3u, 4u, 5u, 8u, 100u}) {
    std::string text(length, 'q');
    // For length 1 the index is 0, so the whole text is a single NUL.
    text[length / 2] = '\0';
    const std::string b64 = XxteaEncryptBase64(kDeviceId, text);
    // The text is padded to whole words and one length word is added: 5 bytes make 2 + 1 words, 12
    // bytes, and so 16 Base64 characters.
    const size_t cipher_bytes = 4 * ((length + 3) / 4 + 1);
    EXPECT_EQ(b64.size(), (cipher_bytes + 2) / 3 * 4) << length;
    EXPECT_EQ(Base64DecodeXxteaDecrypt(kDeviceId, b64), text) << length;
  }
  EXPECT_EQ(XxteaEncryptBase64(kDeviceId, "x").size(), 12u);
}

TEST(Xxtea, OnlyTheFirstSixteenKeyBytesCount) {
  EXPECT_EQ(XxteaEncryptBase64(kDeviceId, "{\"a\":1}"),
            XxteaEncryptBase64(kDeviceId.substr(0, 16), "{\"a\":1}"));
  // A short key is padded with zero bytes.
  EXPECT_EQ(XxteaEncryptBase64("ab", "data"), XxteaEncryptBase64(std::string("ab\0\0", 4), "data"));
}

TEST(Xxtea, FailuresGiveEmptyText) {
  // Empty text has no cipher form, so here an empty result is also what a failure looks like.
  EXPECT_EQ(XxteaEncryptBase64(kDeviceId, ""), "");
  EXPECT_EQ(Base64DecodeXxteaDecrypt(kDeviceId, ""), "");
  EXPECT_EQ(Base64DecodeXxteaDecrypt(kDeviceId, "abc"), "");        // not a multiple of 4
  EXPECT_EQ(Base64DecodeXxteaDecrypt(kDeviceId, "AAAAAA=="), "");   // 4 bytes: no length word fits
  EXPECT_FALSE(XxteaDecrypt(nullptr, 0, kDeviceId).has_value());
}

TEST(Xxtea, WrongKeyIsRejectedByTheLengthWord) {
  // 40 bytes fill ten words, which could hold a text of 37 to 40 bytes: the four lengths that
  // would be accepted.
  const std::string text(40, 'z');
  const std::string b64 = XxteaEncryptBase64(kDeviceId, text);
  // The length word decrypts to garbage, which falls in range with odds of 4 in 2^32.
  EXPECT_EQ(Base64DecodeXxteaDecrypt("another key 1234", b64), "");
}

TEST(Xxtea, TextIsReadUpToItsFirstNul) {
  const std::string b64 = XxteaEncryptBase64(kDeviceId, "hello");
  // The count 8 is needed: without it the literal would end at its leading NUL and add nothing.
  EXPECT_EQ(Base64DecodeXxteaDecrypt(kDeviceId, b64 + std::string("\0garbage", 8)), "hello");
}

// One byte left over gives two padding signs, two give one, and a full group of three gives none.
TEST(Base64, PaddingOfTheLastGroup) {
  const auto enc = [](const std::string& s) {
    return Base64Encode(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  EXPECT_EQ(enc(""), "");
  EXPECT_EQ(enc("f"), "Zg==");
  EXPECT_EQ(enc("fo"), "Zm8=");
  EXPECT_EQ(enc("foo"), "Zm9v");
  EXPECT_EQ(enc("foob"), "Zm9vYg==");
  // Bytes above 0x7F must not be sign-extended, and the value 63 is written as '/', not as the '_'
  // of the URL alphabet.
  EXPECT_EQ(enc("\xFF\xFE"), "//4=");
}
