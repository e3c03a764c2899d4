/*
 * Writes and reads tagged binary fields over a buffer in memory. Each writer puts a head and then
 * the payload, and all bytes go through Put, which turns allocation failures into a status. On
 * input, ReadHeadAt skips lower tags, consumes the wanted head and leaves its type in head_; the
 * typed readers check that type and the remaining length before they take bytes. Skipping only
 * goes forward, so the fields of a record must be written and read in rising tag order. A failed
 * read does not move position_ back.
 */
#include "report/tag_codec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

using namespace tag;

const std::string* TagMap::Find(std::string_view key) const {
  // Stops at the shorter array, so a key without a value is never matched.
  for (size_t i = 0; i < keys.elements.size() && i < values.elements.size(); ++i)
    if (keys.elements[i] == key) return &values.elements[i];
  return nullptr;
}

// ---- output ----------------------------------------------------------------

int TagOutputStream::Put(std::string_view bytes) {
  // append changes nothing when it throws, so a failed Put leaves the buffer as it was.
  try {
    buffer_.append(bytes.data(), bytes.size());
  } catch (const std::bad_alloc&) {
    return kInvalidArgument;
  } catch (const std::length_error&) {
    return kInvalidArgument;
  }
  return kOk;
}

int TagOutputStream::AppendRaw(std::string_view bytes) { return Put(bytes); }

// Tags below 15 share one byte with the type: tag 2 with type 6 gives 0x26. Larger tags put 15 in
// the upper half and follow in a second byte: tag 20 with type 0 gives 0xF0 0x14.
int TagOutputStream::WriteHead(uint8_t type, uint8_t tag) {
  if (tag < 15) {
    const char head = static_cast<char>((tag << 4) | type);
    return Put(std::string_view(&head, 1));
  }
  const char head[2] = {static_cast<char>(0xF0 | type), static_cast<char>(tag)};
  return Put(std::string_view(head, 2));
}

namespace {
template <typename T>
std::string BigEndian(T value) {
  std::string bytes(sizeof(T), '\0');
  // Unsigned, so that shifting a negative value brings in no sign bits. The int16 300 becomes 0x01
  // 0x2C.
  auto u = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = 0; i < sizeof(T); ++i)
    bytes[sizeof(T) - 1 - i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return bytes;
}
}  // namespace

int TagOutputStream::WriteInt8(int8_t value, uint8_t tag) {
  // Zero is carried by the type alone and takes no payload byte.
  if (value == 0) return WriteHead(kZeroValue, tag);
  int status = WriteHead(kInt8, tag);
  if (status != kOk) return status;
  const char byte = static_cast<char>(value);
  return Put(std::string_view(&byte, 1));
}

int TagOutputStream::WriteInt16(int16_t value, uint8_t tag) {
  // Each width hands smaller values down to the next. An int64 of 300 passes through WriteInt32
  // and stops here; with tag 1 it becomes 0x11 0x01 0x2C.
  if (value >= -128 && value <= 127) return WriteInt8(static_cast<int8_t>(value), tag);
  int status = WriteHead(kInt16, tag);
  return status != kOk ? status : Put(BigEndian(value));
}

int TagOutputStream::WriteInt32(int32_t value, uint8_t tag) {
  if (value >= -32768 && value <= 32767) return WriteInt16(static_cast<int16_t>(value), tag);
  int status = WriteHead(kInt32, tag);
  return status != kOk ? status : Put(BigEndian(value));
}

int TagOutputStream::WriteInt64(int64_t value, uint8_t tag) {
  if (value >= INT32_MIN && value <= INT32_MAX) return WriteInt32(static_cast<int32_t>(value), tag);
  int status = WriteHead(kInt64, tag);
  return status != kOk ? status : Put(BigEndian(value));
}

int TagOutputStream::WriteString(std::string_view bytes, uint8_t tag) {
  int status;
  // One length byte reaches up to 255; from 256 bytes on the length takes four bytes, highest
  // first.
  if (bytes.size() < 256) {
    if ((status = WriteHead(kShortString, tag)) != kOk) return status;
    const char length = static_cast<char>(bytes.size());
    if ((status = Put(std::string_view(&length, 1))) != kOk) return status;
  } else {
    if (bytes.size() > UINT32_MAX) return kInvalidArgument;
    if ((status = WriteHead(kLongString, tag)) != kOk) return status;
    if ((status = Put(BigEndian(static_cast<uint32_t>(bytes.size())))) != kOk) return status;
  }
  return Put(bytes);
}

int TagOutputStream::WriteStringMap(const TagMap& map, uint8_t tag) {
  // Checked before the head is written, so unequal arrays leave nothing in the buffer.
  if (map.keys.Count() != map.values.Count()) return kInvalidArgument;
  int status = WriteHead(kMap, tag);
  if (status == kOk) status = WriteInt32(static_cast<int32_t>(map.Count()), 0);
  // Each pair is two fields, the key with tag 0 and the value with tag 1.
  for (size_t i = 0; status == kOk && i < map.Count(); ++i) {
    status = WriteString(map.keys.elements[i], 0);
    if (status == kOk) status = WriteString(map.values.elements[i], 1);
  }
  return status;
}

int TagOutputStream::WriteList(const TagArray& array, uint8_t tag) {
  int status = WriteHead(kList, tag);
  if (status == kOk) status = WriteInt32(static_cast<int32_t>(array.Count()), 0);
  // Elements go out as they are, so each must already be a complete field with its own head, the
  // form ReadList returns.
  for (size_t i = 0; status == kOk && i < array.Count(); ++i) status = Put(array.elements[i]);
  return status;
}

int TagOutputStream::WriteByteList(std::string_view bytes, uint8_t tag) {
  if (bytes.size() > INT32_MAX) return kInvalidArgument;
  int status = WriteHead(kByteList, tag);
  // The element type is written once as a bare head, then the count, then the raw bytes. "abc"
  // with tag 2 gives 0x2D 0x00 0x00 0x03 and the three letters.
  if (status == kOk) status = WriteHead(kInt8, 0);
  if (status == kOk) status = WriteInt32(static_cast<int32_t>(bytes.size()), 0);
  if (status == kOk) status = Put(bytes);
  return status;
}

// ---- input -----------------------------------------------------------------

void TagInputStream::SetInput(std::string_view bytes) {
  buffer_.assign(bytes.data(), bytes.size());
  position_ = 0;
}

void TagInputStream::SetError(const char* text) {
  // error_ has 32 bytes, so a longer text is cut after 31 characters.
  std::snprintf(error_, sizeof(error_), "%s", text);
}

int TagInputStream::Fail(const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  SetError(text);
  return kDecodeError;
}

int TagInputStream::Overflow() {
  return Fail("buffer overflow when peekBuf, over %u.", static_cast<unsigned>(buffer_.size()));
}

// Does not check the length itself; callers must test Has(n) first.
uint64_t TagInputStream::ReadBigEndian(size_t n) {
  uint64_t value = 0;
  for (size_t i = 0; i < n; ++i)
    value = (value << 8) | static_cast<uint8_t>(buffer_[position_ + i]);
  position_ += static_cast<uint32_t>(n);
  return value;
}

// Decodes the head without moving position_; the caller adds head.length to consume it.
int TagInputStream::PeekHead(PeekedHead& head) {
  if (!Has(1)) return Overflow();
  const uint8_t first = static_cast<uint8_t>(buffer_[position_]);
  head.type = first & 0x0F;
  head.tag = first >> 4;
  head.length = 1;
  if (head.tag == 15) {
    if (!Has(2)) return Overflow();
    head.tag = static_cast<uint8_t>(buffer_[position_ + 1]);
    head.length = 2;
  }
  // Kept for the typed readers, which look at the type after ReadHeadAt has returned.
  head_[0] = head.type;
  head_[1] = head.tag;
  return kOk;
}

// Stops in front of the wanted head without consuming it. With fields 0, 1 and 4 in the buffer,
// asking for 1 skips field 0; asking for 2 then skips field 1 and fails at 4.
int TagInputStream::SkipToTag(uint8_t wanted) {
  for (;;) {
    PeekedHead head;
    int status = PeekHead(head);
    if (status != kOk) return status;
    if (head.tag == wanted) return kOk;
    // A higher tag means the field was left out, since tags rise; the end of a struct means no
    // more fields follow.
    if (head.tag > wanted || head.type == kStructEnd) return Fail("tag %d not found", wanted);
    position_ += head.length;
    if ((status = SkipField(head.type)) != kOk) return status;
  }
}

// Expects the head to be consumed already and moves past the payload that belongs to the type.
int TagInputStream::SkipField(uint8_t type) {
  auto skip = [&](uint64_t n) {
    if (!Has(n)) return Overflow();
    position_ += static_cast<uint32_t>(n);
    return static_cast<int>(kOk);
  };
  switch (type) {
    case kInt8: return skip(1);
    case kInt16: return skip(2);
    case kInt32:
    case kFloat32: return skip(4);
    case kInt64:
    case kFloat64: return skip(8);
    case kShortString: {
      if (!Has(1)) return Overflow();
      // ReadBigEndian moves past the length byte first, so skip only covers the text.
      return skip(ReadBigEndian(1));
    }
    case kLongString: {
      if (!Has(4)) return Overflow();
      return skip(ReadBigEndian(4));
    }
    case kMap:
    case kList: {
      // The count is itself an integer field with tag 0 and may have any width up to 32 bits.
      int32_t count = 0;
      int status = ReadInt32(count, 0, true);
      if (status != kOk) return status;
      // A map entry holds two fields, a list entry one. The 64-bit product cannot overflow for a
      // 32-bit count.
      const int64_t fields = type == kMap ? 2LL * count : count;
      for (int64_t i = 0; i < fields; ++i) {
        PeekedHead head;
        if ((status = PeekHead(head)) != kOk) return status;
        position_ += head.length;
        if ((status = SkipField(head.type)) != kOk) return status;
      }
      return kOk;
    }
    case kStructBegin: return SkipToStructEnd();
    case kStructEnd:
    case kZeroValue: return kOk;
    case kByteList: {
      PeekedHead element;
      int status = PeekHead(element);
      if (status != kOk) return status;
      if (element.type != kInt8)
        return Fail("skipField with invalid type, type value: %d, %d.", kByteList, element.type);
      // The element head appears once for the whole list, so the bytes after the count are skipped
      // in one step.
      position_ += element.length;
      int32_t count = 0;
      if ((status = ReadInt32(count, 0, true)) != kOk) return status;
      if (count < 0) return Overflow();
      return skip(static_cast<uint64_t>(count));
    }
    default: return Fail("skipField with invalid type, type value:%d.", type);
  }
}

int TagInputStream::SkipToStructEnd() {
  // Starts at 1 for the struct whose begin head the caller consumed. Directly nested structs are
  // counted here rather than recursed into, and the closing head of the outer one is consumed too.
  int level = 1;
  while (level > 0) {
    PeekedHead head;
    int status = PeekHead(head);
    if (status != kOk) return status;
    position_ += head.length;
    if (head.type == kStructBegin) ++level;
    else if (head.type == kStructEnd) --level;
    else if ((status = SkipField(head.type)) != kOk) return status;
  }
  return kOk;
}

// Positions the stream behind the wanted head. For an optional field a failed search gives
// kAbsent, which also covers a buffer that ends before the tag.
int TagInputStream::ReadHeadAt(uint8_t tag, bool required) {
  if (SkipToTag(tag) != kOk) {
    if (!required) return kAbsent;
    return Fail("require field not exist, tag: %d", tag);
  }
  PeekedHead head;
  // SkipToTag has just read this same head, so the call cannot fail; it fills head_ again.
  PeekHead(head);
  position_ += head.length;
  return kOk;
}

// Shared by all integer readers. It accepts any width up to widest, because the writers shrink
// values to the smallest type.
int TagInputStream::ReadInteger(int64_t& out, uint8_t tag, bool required, uint8_t widest,
                                const char* name) {
  int status = ReadHeadAt(tag, required);
  if (status != kOk) return status;
  const uint8_t type = head_[0];
  // Tested before the width check, as the number of this type is above every integer type.
  if (type == kZeroValue) {
    out = 0;
    return kOk;
  }
  if (type > widest) return Fail("read '%s' type mismatch, tag: %d, get type: %d.", name, tag, type);
  // The type numbers 0 to 3 are the powers of two of the width: 1, 2, 4 and 8 bytes.
  const size_t width = size_t{1} << type;
  if (!Has(width)) return Overflow();
  const uint64_t raw = ReadBigEndian(width);
  // Moves the sign bit to the top and back down. For one byte the shift is 56, and 0xFF comes out
  // as -1.
  const int shift = 64 - 8 * static_cast<int>(width);
  out = static_cast<int64_t>(raw << shift) >> shift;  // sign-extend
  return kOk;
}

int TagInputStream::ReadInt8(int8_t& out, uint8_t tag) {
  int64_t value = 0;
  int status = ReadInteger(value, tag, false, kInt8, "Char");
  // An absent field counts as success and leaves out alone, so callers set their default
  // beforehand.
  if (status == kAbsent) return kOk;
  if (status == kOk) out = static_cast<int8_t>(value);
  return status;
}

int TagInputStream::ReadBool(bool& out, uint8_t tag) {
  // Starts from the caller's value, so an absent field keeps it.
  int8_t value = out ? 1 : 0;
  int status = ReadInt8(value, tag);
  if (status == kOk) out = value != 0;
  return status;
}

int TagInputStream::ReadInt16(int16_t& out, uint8_t tag, bool required) {
  int64_t value = 0;
  int status = ReadInteger(value, tag, required, kInt16, "Short");
  if (status == kAbsent) return kOk;
  if (status == kOk) out = static_cast<int16_t>(value);
  return status;
}

int TagInputStream::ReadInt32(int32_t& out, uint8_t tag, bool required) {
  int64_t value = 0;
  int status = ReadInteger(value, tag, required, kInt32, "Int32");
  if (status == kAbsent) return kOk;
  if (status == kOk) out = static_cast<int32_t>(value);
  return status;
}

int TagInputStream::ReadInt64(int64_t& out, uint8_t tag) {
  return ReadInteger(out, tag, true, kInt64, "Int64");
}

int TagInputStream::ReadString(std::string& out, uint8_t tag, bool required) {
  int status = ReadHeadAt(tag, required);
  if (status == kAbsent) return kOk;
  if (status != kOk) return status;
  uint64_t length;
  if (head_[0] == kShortString) {
    if (!Has(1)) return Overflow();
    length = ReadBigEndian(1);
  } else if (head_[0] == kLongString) {
    if (!Has(4)) return Overflow();
    length = ReadBigEndian(4);
    // Refuses the announced size before any memory is taken for the text.
    if (length > kMaxLongString)
      return Fail("invalid string size, tag: %d, size: %d", tag, static_cast<int>(length));
  } else {
    return Fail("read 'string' type mismatch, tag: %d, get type: %d.", tag, head_[0]);
  }
  if (!Has(length)) return Overflow();
  out.assign(buffer_, position_, length);
  position_ += static_cast<uint32_t>(length);
  return kOk;
}

// Keys and values are stored as complete encoded fields, heads included, not as decoded text. A
// lookup with Find therefore needs the key in its encoded form.
int TagInputStream::ReadMap(TagMap& out, uint8_t tag, bool required) {
  int status = ReadHeadAt(tag, required);
  if (status == kAbsent) return kOk;
  if (status != kOk) return status;
  if (head_[0] != kMap) return Fail("read 'map' type mismatch, tag: %d, get type: %d.", tag, head_[0]);
  int32_t count = 0;
  if ((status = ReadInt32(count, 0, true)) != kOk) return status;
  if (count < 0) return Fail("invalid map, tag: %d, size: %d", tag, count);
  for (int32_t i = 0; i < count; ++i) {
    std::string pair[2];
    for (auto& field : pair) {
      // Remembered before the head is consumed, so the copy below covers head and payload.
      const uint32_t start = position_;
      PeekedHead head;
      if ((status = PeekHead(head)) != kOk) return status;
      position_ += head.length;
      if ((status = SkipField(head.type)) != kOk) return status;
      field.assign(buffer_, start, position_ - start);
    }
    out.Add(pair[0], pair[1]);
  }
  return kOk;
}

// Unlike ReadMap this decodes both sides: the key as text with tag 0, the value as the plain bytes
// of a byte list with tag 1.
int TagInputStream::ReadTextBytesMap(TagMap& out, uint8_t tag, bool required) {
  int status = ReadHeadAt(tag, required);
  if (status == kAbsent) return kOk;
  if (status != kOk) return status;
  if (head_[0] != kMap) return Fail("read 'map' type mismatch, tag: %d, get type: %d.", tag, head_[0]);
  int32_t count = 0;
  if ((status = ReadInt32(count, 0, true)) != kOk) return status;
  if (count < 0) return Fail("invalid map, tag: %d, size: %d", tag, count);
  for (int32_t i = 0; i < count; ++i) {
    std::string key, value;
    if ((status = ReadString(key, 0, true)) != kOk) return status;
    if ((status = ReadByteList(value, 1)) != kOk) return status;
    out.Add(key, value);
  }
  return kOk;
}

int TagInputStream::ReadByteList(std::string& out, uint8_t tag) {
  int status = ReadHeadAt(tag, true);
  if (status != kOk) return status;
  const uint8_t list_type = head_[0];
  if (list_type != kByteList) return Fail("type mismatch, tag: %d, type: %d", tag, list_type);
  PeekedHead element;
  if ((status = PeekHead(element)) != kOk) return status;
  if (element.type != kInt8)
    return Fail("type mismatch, tag: %d, type: %d, %d", tag, list_type, element.type);
  position_ += element.length;
  int32_t count = 0;
  if ((status = ReadInt32(count, 0, true)) != kOk) return status;
  if (count < 0)
    return Fail("invalid size, tag: %d, type: %d, %d, size: %d", tag, list_type, element.type, count);
  // Checked before the copy, so a count larger than the remaining input allocates nothing.
  if (!Has(static_cast<size_t>(count))) return Overflow();
  out.assign(buffer_, position_, static_cast<size_t>(count));
  position_ += static_cast<uint32_t>(count);
  return kOk;
}

int TagInputStream::ReadList(TagArray& out, uint8_t tag, bool required) {
  int status = ReadHeadAt(tag, required);
  if (status == kAbsent) return kOk;
  if (status != kOk) return status;
  if (head_[0] != kList)
    return Fail("read 'vector' type mismatch, tag: %d, get type: %d.", tag, head_[0]);
  int32_t count = 0;
  if ((status = ReadInt32(count, 0, true)) != kOk) return status;
  if (count < 0) return Fail("invalid size, tag: %d, type: %d, size: %d", tag, kList, count);
  // Each pass consumes at least the head of one element, so a count beyond the input ends in an
  // overflow error.
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t start = position_;
    PeekedHead head;
    if ((status = PeekHead(head)) != kOk) return status;
    position_ += head.length;
    if ((status = SkipField(head.type)) != kOk) return status;
    // Keeps the head with the element, so WriteList can write the array again unchanged.
    out.PushBack(std::string_view(buffer_).substr(start, position_ - start));
  }
  return kOk;
}

// Cuts out the fields between the begin and end heads; ReadStruct decodes them in a stream of its
// own, so a nested record cannot read into its parent. Unlike the other readers it passes kAbsent
// on, and ReadStruct turns it into kOk.
int TagInputStream::ReadStructBytes(std::string& out, uint8_t tag, bool required) {
  int status = ReadHeadAt(tag, required);
  if (status != kOk) return status;
  if (head_[0] != kStructBegin)
    return Fail("read 'struct' type mismatch, tag: %d, get type: %d.", tag, head_[0]);
  const uint32_t start = position_;
  if ((status = SkipToStructEnd()) != kOk) return status;
  out.assign(buffer_, start, position_ - start - 1);  // without the closing StructEnd
  return kOk;
}
