/*
 * Gives the framework a text value that copies deeply, converts to a plain wide pointer and
 * compares by content. A pointer taken from GetData or the conversion is good only until the
 * string next changes or is destroyed. Comparisons read null text as empty, and Append skips it.
 */
#pragma once
// The framework's wide string: short texts live in an inline buffer so that
// the many small names and attribute values cost no heap block.
#include <windows.h>

namespace Tesva {

class UiString {
 public:
  // 62 characters and the terminator use 63 of the 64 slots; a longer text goes to the heap.
  enum { kInlineChars = 64, kMaxInline = 62 };

  UiString();
  UiString(const wchar_t* text, int length = -1);
  UiString(const UiString& other);
  UiString(wchar_t ch);
  ~UiString();

  void Assign(const wchar_t* text, int length = -1);
  void Append(const wchar_t* text);
  void Append(wchar_t ch);
  void Empty();
  bool IsEmpty() const { return m_pstr[0] == L'\0'; }
  int GetLength() const;
  const wchar_t* GetData() const { return m_pstr; }
  bool IsInline() const { return m_pstr == m_szBuffer; }

  wchar_t GetAt(int index) const { return m_pstr[index]; }
  // No range check; a zero written inside the text shortens it, since the length is found by the
  // terminator.
  void SetAt(int index, wchar_t ch) { m_pstr[index] = ch; }
  operator const wchar_t*() const { return m_pstr; }
  wchar_t operator[](int index) const { return m_pstr[index]; }

  const UiString& operator=(const UiString& other);
  const UiString& operator=(const wchar_t* text);
  const UiString& operator=(wchar_t ch);
  const UiString& operator+=(const UiString& other);
  const UiString& operator+=(const wchar_t* text);
  const UiString& operator+=(wchar_t ch);
  UiString operator+(const UiString& other) const;
  UiString operator+(const wchar_t* text) const;

  bool operator==(const wchar_t* text) const { return Compare(text) == 0; }
  bool operator!=(const wchar_t* text) const { return Compare(text) != 0; }
  bool operator<(const wchar_t* text) const { return Compare(text) < 0; }
  bool Equals(const wchar_t* text) const { return Compare(text) == 0; }
  bool NotEquals(const wchar_t* text) const { return Compare(text) != 0; }

  int Compare(const wchar_t* text) const;
  int CompareNoCase(const wchar_t* text) const;
  void MakeLower();

  UiString Left(int length) const;
  UiString Mid(int pos, int length = -1) const;
  UiString Right(int length) const;

  int Find(const wchar_t* text, int start = 0) const;
  int FindChar(wchar_t ch, int start = 0) const;
  int ReverseFind(wchar_t ch) const;
  int Replace(const wchar_t* from, const wchar_t* to);

  int Format(const wchar_t* format, ...);
  int FormatBounded(const wchar_t* format, ...);

  void TrimLeft();
  void TrimRight();
  void Trim();

 private:
  // Points either to m_szBuffer or to a malloc block this string owns; comparing the two addresses
  // decides whether there is a block to free.
  wchar_t* m_pstr;
  wchar_t m_szBuffer[kInlineChars];
};

}  // namespace Tesva
