#pragma once
// The collector's compact tagged binary encoding: every field starts with a
// head carrying its tag and type, integers take the smallest width that holds
// them, records nest as structs. Every operation returns a status and never
// throws.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tag {

enum Status : int {
  kOk = 0,
  kDecodeError = -3,
  kInvalidArgument = -5,  // also allocation failures
  kAbsent = -6,           // internal: an optional field is not there
};

enum Type : uint8_t {
  kInt8 = 0,
  kInt16 = 1,
  kInt32 = 2,
  kInt64 = 3,
  kFloat32 = 4,
  kFloat64 = 5,
  kShortString = 6,
  kLongString = 7,
  kMap = 8,
  kList = 9,
  kStructBegin = 10,
  kStructEnd = 11,
  kZeroValue = 12,
  kByteList = 13,
};

inline constexpr uint32_t kMaxLongString = 104857600;

}  // namespace tag

// Bytes; std::string keeps a zero byte after them.
using TagBuffer = std::string;

// A list of byte strings with the name of their element type (a label only).
struct TagArray {
  std::string type_label;
  std::vector<std::string> elements;

  explicit TagArray(std::string label = "string") : type_label(std::move(label)) {}
  void PushBack(std::string_view bytes) { elements.emplace_back(bytes); }
  size_t Count() const { return elements.size(); }
};

// Keys and values as two arrays of equal count, in insertion order.
struct TagMap {
  TagArray keys{"string"};
  TagArray values;

  explicit TagMap(std::string value_label = "string") : values(std::move(value_label)) {}
  void Add(std::string_view key, std::string_view value) {
    keys.PushBack(key);
    values.PushBack(value);
  }
  size_t Count() const { return keys.Count(); }
  // The first value whose key has exactly these bytes; null when none.
  const std::string* Find(std::string_view key) const;
};

class TagOutputStream {
 public:
  int WriteHead(uint8_t type, uint8_t tag);
  int WriteInt8(int8_t value, uint8_t tag);
  int WriteInt16(int16_t value, uint8_t tag);
  int WriteInt32(int32_t value, uint8_t tag);
  int WriteInt64(int64_t value, uint8_t tag);
  int WriteString(std::string_view bytes, uint8_t tag);
  int WriteStringMap(const TagMap& map, uint8_t tag);
  int WriteList(const TagArray& array, uint8_t tag);
  int WriteByteList(std::string_view bytes, uint8_t tag);
  // StructBegin and StructEnd with tag 0 around what `write_fields` writes.
  template <typename Record>
  int WriteStruct(const Record& record) {
    TagOutputStream inner;
    int status = WriteFields(record, inner);
    if (status != tag::kOk) return status;
    if ((status = WriteHead(tag::kStructBegin, 0)) != tag::kOk) return status;
    if ((status = AppendRaw(inner.buffer())) != tag::kOk) return status;
    return WriteHead(tag::kStructEnd, 0);
  }
  int AppendRaw(std::string_view bytes);

  const TagBuffer& buffer() const { return buffer_; }
  TagBuffer TakeBuffer() { return std::move(buffer_); }

 private:
  int Put(std::string_view bytes);
  TagBuffer buffer_;
};

struct PeekedHead {
  uint8_t type = 0;
  uint8_t tag = 0;
  uint32_t length = 0;
};

class TagInputStream {
 public:
  TagInputStream() = default;
  explicit TagInputStream(std::string_view bytes) { SetInput(bytes); }
  void SetInput(std::string_view bytes);

  int PeekHead(PeekedHead& head);
  int SkipToTag(uint8_t tag);
  int SkipField(uint8_t type);
  int SkipToStructEnd();
  int ReadHeadAt(uint8_t tag, bool required);

  int ReadInt8(int8_t& out, uint8_t tag);
  int ReadBool(bool& out, uint8_t tag);
  int ReadInt16(int16_t& out, uint8_t tag, bool required);
  int ReadInt32(int32_t& out, uint8_t tag, bool required);
  int ReadInt64(int64_t& out, uint8_t tag);
  int ReadString(std::string& out, uint8_t tag, bool required);
  int ReadMap(TagMap& out, uint8_t tag, bool required);
  int ReadTextBytesMap(TagMap& out, uint8_t tag, bool required);
  int ReadByteList(std::string& out, uint8_t tag);
  int ReadList(TagArray& out, uint8_t tag, bool required);
  template <typename Record>
  int ReadStruct(Record& record, uint8_t tag, bool required) {
    std::string inner;
    int status = ReadStructBytes(inner, tag, required);
    if (status == tag::kAbsent) return tag::kOk;
    if (status != tag::kOk) return status;
    TagInputStream in(inner);
    status = ReadFields(record, in);
    if (status != tag::kOk) SetError(in.error());
    return status;
  }

  const char* error() const { return error_; }
  uint32_t position() const { return position_; }
  size_t remaining() const { return buffer_.size() - position_; }

 private:
  int ReadStructBytes(std::string& out, uint8_t tag, bool required);
  int ReadInteger(int64_t& out, uint8_t tag, bool required, uint8_t widest, const char* name);
  int Overflow();
  int Fail(const char* format, ...);
  void SetError(const char* text);
  bool Has(size_t n) const { return remaining() >= n; }
  uint64_t ReadBigEndian(size_t n);

  TagBuffer buffer_;
  uint32_t position_ = 0;
  char error_[32] = {};
  uint8_t head_[2] = {};
};
