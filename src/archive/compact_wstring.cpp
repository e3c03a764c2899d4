/*
 * Implements a growable, null-terminated wide string and two case-insensitive comparisons. The
 * buffer has room for capacity_ + 1 characters, length_ never exceeds capacity_, and the character
 * at length_ is the terminator. Appending goes through Grow or Reallocate, which keep the content,
 * while assignment goes through SetFrom and EnsureExact, which may drop it. Text that may point
 * into the string's own buffer is handled apart, because a new allocation frees that buffer.
 */
#include "archive/compact_wstring.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <new>

namespace arc {

namespace {

uint32_t TextLength(const wchar_t* text) { return text ? static_cast<uint32_t>(std::wcslen(text)) : 0; }

wchar_t FoldUpper(wchar_t c) {
  if (c >= L'a' && c <= L'z') return static_cast<wchar_t>(c - 32);
  if (c >= 0x80) {
    // CharUpperW takes a single character in the low word of the pointer.
    return static_cast<wchar_t>(reinterpret_cast<uintptr_t>(
        ::CharUpperW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(c)))));
  }
  return c;
}

}  // namespace

CompactWString::CompactWString() : chars_(new wchar_t[4]), length_(0), capacity_(3) {
  chars_[0] = 0;
}

CompactWString::CompactWString(const wchar_t* text) : CompactWString(text, TextLength(text)) {}

CompactWString::CompactWString(const wchar_t* text, uint32_t length)
    : chars_(nullptr), length_(length), capacity_(length) {
  // Checked before allocating, which also keeps length + 1 from wrapping around.
  if (length > kMaxCapacity) throw kCompactStringTooLong;
  chars_ = new wchar_t[length + 1];
  if (length) std::wmemcpy(chars_, text, length);
  chars_[length] = 0;
}

CompactWString::CompactWString(std::wstring_view text)
    : CompactWString(text.data(), static_cast<uint32_t>(text.size())) {}

CompactWString::CompactWString(const CompactWString& other)
    : CompactWString(other.chars_, other.length_) {}

CompactWString::CompactWString(CompactWString&& other) noexcept
    : chars_(other.chars_), length_(other.length_), capacity_(other.capacity_) {
  // The buffer was taken over without copying, so the source needs a new one to stay a usable
  // empty string. The nothrow form keeps the noexcept promise.
  other.chars_ = new (std::nothrow) wchar_t[4];
  if (other.chars_) other.chars_[0] = 0;
  other.length_ = 0;
  other.capacity_ = other.chars_ ? 3 : 0;
}

CompactWString::~CompactWString() { delete[] chars_; }

CompactWString& CompactWString::operator=(const CompactWString& other) {
  if (this != &other) SetFrom(other.chars_, other.length_);
  return *this;
}

CompactWString& CompactWString::operator=(std::wstring_view text) {
  SetFrom(text.data(), static_cast<uint32_t>(text.size()));
  return *this;
}

void CompactWString::Reallocate(uint32_t new_capacity) {
  if (new_capacity < length_ || new_capacity > kMaxCapacity) throw kCompactStringTooLong;
  auto* fresh = new wchar_t[static_cast<size_t>(new_capacity) + 1];
  // The extra character carries the terminator along.
  std::wmemcpy(fresh, chars_, length_ + 1);
  delete[] chars_;
  chars_ = fresh;
  capacity_ = new_capacity;
}

void CompactWString::Grow(uint32_t more) {
  if (capacity_ - length_ >= more) return;
  const uint64_t needed = static_cast<uint64_t>(length_) + more;
  // Adds half again and rounds up to a value ending in 15, so repeated appends seldom reallocate:
  // needed 20 gives 30 | 15 = 31. The 64-bit sums cannot wrap before the limit is checked.
  const uint64_t grown = (needed + needed / 2) | 15;
  if (needed > kMaxCapacity) throw kCompactStringTooLong;
  Reallocate(static_cast<uint32_t>(grown > kMaxCapacity ? kMaxCapacity : grown));
}

// Discards the current text when it has to allocate, so it suits only a caller that overwrites
// everything next, as SetFrom does. The new buffer is obtained before the old one is freed, so a
// failed allocation leaves the string intact.
void CompactWString::EnsureExact(uint32_t needed) {
  if (needed <= capacity_) return;
  if (needed > kMaxCapacity) throw kCompactStringTooLong;
  auto* fresh = new wchar_t[static_cast<size_t>(needed) + 1];
  delete[] chars_;
  chars_ = fresh;
  chars_[0] = 0;
  length_ = 0;
  capacity_ = needed;
}

void CompactWString::SetFrom(const wchar_t* text, uint32_t length) {
  // The string is being set to its own beginning, so cutting it is enough.
  if (text == chars_ && length <= length_) {
    DeleteFrom(length);
    return;
  }
  // The text may lie inside our own buffer: copy it out before reallocating.
  if (length > capacity_ && text >= chars_ && text <= chars_ + capacity_) {
    // No move assignment is declared, so the next statement uses the copying one, which calls
    // SetFrom again with text outside this buffer.
    CompactWString copy(text, length);
    *this = std::move(copy);
    return;
  }
  EnsureExact(length);
  // wmemmove, because a source that fits the capacity may still overlap this buffer.
  if (length) std::wmemmove(chars_, text, length);
  chars_[length] = 0;
  length_ = length;
}

CompactWString& CompactWString::operator+=(wchar_t c) {
  if (length_ == capacity_) {
    // A full string of 15 characters grows to (15 + 7) | 15 = 31.
    const uint64_t grown = (static_cast<uint64_t>(length_) + length_ / 2) | 15;
    if (length_ >= kMaxCapacity) throw kCompactStringTooLong;
    Reallocate(static_cast<uint32_t>(grown > kMaxCapacity ? kMaxCapacity : grown));
  }
  chars_[length_++] = c;
  chars_[length_] = 0;
  return *this;
}

CompactWString& CompactWString::operator+=(std::wstring_view text) {
  const auto n = static_cast<uint32_t>(text.size());
  if (text.size() > kMaxCapacity) throw kCompactStringTooLong;
  // A view into this string would dangle once Grow replaces the buffer, so it is copied first.
  if (text.data() >= chars_ && text.data() <= chars_ + length_) {
    const std::wstring copy(text);
    return *this += std::wstring_view(copy);
  }
  Grow(n);
  if (n) std::wmemcpy(chars_ + length_, text.data(), n);
  length_ += n;
  chars_[length_] = 0;
  return *this;
}

void CompactWString::AppendAscii(const char* text) {
  const auto n = static_cast<uint32_t>(std::strlen(text));
  Grow(n);
  // Going through unsigned char stops bytes from 0x80 up being sign-extended into 0xFFxx
  // characters.
  for (uint32_t i = 0; i < n; ++i) chars_[length_ + i] = static_cast<unsigned char>(text[i]);
  length_ += n;
  chars_[length_] = 0;
}

void CompactWString::DeleteFrom(uint32_t index) {
  // An index at or past the end changes nothing. DeleteBack relies on this for an empty string,
  // where length_ - 1 wraps to 0xFFFFFFFF.
  if (index < length_) {
    length_ = index;
    chars_[length_] = 0;
  }
}

int CompactWString::LastSeparator() const {
  // i stays one above the tested index, so the unsigned counter can stop at 0. For "a\b/c" the
  // result is 3.
  for (uint32_t i = length_; i > 0; --i)
    if (chars_[i - 1] == L'\\' || chars_[i - 1] == L'/') return static_cast<int>(i - 1);
  return -1;
}

bool CompareNoCase(const wchar_t* a, const wchar_t* b) {
  for (;;) {
    const wchar_t ca = *a++;
    const wchar_t cb = *b++;
    // A shorter text differs at its terminator, so neither pointer runs past its end.
    if (ca != cb && FoldUpper(ca) != FoldUpper(cb)) return false;
    if (ca == 0) return true;
  }
}

bool EqualsAsciiNoCase(const wchar_t* wide, const char* ascii) {
  for (;;) {
    const wchar_t cw = *wide++;
    const auto ca = static_cast<unsigned char>(*ascii++);
    if (cw != ca) {
      if (cw > 0x7F) return false;
      auto lower = [](unsigned c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
      if (lower(cw) != lower(ca)) return false;
    }
    if (cw == 0) return true;
  }
}

}  // namespace arc
