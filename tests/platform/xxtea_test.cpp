#include "platform/xxtea.h"

#include <gtest/gtest.h>

namespace {
const std::string kDeviceId = "0123456789ABCDEF0123456789ABCDEF";
}

TEST(Xxtea, RoundTripKeepsNulBytesAndLengths) {
  for (size_t length : {1u, 3u, 4u, 5u, 8u, 100u}) {
    std::string text(length, 'q');
    text[length / 2] = '\0';
    const std::string b64 = XxteaEncryptBase64(kDeviceId, text);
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
  EXPECT_EQ(XxteaEncryptBase64(kDeviceId, ""), "");
  EXPECT_EQ(Base64DecodeXxteaDecrypt(kDeviceId, ""), "");
  EXPECT_EQ(Base64DecodeXxteaDecrypt(kDeviceId, "abc"), "");        // not a multiple of 4
  EXPECT_EQ(Base64DecodeXxteaDecrypt(kDeviceId, "AAAAAA=="), "");   // 4 bytes: no length word fits
  EXPECT_FALSE(XxteaDecrypt(nullptr, 0, kDeviceId).has_value());
}

TEST(Xxtea, WrongKeyIsRejectedByTheLengthWord) {
  const std::string text(40, 'z');
  const std::string b64 = XxteaEncryptBase64(kDeviceId, text);
  // The length word decrypts to garbage, which falls in range with odds of 4 in 2^32.
  EXPECT_EQ(Base64DecodeXxteaDecrypt("another key 1234", b64), "");
}

TEST(Xxtea, TextIsReadUpToItsFirstNul) {
  const std::string b64 = XxteaEncryptBase64(kDeviceId, "hello");
  EXPECT_EQ(Base64DecodeXxteaDecrypt(kDeviceId, b64 + std::string("\0garbage", 8)), "hello");
}

TEST(Base64, PaddingOfTheLastGroup) {
  const auto enc = [](const std::string& s) {
    return Base64Encode(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  EXPECT_EQ(enc(""), "");
  EXPECT_EQ(enc("f"), "Zg==");
  EXPECT_EQ(enc("fo"), "Zm8=");
  EXPECT_EQ(enc("foo"), "Zm9v");
  EXPECT_EQ(enc("foob"), "Zm9vYg==");
  EXPECT_EQ(enc("\xFF\xFE"), "//4=");
}
