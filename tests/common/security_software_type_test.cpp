/*
 * Checks that the security software type is read from the registry and then kept for the process.
 * Each test writes a value, reads it, then changes the registry to see whether the first answer
 * stays.
 */
#include "common/security_software.h"

#include "support/product_registry_fixture.h"

#include <thread>

using testsupport::kProductKey;

using SecuritySoftwareType = testsupport::ProductRegistryTest;

TEST_F(SecuritySoftwareType, ReadsTheStoredScanOutsideTheStore) {
  EXPECT_EQ(GetSecuritySoftwareType(), 0);  // nothing stored: not cached
  RegWriteString(HKEY_LOCAL_MACHINE, kProductKey, L"SecuritySoftwareType", L"10");
  EXPECT_EQ(GetSecuritySoftwareType(), 0);  // not a number value
  RegWriteQword(HKEY_LOCAL_MACHINE, kProductKey, L"SecuritySoftwareType", 10001);
  EXPECT_EQ(GetSecuritySoftwareType(), 10001);
  RegWriteQword(HKEY_LOCAL_MACHINE, kProductKey, L"SecuritySoftwareType", 10);
  EXPECT_EQ(GetSecuritySoftwareType(), 10001);  // cached for the process
  // No scan was started here.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A scan would have stored its own result over the 10.
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, kProductKey, L"SecuritySoftwareType", -1), 10);
}

// Must start with nothing cached, or the 10001 kept by the test above would come back. Only the
// second read separates a cached 0 from a missing value, as both return 0.
TEST_F(SecuritySoftwareType, StoredZeroIsCached) {
  RegWriteQword(HKEY_LOCAL_MACHINE, kProductKey, L"SecuritySoftwareType", 0);
  EXPECT_EQ(GetSecuritySoftwareType(), 0);
  RegWriteQword(HKEY_LOCAL_MACHINE, kProductKey, L"SecuritySoftwareType", 100);
  EXPECT_EQ(GetSecuritySoftwareType(), 0);
}
