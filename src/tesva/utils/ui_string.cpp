/*
 * Implements a zero-terminated wide string that lives in its inline buffer up to 62 characters and
 * in a malloc block beyond that. Longer changes of text go through Assign or Append, which choose
 * the storage, copy what they need before releasing the old block and keep the old text if an
 * allocation fails. No length is stored, so each length query walks the text. Searches answer an
 * index or -1, and slices clamp their ranges and return new strings.
 */
#include "tesva/utils/ui_string.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace Tesva {

UiString::UiString() : m_pstr(m_szBuffer) { m_szBuffer[0] = L'\0'; }

UiString::UiString(const wchar_t* text, int length) : m_pstr(m_szBuffer) {
  // Assign returns without writing when its allocation fails, so the buffer must already hold an
  // empty string.
  m_szBuffer[0] = L'\0';
  Assign(text, length);
}

UiString::UiString(const UiString& other) : m_pstr(m_szBuffer) {
  m_szBuffer[0] = L'\0';
  Assign(other.m_pstr);
}

UiString::UiString(wchar_t ch) : m_pstr(m_szBuffer) {
  m_szBuffer[0] = ch;
  m_szBuffer[1] = L'\0';
}

UiString::~UiString() {
  if (m_pstr != m_szBuffer) free(m_pstr);
}

int UiString::GetLength() const { return static_cast<int>(wcslen(m_pstr)); }

void UiString::Assign(const wchar_t* text, int length) {
  if (text == nullptr) text = L"";
  // A negative length means up to the terminator; otherwise text must have at least length
  // readable characters.
  if (length < 0) length = static_cast<int>(wcslen(text));
  if (length <= kMaxInline) {
    // The source may be our own heap block: copy before releasing it.
    wchar_t tmp[kInlineChars];
    wmemcpy(tmp, text, length);
    if (m_pstr != m_szBuffer) {
      free(m_pstr);
      m_pstr = m_szBuffer;
    }
    wmemcpy(m_szBuffer, tmp, length);
  } else if (m_pstr != m_szBuffer && GetLength() >= length) {
    // The block's size is not stored, but it holds at least the current length, so a text no
    // longer than that fits. The source may lie inside the same block, hence the move.
    wmemmove(m_pstr, text, length);
  } else {
    wchar_t* block = static_cast<wchar_t*>(malloc((length + 1) * sizeof(wchar_t)));
    if (block == nullptr) return;
    wmemcpy(block, text, length);
    if (m_pstr != m_szBuffer) free(m_pstr);
    m_pstr = block;
  }
  m_pstr[length] = L'\0';
}

void UiString::Append(const wchar_t* text) {
  if (text == nullptr) return;
  int old = GetLength();
  int add = static_cast<int>(wcslen(text));
  int total = old + add;
  if (total > kMaxInline) {
    wchar_t* block = static_cast<wchar_t*>(malloc((total + 1) * sizeof(wchar_t)));
    if (block == nullptr) return;
    // Both parts are copied before the old block goes, so text may point into this string.
    wmemcpy(block, m_pstr, old);
    wmemcpy(block + old, text, add);
    block[total] = L'\0';
    if (m_pstr != m_szBuffer) free(m_pstr);
    m_pstr = block;
  } else {
    // A heap string cut short by TrimRight can land here and moves back into the buffer.
    wchar_t tmp[kInlineChars];
    wmemcpy(tmp, m_pstr, old);
    wmemcpy(tmp + old, text, add);
    tmp[total] = L'\0';
    if (m_pstr != m_szBuffer) {
      free(m_pstr);
      m_pstr = m_szBuffer;
    }
    wmemcpy(m_szBuffer, tmp, total + 1);
  }
}

void UiString::Append(wchar_t ch) {
  wchar_t s[2] = {ch, L'\0'};
  Append(s);
}

void UiString::Empty() {
  if (m_pstr != m_szBuffer) free(m_pstr);
  m_pstr = m_szBuffer;
  m_szBuffer[0] = L'\0';
}

const UiString& UiString::operator=(const UiString& other) {
  if (this != &other) Assign(other.m_pstr);
  return *this;
}
const UiString& UiString::operator=(const wchar_t* text) {
  Assign(text);
  return *this;
}
const UiString& UiString::operator=(wchar_t ch) {
  Empty();
  m_szBuffer[0] = ch;
  m_szBuffer[1] = L'\0';
  return *this;
}
const UiString& UiString::operator+=(const UiString& other) {
  if (this == &other) {
    UiString copy(other);
    Append(copy.m_pstr);
  } else {
    Append(other.m_pstr);
  }
  return *this;
}
const UiString& UiString::operator+=(const wchar_t* text) {
  Append(text);
  return *this;
}
const UiString& UiString::operator+=(wchar_t ch) {
  Append(ch);
  return *this;
}
UiString UiString::operator+(const UiString& other) const {
  UiString r(*this);
  r.Append(other.m_pstr);
  return r;
}
UiString UiString::operator+(const wchar_t* text) const {
  UiString r(*this);
  r.Append(text);
  return r;
}

int UiString::Compare(const wchar_t* text) const { return wcscmp(m_pstr, text ? text : L""); }
int UiString::CompareNoCase(const wchar_t* text) const { return _wcsicmp(m_pstr, text ? text : L""); }

void UiString::MakeLower() {
  for (wchar_t* p = m_pstr; *p; ++p) {
    // Only A to Z change, 'A' 65 to 'a' 97; other letters stay as they are.
    if (*p >= L'A' && *p <= L'Z') *p = static_cast<wchar_t>(*p + 32);
  }
}

UiString UiString::Left(int length) const {
  int len = GetLength();
  if (length < 0) length = 0;
  if (length > len) length = len;
  return UiString(m_pstr, length);
}

UiString UiString::Mid(int pos, int length) const {
  int len = GetLength();
  if (pos < 0) pos = 0;
  if (pos > len) pos = len;
  // From "abcdef", Mid(4, 5) asks up to 9, past 6, so length becomes 2 and "ef" is returned. A
  // negative length takes the rest.
  if (length < 0 || pos + length > len) length = len - pos;
  if (length <= 0) return UiString();
  return UiString(m_pstr + pos, length);
}

UiString UiString::Right(int length) const {
  int len = GetLength();
  if (length < 0) length = 0;
  int pos = len - length;
  if (pos < 0) {
    pos = 0;
    length = len;
  }
  return UiString(m_pstr + pos, length);
}

int UiString::Find(const wchar_t* text, int start) const {
  if (text == nullptr) return -1;
  // A start equal to the length is allowed and searches the empty rest, as happens after Replace
  // has changed the last characters.
  if (start != 0 && (start < 0 || start > GetLength())) return -1;
  const wchar_t* p = wcsstr(m_pstr + start, text);
  return p == nullptr ? -1 : static_cast<int>(p - m_pstr);
}

int UiString::FindChar(wchar_t ch, int start) const {
  if (start != 0 && (start < 0 || start >= GetLength())) return -1;
  const wchar_t* p = wcschr(m_pstr + start, ch);
  return p == nullptr ? -1 : static_cast<int>(p - m_pstr);
}

int UiString::ReverseFind(wchar_t ch) const {
  const wchar_t* p = wcsrchr(m_pstr, ch);
  return p == nullptr ? -1 : static_cast<int>(p - m_pstr);
}

// Neither from nor to may point into this string, because Assign rewrites its text during the
// loop.
int UiString::Replace(const wchar_t* from, const wchar_t* to) {
  // An empty search text would match at every index without ever moving on.
  if (from == nullptr || from[0] == L'\0') return 0;
  if (to == nullptr) to = L"";
  int count = 0;
  int fromLen = static_cast<int>(wcslen(from));
  int toLen = static_cast<int>(wcslen(to));
  int pos = Find(from, 0);
  while (pos >= 0) {
    UiString rest = Mid(pos + fromLen);
    UiString result = Left(pos);
    result.Append(to);
    result.Append(rest.GetData());
    Assign(result.GetData());
    ++count;
    // Searching on behind the inserted text keeps it from being replaced again: "a" to "aa" turns
    // "aba" into "aaba", then "aabaa", and ends with count 2.
    pos = Find(from, pos + toLen);
  }
  return count;
}

int UiString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  // The measuring call uses up its argument list, so the real pass needs its own.
  va_copy(measure, args);
  int len = _vscwprintf(format, measure);
  va_end(measure);
  if (len < 0) {
    va_end(args);
    return -1;
  }
  wchar_t* block = static_cast<wchar_t*>(calloc(len + 1, sizeof(wchar_t)));
  if (block == nullptr) {
    va_end(args);
    return -1;
  }
  int written = _vsnwprintf(block, len + 1, format, args);
  va_end(args);
  block[len] = L'\0';
  // Only now does the old text go, so an argument may point into this string.
  if (written >= 0) Assign(block);
  free(block);
  return written < 0 ? -1 : written;
}

int UiString::FormatBounded(const wchar_t* format, ...) {
  enum { kBuffer = 128 };
  wchar_t buffer[kBuffer] = {0};
  va_list args;
  va_start(args, format);
  int written = _vsnwprintf(buffer, kBuffer, format, args);
  va_end(args);
  // msvcrt leaves the buffer unterminated when the output fills it.
  buffer[kBuffer - 1] = L'\0';
  // The string takes the cut text even when -1 is returned: 127 characters fit, while 128 keep the
  // first 127 and answer -1.
  Assign(buffer);
  if (written < 0 || written >= kBuffer) return -1;
  return written;
}

void UiString::TrimLeft() {
  const wchar_t* p = m_pstr;
  while (*p && iswspace(*p)) p = CharNextW(p);
  if (p != m_pstr) {
    UiString copy(p);
    Assign(copy.GetData());
  }
}

void UiString::TrimRight() {
  wchar_t* p = m_pstr;
  wchar_t* runStart = nullptr;
  while (*p) {
    if (iswspace(*p)) {
      if (runStart == nullptr) runStart = p;
    } else {
      // A later character ends the run, so only spaces at the very end are cut: "a b  " becomes "a
      // b".
      runStart = nullptr;
    }
    p = CharNextW(p);
  }
  if (runStart) *runStart = L'\0';
}

void UiString::Trim() {
  TrimRight();
  TrimLeft();
}

}  // namespace Tesva
