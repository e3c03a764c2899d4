/*
 * Checks how the disk type and bus type of the image drive are found and remembered. Fake drives
 * feed the probes; the disk type is then read straight from the registry as well as through its
 * getter, to tell what was stored from what the process already knows.
 */
#include "platform/client_paths.h"
#include "platform/disk_probe.h"
#include "platform/registry.h"

#include "fake_disk_system.h"
#include "support/product_registry_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>


namespace {

using testsupport::kProductKey;

class ImageDiscTypeTest : public testsupport::ProductRegistryTest {
 protected:
  static int64_t Stored() {
    // The fallback -7 is neither 0 nor 1, so a stored 0 can be told from no value.
    return RegReadQword(HKEY_LOCAL_MACHINE, kProductKey, L"VDIImageDiscType", -7);
  }
};

}  // namespace

// The Image folder lies under C:\Program Files by default.
TEST_F(ImageDiscTypeTest, ProbeWritesWhetherTheImageDriveIsSolidState) {
  FakeDiskSystem sys;
  sys.drives[L'C'].disk = 0;
  sys.drives[L'D'].disk = 1;
  sys.disks[0] = HddAnswers();
  sys.disks[1] = SsdAnswers();
  // C sits on the spinning disk, so the solid-state disk behind D must not count.
  EXPECT_EQ(ProbeImageDiscType(sys), 0);
  EXPECT_EQ(Stored(), 0);

  sys.disks[0] = SsdAnswers();
  EXPECT_EQ(ProbeImageDiscType(sys), 1);
  EXPECT_EQ(Stored(), 1);

  // Without any drives the result is 0, and it replaces the stored 1.
  EXPECT_EQ(ProbeImageDiscType(FakeDiskSystem()), 0);
  EXPECT_EQ(Stored(), 0);
}

TEST_F(ImageDiscTypeTest, BusTypeOfTheImageDrive) {
  EXPECT_EQ(GetDataDiskBusType(), 0u);
  FakeDiskSystem sys;
  sys.drives[L'C'].bus = 17;  // NVMe
  ProbeDataDiskBusType(sys);
  EXPECT_EQ(GetDataDiskBusType(), 17u);
  sys.drives[L'C'].bus = std::nullopt;
  ProbeDataDiskBusType(sys);
  EXPECT_EQ(GetDataDiskBusType(), 0u);
}

TEST_F(ImageDiscTypeTest, GetReadsTheStoredValueOnceItExists) {
  // Nothing stored: 0, and the background probe starts.
  EXPECT_EQ(GetImageDiscType(), 0);
  // Waiting also keeps a late probe from overwriting the values written below.
  ASSERT_TRUE(testsupport::WaitUntil([] { return Stored() != -7; }))
      << "the background probe stored nothing";

  ASSERT_TRUE(RegWriteQword(HKEY_LOCAL_MACHINE, kProductKey, L"VDIImageDiscType", 1));
  EXPECT_EQ(GetImageDiscType(), 1);
  ASSERT_TRUE(RegWriteQword(HKEY_LOCAL_MACHINE, kProductKey, L"VDIImageDiscType", 0));
  EXPECT_EQ(GetImageDiscType(), 1);  // known for the rest of the process
}
