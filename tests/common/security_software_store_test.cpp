// Runs in a test program whose name contains "QuorvexStore": the scan runs.
#include "common/security_software.h"

#include "support/product_registry_fixture.h"
#include "support/test_support.h"

#include <chrono>

using testsupport::kProductKey;

using SecuritySoftwareInStore = testsupport::ProductRegistryTest;

TEST_F(SecuritySoftwareInStore, FirstCallStartsTheScan) {
  EXPECT_EQ(GetSecuritySoftwareType(), 0);  // nothing stored yet; the scan runs meanwhile
  testsupport::WaitUntil([] { return RegQwordExistsHklm(kProductKey, L"SecuritySoftwareType"); },
                         std::chrono::seconds(30));
  // Wine's Security Center lists no anti-virus product.
  ASSERT_TRUE(RegQwordExistsHklm(kProductKey, L"SecuritySoftwareType"));
  EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, kProductKey, L"SecuritySoftwareType", -1), 0);
  EXPECT_EQ(GetSecuritySoftwareType(), 0);
}
