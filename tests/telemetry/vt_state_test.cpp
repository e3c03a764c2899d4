/*
 * Writes a state through WriteVtState and reads the registry value back as 64 bits, with the
 * product key cleared before and after so that no earlier value can satisfy a check.
 */
#include "telemetry/vt_state.h"

#include "platform/client_paths.h"
#include "platform/registry.h"
#include "support/product_registry_fixture.h"

#include <gtest/gtest.h>

TEST(WriteVtState, StoresTheStateSignExtended) {
  ClientPaths::Instance().Init(L"Quorvex");
  const std::wstring& key = testsupport::kProductKey;
  RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, key);
  ASSERT_TRUE(WriteVtState(-1));
  // A 32-bit -1 widened without its sign would read back as 0x00000000FFFFFFFF.
  EXPECT_EQ(static_cast<uint64_t>(RegReadQword(HKEY_LOCAL_MACHINE, key, L"VtState", 0)),
            0xFFFFFFFFFFFFFFFFull);
  ASSERT_TRUE(WriteVtState(2));
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, key, L"VtState", 0), 2);
  RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, key);
}
