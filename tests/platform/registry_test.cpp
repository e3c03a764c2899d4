/*
 * Exercises the registry helpers by storing values, through the helpers or raw through the Windows
 * API, and reading them back. The rule behind the reads is that a missing key, a missing value or
 * a value of another type gives the caller's default, so the tests pass defaults that differ from
 * what was stored. Most tests work below the key that TempRegKey supplies; the classes-root test
 * makes and deletes its own.
 */
#include "platform/registry.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using testsupport::TempRegKey;

namespace {

// Stores bytes with a type and size of the test's choosing, which gives the reads malformed data
// to meet. A failed ASSERT_EQ leaves this helper only, so the calling test still runs on.
void SetRaw(const TempRegKey& key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  ASSERT_EQ(::RegSetKeyValueW(key.root(), key.path().c_str(), name, type, data, size),
            ERROR_SUCCESS);
}

// Opens the key in the 64-bit view, whatever the test's own bitness. A key that exists but cannot
// be opened for reading also counts as absent.
bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY k = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &k) != ERROR_SUCCESS)
    return false;
  ::RegCloseKey(k);
  return true;
}

}  // namespace

TEST(Registry, QwordRoundTripAndTypeMismatches) {
  TempRegKey key;
  // -1 sets all 64 bits, and the default of 7 proves that the value came from the registry.
  EXPECT_TRUE(RegWriteQword(key.root(), key.path(), L"Big", -1));
  EXPECT_EQ(RegReadQword(key.root(), key.path(), L"Big", 7), -1);
  EXPECT_EQ(static_cast<uint64_t>(RegReadQword(key.root(), key.path(), L"Big", 7)),
            0xFFFFFFFFFFFFFFFFull);

  const DWORD dword = 5;
  SetRaw(key, L"Dword", REG_DWORD, &dword, sizeof(dword));
  // A DWORD is not widened: the stored 5 is passed over and the default 42 comes back.
  EXPECT_EQ(RegReadQword(key.root(), key.path(), L"Dword", 42), 42);
  EXPECT_EQ(RegReadQword(key.root(), key.path(), L"Missing", 42), 42);
  EXPECT_EQ(RegReadQword(key.root(), key.path() + L"\\Nope", L"Big", 9), 9);
}

TEST(Registry, QwordExistsOnlyForQwordsInTheMachineHive) {
  TempRegKey key(HKEY_LOCAL_MACHINE);
  const DWORD dword = 5;
  SetRaw(key, L"Dword", REG_DWORD, &dword, sizeof(dword));
  ASSERT_TRUE(RegWriteQword(HKEY_LOCAL_MACHINE, key.path(), L"Q", 1));
  EXPECT_TRUE(RegQwordExistsHklm(key.path(), L"Q"));
  EXPECT_FALSE(RegQwordExistsHklm(key.path(), L"Dword"));
  EXPECT_FALSE(RegQwordExistsHklm(key.path(), L"Missing"));
}

TEST(Registry, StringReadsAndTheirDefaults) {
  TempRegKey key;
  EXPECT_TRUE(RegWriteString(key.root(), key.path(), L"Path", L"C:\\\u4E2D\\x"));
  EXPECT_EQ(RegReadString(key.root(), key.path(), L"Path", L"d"), L"C:\\\u4E2D\\x");
  EXPECT_EQ(RegReadString(key.root(), key.path(), L"Missing", L"d"), L"d");

  const wchar_t expand[] = L"%TEMP%\\x";
  SetRaw(key, L"Expand", REG_EXPAND_SZ, expand, sizeof(expand));
  // The variable comes back unexpanded; expanding it is left to the caller.
  EXPECT_EQ(RegReadString(key.root(), key.path(), L"Expand", L"d"), L"%TEMP%\\x");

  // No bytes at all count as no text and give the default, while the empty text that
  // RegWriteString stores further down reads back as empty.
  SetRaw(key, L"Empty", REG_SZ, L"", 0);
  EXPECT_EQ(RegReadString(key.root(), key.path(), L"Empty", L"d"), L"d");
  // One byte is half a wchar_t, too little for any character.
  SetRaw(key, L"OneByte", REG_SZ, "a", 1);
  EXPECT_EQ(RegReadString(key.root(), key.path(), L"OneByte", L"d"), L"d");
  const DWORD dword = 1;
  SetRaw(key, L"Dword", REG_DWORD, &dword, sizeof(dword));
  EXPECT_EQ(RegReadString(key.root(), key.path(), L"Dword", L"d"), L"d");

  EXPECT_TRUE(RegWriteString(key.root(), key.path(), L"Blank", L""));
  EXPECT_EQ(RegReadString(key.root(), key.path(), L"Blank", L"d"), L"");
}

TEST(Registry, WritesCreateMissingKeysAndParents) {
  TempRegKey key;
  const std::wstring nested = key.path() + L"\\a\\b\\c";
  EXPECT_TRUE(RegWriteQword(key.root(), nested, L"N", 3));
  EXPECT_EQ(RegReadQword(key.root(), nested, L"N", 0), 3);

  // An empty name with an empty text creates the key and writes no value.
  const std::wstring other = key.path() + L"\\only-key";
  EXPECT_TRUE(RegWriteString(key.root(), other, L"", L""));
  EXPECT_TRUE(KeyExists(key.root(), other));
  EXPECT_EQ(RegReadString(key.root(), other, L"", L"d"), L"d");
}

TEST(Registry, WritesUnderClassesRoot) {
  const std::wstring path = L"Software\\Classes\\" + std::wstring(L"quorvex-test-") +
                            std::to_wstring(::GetCurrentProcessId());
  // HKEY_CLASSES_ROOT already shows what lies under Software\Classes, so that prefix is cut from
  // the path.
  const std::wstring cr_path = path.substr(std::wstring(L"Software\\Classes\\").size());
  EXPECT_TRUE(RegWriteString(HKEY_CLASSES_ROOT, cr_path + L"\\shell", L"", L"open"));
  EXPECT_EQ(RegReadString(HKEY_CLASSES_ROOT, cr_path + L"\\shell", L"", L"d"), L"open");
  EXPECT_TRUE(RegDeleteTreeRecursive(HKEY_CLASSES_ROOT, cr_path));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, cr_path));
}

TEST(Registry, RecursiveDelete) {
  TempRegKey key;
  // Deleting a key that was never there is a success, so callers need not look first.
  EXPECT_TRUE(RegDeleteTreeRecursive(key.root(), key.path() + L"\\never-there"));

  const std::wstring top = key.path() + L"\\tree";
  for (const wchar_t* sub : {L"\\a\\b\\c", L"\\a\\d", L"\\e"})
    ASSERT_TRUE(RegWriteQword(key.root(), top + sub, L"v", 1));
  ASSERT_TRUE(RegWriteQword(key.root(), top, L"v", 1));
  EXPECT_TRUE(RegDeleteTreeRecursive(key.root(), top + L"\\"));  // trailing separator too
  EXPECT_FALSE(KeyExists(key.root(), top));
  // The delete stops at the key it was given; the parent stays.
  EXPECT_TRUE(KeyExists(key.root(), key.path()));
}
