/*
 * Reads, writes and deletes registry values and keys, with each call opening and closing its own
 * key. Every open and key deletion asks for the 64-bit view, so 32-bit and 64-bit builds see the
 * same data. Reads turn a failure into the caller's default, writes create a missing key, and
 * deletions count a key or value that was not there to begin with as success.
 */
#include "platform/registry.h"

#include "platform/scoped_handle.h"

#include <vector>

using platform::ScopedRegKey;

namespace {

// A failed open is not reported by code; callers find out by testing `!k`.
ScopedRegKey OpenForRead(HKEY root, const std::wstring& key) {
  ScopedRegKey k;
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, k.Receive()) !=
      ERROR_SUCCESS)
    k.Release();
  return k;
}

// Tries a plain open first, so an existing key needs just write access; creating asks for read
// access too. RegCreateKeyExW also makes missing parent keys.
ScopedRegKey OpenForWrite(HKEY root, const std::wstring& key) {
  ScopedRegKey k;
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_WRITE | KEY_WOW64_64KEY, k.Receive()) ==
      ERROR_SUCCESS)
    return k;
  k.Release();
  if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, nullptr, k.Receive(),
                        nullptr) == ERROR_SUCCESS)
    return k;
  k.Release();
  // Another process may have created it meanwhile.
  if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_WRITE | KEY_WOW64_64KEY, k.Receive()) !=
      ERROR_SUCCESS)
    k.Release();
  return k;
}

// REG_EXPAND_SZ is accepted as well, but its text is returned with the %variables% unexpanded.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

bool QueryQword(HKEY root, const std::wstring& key, const std::wstring& name, int64_t* out) {
  ScopedRegKey k = OpenForRead(root, key);
  if (!k) return false;
  DWORD type = 0;
  int64_t value = 0;
  DWORD size = sizeof(value);
  // The buffer holds eight bytes, so a longer value fails with ERROR_MORE_DATA. `out` is written
  // just after the type has been confirmed, so a failed query leaves it alone.
  if (::RegQueryValueExW(k.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS ||
      type != REG_QWORD)
    return false;
  *out = value;
  return true;
}

}  // namespace

std::wstring RegReadString(HKEY root, const std::wstring& key, const std::wstring& name,
                           const std::wstring& default_value) {
  ScopedRegKey k = OpenForRead(root, key);
  if (!k) return default_value;
  DWORD type = 0;
  DWORD size = 0;
  // First query: type and size alone. Fewer than two bytes cannot hold even the terminating NUL,
  // so the default is returned.
  if (::RegQueryValueExW(k.Get(), name.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      !IsStringType(type) || size < 2)
    return default_value;
  std::vector<wchar_t> buffer(size / 2, L'\0');
  // The value can change between the queries: if it grew, the second one fails and the default is
  // returned; if it shrank, `got` tells how much of the buffer counts.
  DWORD got = static_cast<DWORD>(buffer.size() * 2);
  if (::RegQueryValueExW(k.Get(), name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer.data()), &got) != ERROR_SUCCESS ||
      !IsStringType(type))
    return default_value;
  if (got == 0) return std::wstring();
  if (got % 2 != 0) return default_value;
  const size_t chars = got / 2;
  // "ab" is stored as 6 bytes, so `chars` is 3 and buffer[2] must be NUL. The constructor below
  // reads up to the first NUL and relies on this check.
  if (buffer[chars - 1] != L'\0') return default_value;  // stored without its NUL
  return std::wstring(buffer.data());
}

// A stored value equal to the default looks the same as a missing one; RegQwordExistsHklm tells
// them apart for HKEY_LOCAL_MACHINE.
int64_t RegReadQword(HKEY root, const std::wstring& key, const std::wstring& name,
                     int64_t default_value) {
  int64_t value = 0;
  return QueryQword(root, key, name, &value) ? value : default_value;
}

bool RegQwordExistsHklm(const std::wstring& key, const std::wstring& name) {
  int64_t value = 0;
  return QueryQword(HKEY_LOCAL_MACHINE, key, name, &value);
}

bool RegWriteString(HKEY root, const std::wstring& key, const std::wstring& name,
                    const std::wstring& value) {
  ScopedRegKey k = OpenForWrite(root, key);
  if (!k) return false;
  // With both empty the call just makes sure the key exists and leaves its default value
  // untouched.
  if (name.empty() && value.empty()) return true;
  // The size counts the terminating NUL, without which RegReadString would turn the value down:
  // "ab" is written as 6 bytes.
  const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return ::RegSetValueExW(k.Get(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()), size) == ERROR_SUCCESS;
}

bool RegWriteQword(HKEY root, const std::wstring& key, const std::wstring& name, int64_t value) {
  ScopedRegKey k = OpenForWrite(root, key);
  if (!k) return false;
  return ::RegSetValueExW(k.Get(), name.c_str(), 0, REG_QWORD,
                          reinterpret_cast<const BYTE*>(&value), sizeof(value)) == ERROR_SUCCESS;
}

// Opens without creating, so deleting from a missing key does not bring that key into being.
bool RegDeleteValueOf(HKEY root, const std::wstring& key, const std::wstring& name) {
  ScopedRegKey k;
  const LSTATUS opened =
      ::RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, k.Receive());
  if (opened != ERROR_SUCCESS) {
    k.Release();
    return opened == ERROR_FILE_NOT_FOUND;
  }
  const LSTATUS deleted = ::RegDeleteValueW(k.Get(), name.c_str());
  return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
}

bool RegDeleteTreeRecursive(HKEY root, const std::wstring& key) {
  // Succeeds at once for a key without subkeys. RegDeleteKeyExW refuses one that has some, and
  // those are then removed depth first.
  if (::RegDeleteKeyExW(root, key.c_str(), KEY_WOW64_64KEY, 0) == ERROR_SUCCESS) return true;
  ScopedRegKey k;
  const LSTATUS opened =
      ::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, k.Receive());
  if (opened != ERROR_SUCCESS) {
    k.Release();
    return opened == ERROR_FILE_NOT_FOUND;
  }
  std::wstring prefix = key;
  if (prefix.empty() || prefix.back() != L'\\') prefix += L'\\';
  // Index 0 is asked for on each pass because a deletion moves the remaining subkeys up: once "A"
  // of "A" and "B" is gone, "B" is at 0, and a rising index would skip it. The loop ends because
  // each pass deletes a subkey or returns.
  for (;;) {
    // Key names have at most 255 characters, so 260 leaves room for the NUL.
    wchar_t child[260] = {};
    DWORD length = 260;
    const LSTATUS listed =
        ::RegEnumKeyExW(k.Get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr);
    if (listed == ERROR_NO_MORE_ITEMS) break;
    // A key we cannot list cannot be emptied: say so instead of pretending.
    if (listed != ERROR_SUCCESS) return false;
    if (!RegDeleteTreeRecursive(root, prefix + child)) return false;
  }
  // Closed before the deletion, because Windows keeps a deleted key around until its last handle
  // is closed.
  k.Reset();
  return ::RegDeleteKeyExW(root, key.c_str(), KEY_WOW64_64KEY, 0) == ERROR_SUCCESS;
}
