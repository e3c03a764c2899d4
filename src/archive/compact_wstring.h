#pragma once
// The growable wide string the path functions work on, and the
// case-insensitive comparisons they use.
#include <cstdint>
#include <string>
#include <string_view>

namespace arc {

// Thrown (as a bare integer) when a string would pass kMaxCapacity characters.
inline constexpr int kCompactStringTooLong = 20130221;

class CompactWString {
 public:
  static constexpr uint32_t kMaxCapacity = 0x3FFFFFFF;

  CompactWString();
  CompactWString(const wchar_t* text);  // NOLINT: built from plain text on purpose
  CompactWString(const wchar_t* text, uint32_t length);
  CompactWString(std::wstring_view text);  // NOLINT
  CompactWString(const CompactWString& other);
  CompactWString(CompactWString&& other) noexcept;
  CompactWString& operator=(const CompactWString& other);
  CompactWString& operator=(std::wstring_view text);
  CompactWString& operator=(const wchar_t* text) { return *this = std::wstring_view(text); }
  ~CompactWString();

  const wchar_t* Ptr() const { return chars_; }
  const wchar_t* Ptr(uint32_t index) const { return chars_ + index; }
  uint32_t Len() const { return length_; }
  uint32_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return length_ == 0; }
  wchar_t operator[](uint32_t index) const { return chars_[index]; }
  wchar_t Back() const { return chars_[length_ - 1]; }
  std::wstring_view View() const { return {chars_, length_}; }
  std::wstring Str() const { return std::wstring(chars_, length_); }

  void SetFrom(const wchar_t* text, uint32_t length);
  CompactWString& operator+=(wchar_t c);
  CompactWString& operator+=(std::wstring_view text);
  CompactWString& operator+=(const CompactWString& text) { return *this += text.View(); }
  void AppendAscii(const char* text);
  void DeleteFrom(uint32_t index);  // cuts the string at index
  void DeleteBack() { DeleteFrom(length_ - 1); }
  void Empty() { DeleteFrom(0); }

  // Index of the last "\" or "/", -1 when there is none.
  int LastSeparator() const;

  // A new buffer of capacity + 1 characters holding the current content.
  void Reallocate(uint32_t new_capacity);

 private:
  void Grow(uint32_t more);
  void EnsureExact(uint32_t needed);

  wchar_t* chars_;
  uint32_t length_;
  uint32_t capacity_;
};

// Walks both to the end of a; characters that differ are folded to upper case
// (ASCII letters directly, characters from 128 up through CharUpperW).
bool CompareNoCase(const wchar_t* a, const wchar_t* b);
// A wide text against an ASCII text, ASCII letters folded to lower case.
bool EqualsAsciiNoCase(const wchar_t* wide, const char* ascii);

}  // namespace arc
