#pragma once
// SHA-1 (FIPS 180-4).
#include <cstddef>
#include <cstdint>
#include <string>

namespace rangedl {

class CSHA1 {
 public:
  CSHA1();
  virtual ~CSHA1();

  void Reset();
  void Update(const uint8_t* data, size_t length);
  void Final();
  // The digest in lower-case hex; valid after Final.
  std::string ReportHash() const;

 private:
  void Transform(const uint8_t block[64]);

  uint32_t state_[5];
  uint32_t count_[2];  // message length in bits, low word first
  uint8_t buffer_[64];
  uint8_t digest_[20];
};

}  // namespace rangedl
