/*
 * Checks how drives are listed and chosen for an installation, mostly on a FakeDiskSystem whose
 * drives and disk answers are filled in by hand. EnumFixedDiskDrives groups drive letters by
 * physical disk; FindSsdDrives takes that result, adds the solid-state letters to it and returns
 * the roomiest choice. PickBestDrive needs no such list and goes through the drives itself. The
 * last test asks the real machine and writes to the root of C:, so it needs the rights to do that.
 */
#include "platform/disk_probe.h"

#include "fake_disk_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using Letters = std::vector<wchar_t>;

namespace {

// The 64-bit literal matters: products such as 900 * kGiB are far beyond 32 bits.
constexpr uint64_t kGiB = 1ull << 30;

}  // namespace

TEST(DiskProbe, EnumGroupsFixedLettersByDisk) {
  FakeDiskSystem sys;
  sys.drives[L'A'] = {DRIVE_REMOVABLE};
  sys.drives[L'C'].disk = 0;
  sys.drives[L'D'].disk = 1;
  sys.drives[L'E'].disk = 0;
  sys.drives[L'F'] = {DRIVE_CDROM};
  sys.drives[L'G'].disk = std::nullopt;  // the volume cannot be asked
  // This is 2^32, one more than 32 bits can hold. Cut to 32 bits it would become disk 0, and Z
  // would wrongly join C and E.
  sys.drives[L'Z'].disk = 4294967296ull;

  const FixedDiskDrives drives = EnumFixedDiskDrives(sys);
  ASSERT_EQ(drives.disk_letters.size(), 3u);
  EXPECT_EQ(drives.disk_letters.at(0), (Letters{L'C', L'E'}));
  EXPECT_EQ(drives.disk_letters.at(1), (Letters{L'D'}));
  EXPECT_EQ(drives.disk_letters.at(4294967296ull), (Letters{L'Z'}));
  // Enumeration leaves this list empty; FindSsdDrives fills it later.
  EXPECT_TRUE(drives.ssd_letters.empty());

  EXPECT_TRUE(EnumFixedDiskDrives(FakeDiskSystem()).disk_letters.empty());
}

TEST(DiskProbe, FileSystemAndUsbTests) {
  FakeDiskSystem sys;
  // Lower case on purpose: the file system name is compared without regard to case, unlike the
  // drive letter below.
  sys.drives[L'C'].file_system = L"ntfs";
  sys.drives[L'D'].file_system = L"REFS";
  sys.drives[L'E'].file_system = L"FAT32";
  sys.drives[L'F'].file_system = std::nullopt;
  sys.drives[L'G'].bus = 7;
  EXPECT_TRUE(IsNtfsOrRefs(L'C', sys));
  EXPECT_TRUE(IsNtfsOrRefs(L'D', sys));
  EXPECT_FALSE(IsNtfsOrRefs(L'E', sys));
  EXPECT_FALSE(IsNtfsOrRefs(L'F', sys));
  EXPECT_FALSE(IsNtfsOrRefs(L'c', sys));  // lower-case letters are not drives here
  EXPECT_EQ(GetVolumeFileSystem(L'E', sys), L"FAT32");
  EXPECT_FALSE(GetVolumeFileSystem(L'F', sys));
  EXPECT_TRUE(IsUsbDrive(L'G', sys));
  EXPECT_FALSE(IsUsbDrive(L'C', sys));
  // Q was never set up, so a drive that gives no answer counts as not USB.
  EXPECT_FALSE(IsUsbDrive(L'Q', sys));
}

TEST(DiskProbe, PickBestDriveQualifiesAndBreaksTiesToTheLaterLetter) {
  FakeDiskSystem sys;
  sys.drives[L'A'].free_bytes = 900 * kGiB;  // never considered
  sys.drives[L'C'].free_bytes = 50 * kGiB;
  sys.drives[L'D'].free_bytes = 80 * kGiB;
  sys.drives[L'E'].free_bytes = 80 * kGiB;
  sys.drives[L'F'] = {DRIVE_FIXED, 0, 3, L"exFAT", true, 500 * kGiB};
  sys.drives[L'G'] = {DRIVE_FIXED, 0, 7, L"NTFS", true, 500 * kGiB};
  sys.drives[L'H'] = {DRIVE_FIXED, 0, 3, L"NTFS", false, 500 * kGiB};
  sys.drives[L'I'] = {DRIVE_REMOVABLE, 0, 3, L"NTFS", true, 500 * kGiB};
  sys.drives[L'J'] = {DRIVE_FIXED, 0, 3, L"NTFS", true, std::nullopt};

  const DriveChoice choice = PickBestDrive(sys);
  // D and E tie at 80 GiB and the later letter wins; C loses with 50.
  EXPECT_EQ(choice.letter, L'E');
  EXPECT_EQ(choice.free_bytes, 80 * kGiB);
  // The probe file is written only on fixed NTFS/ReFS drives off USB.
  EXPECT_EQ(sys.probed, (Letters{L'C', L'D', L'E', L'H', L'J'}));
}

TEST(DiskProbe, PickBestDriveDefaultsAndZeroFreeSpace) {
  FakeDiskSystem none;
  const DriveChoice empty = PickBestDrive(none);
  // C with 0 bytes is the fallback when nothing qualifies, so the letter alone does not prove that
  // such a drive exists.
  EXPECT_EQ(empty.letter, L'C');
  EXPECT_EQ(empty.free_bytes, 0u);

  FakeDiskSystem full;
  full.drives[L'D'].free_bytes = 0;
  // A drive that qualifies replaces the fallback even with 0 bytes free, which a strict
  // greater-than against 0 would not allow.
  EXPECT_EQ(PickBestDrive(full).letter, L'D');
}

TEST(DiskProbe, FindSsdDrivesCollectsLettersAndChoosesTheRoomiest) {
  FakeDiskSystem sys;
  sys.drives[L'C'] = {DRIVE_FIXED, 0, 3, L"NTFS", true, 30 * kGiB};
  sys.drives[L'D'] = {DRIVE_FIXED, 0, 3, L"NTFS", true, 60 * kGiB + 5};
  sys.drives[L'E'] = {DRIVE_FIXED, 1, 3, L"NTFS", true, 900 * kGiB};  // on a spinning disk
  sys.drives[L'F'] = {DRIVE_FIXED, 2, 3, L"NTFS", true, 700ull << 20};  // 700 MB only
  sys.disks[0] = SsdAnswers();
  sys.disks[1] = HddAnswers();
  sys.disks[2] = SsdAnswers();

  FixedDiskDrives drives = EnumFixedDiskDrives(sys);
  const auto choice = FindSsdDrives(drives, true, sys);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->letter, L'D');
  // Free space is given in whole GiB, so the 5 extra bytes on D are dropped.
  EXPECT_EQ(choice->free_gib, 60u);
  Letters ssd = drives.ssd_letters;
  // Only the set of letters matters here, as their order depends on how the disk map is walked. F
  // belongs to it even though its 700 MB is too little to be chosen.
  std::sort(ssd.begin(), ssd.end());
  EXPECT_EQ(ssd, (Letters{L'C', L'D', L'F'}));
}

TEST(DiskProbe, SolidStateAnswers) {
  const struct {
    PhysicalDiskAnswers answers;
    bool solid;
  } cases[] = {
      {{}, true},  // rejects all three queries
      {{true, std::nullopt, std::nullopt}, true},
      {{false, std::nullopt, std::nullopt}, false},
      {{true, true, std::nullopt}, false},
      {{std::nullopt, false, 0}, true},
      {{std::nullopt, std::nullopt, 5400}, false},
      {{true, false, 7200}, false},
  };
  // A missing answer never counts against a disk. It is ruled out by false in the first place,
  // true in the second or a non-zero number in the third: {true, false, 7200} fails on the last
  // alone, while {nullopt, false, 0} passes.
  for (const auto& c : cases) {
    FakeDiskSystem sys;
    sys.drives[L'C'].disk = 3;
    sys.disks[3] = c.answers;
    FixedDiskDrives drives = EnumFixedDiskDrives(sys);
    const auto choice = FindSsdDrives(drives, false, sys);
    EXPECT_EQ(choice.has_value(), c.solid);
    EXPECT_EQ(drives.ssd_letters.size(), c.solid ? 1u : 0u);
  }

  // A disk that cannot be opened is skipped.
  FakeDiskSystem closed;
  // Disk 3 has no entry in disks, which differs from an entry with three empty answers: that one
  // counts as solid-state above.
  closed.drives[L'C'].disk = 3;
  FixedDiskDrives drives = EnumFixedDiskDrives(closed);
  EXPECT_FALSE(FindSsdDrives(drives, false, closed));
  EXPECT_TRUE(drives.ssd_letters.empty());
}

TEST(DiskProbe, FindSsdDrivesTiesKeepTheDiskVisitedFirst) {
  FakeDiskSystem sys;
  sys.drives[L'C'] = {DRIVE_FIXED, 0, 3, L"NTFS", true, 40 * kGiB};
  // D has 77 bytes more than C, but sizes are compared in whole GiB, so both count as 40 and the
  // disk visited first stays. PickBestDrive settles ties the other way, for the later letter.
  sys.drives[L'D'] = {DRIVE_FIXED, 1, 3, L"NTFS", true, 40 * kGiB + 77};
  sys.disks[0] = SsdAnswers();
  sys.disks[1] = SsdAnswers();
  FixedDiskDrives drives = EnumFixedDiskDrives(sys);
  const auto choice = FindSsdDrives(drives, false, sys);
  ASSERT_TRUE(choice);
  // The map's own order decides which disk comes first.
  const uint64_t first_disk = drives.disk_letters.begin()->first;
  EXPECT_EQ(choice->letter, first_disk == 0 ? L'C' : L'D');
  EXPECT_EQ(choice->free_gib, 40u);
}

TEST(DiskProbe, FindSsdDrivesInstallableSkipsUsbAndOtherFileSystems) {
  FakeDiskSystem sys;
  sys.drives[L'C'] = {DRIVE_FIXED, 0, 3, L"NTFS", true, 20 * kGiB};
  sys.drives[L'D'] = {DRIVE_FIXED, 1, 7, L"NTFS", true, 300 * kGiB};
  sys.drives[L'E'] = {DRIVE_FIXED, 2, 3, L"FAT32", true, 200 * kGiB};
  for (uint32_t disk : {0u, 1u, 2u}) sys.disks[disk] = SsdAnswers();

  FixedDiskDrives installable = EnumFixedDiskDrives(sys);
  auto choice = FindSsdDrives(installable, true, sys);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->letter, L'C');
  // The installable filter limits the choice, not the list: D on USB and E with FAT32 are still
  // recorded as solid-state.
  EXPECT_EQ(installable.ssd_letters.size(), 3u);

  // A fresh list, because the call above has already added letters to the first one.
  FixedDiskDrives any = EnumFixedDiskDrives(sys);
  choice = FindSsdDrives(any, false, sys);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->letter, L'D');
}

TEST(DiskProbe, NoFixedDrivesGivesNoChoice) {
  FakeDiskSystem sys;
  sys.drives[L'D'] = {DRIVE_CDROM};
  FixedDiskDrives drives = EnumFixedDiskDrives(sys);
  // Unlike PickBestDrive there is no fallback to C: the caller gets an empty optional.
  EXPECT_FALSE(FindSsdDrives(drives, true, sys));
  EXPECT_TRUE(drives.ssd_letters.empty());
}

// The real machine: the write probe must leave an existing file of its name
// alone and leave nothing of its own behind.
TEST(DiskProbeReal, WriteProbeKeepsAnExistingFileAndLeavesNothing) {
  namespace fs = std::filesystem;
  const fs::path existing = L"C:\\quorvex_temp.txt";
  // The file takes the name the probe would use, so a probe that overwrote or deleted it would
  // show up in the content check.
  testsupport::WriteFile(existing, "keep me");
  EXPECT_TRUE(IsDriveWritable(L'C'));
  EXPECT_EQ(testsupport::ReadFile(existing), "keep me");
  fs::remove(existing);

  // With the file gone the probe is free to use its own name, and this time it must clean up after
  // itself.
  EXPECT_TRUE(IsDriveWritable(L'C'));
  for (const auto& entry : fs::directory_iterator(L"C:\\")) {
    // Searching backwards from position 0 can match only at the start, so npos means that the name
    // does not begin with the prefix.
    EXPECT_EQ(entry.path().filename().wstring().rfind(L"quorvex_temp", 0), std::wstring::npos)
        << entry.path();
  }
  EXPECT_FALSE(IsDriveWritable(L'Q'));  // no such drive

  // The rest of the real answers, in the same test so that no other probe of
  // C:\ runs meanwhile.
  const FixedDiskDrives drives = EnumFixedDiskDrives();
  bool has_c = false;
  for (const auto& [disk, letters] : drives.disk_letters) {
    EXPECT_TRUE(std::is_sorted(letters.begin(), letters.end()));
    has_c = has_c || std::find(letters.begin(), letters.end(), L'C') != letters.end();
  }
  EXPECT_TRUE(has_c);
  EXPECT_TRUE(GetVolumeFileSystem(L'C').has_value());
  const DriveChoice choice = PickBestDrive();
  // The answer depends on the machine, so only its range is checked; A and B are never candidates.
  EXPECT_GE(choice.letter, L'C');
  EXPECT_LE(choice.letter, L'Z');
}
