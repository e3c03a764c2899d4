/*
 * Feeds made-up drive facts to ComputeInstallPaths and checks the folders it writes into the
 * configuration. The program may go to a solid-state drive, while the data folder and the
 * component folder below it follow the drive with the most room.
 */
#include "config/install_drive.h"

#include "config/global_config.h"
#include "fake_drive_probes.h"

#include <gtest/gtest.h>

TEST(ComputeInstallPaths, SolidStateDriveNeedsMoreThanTwentyGib) {
  // Exactly 20 is still too little; 21 is the first whole number that moves the program to E.
  for (const uint64_t free_gib : {20u, 21u}) {
    FakeDriveProbes probes;
    probes.scan.ssd_letters = {L'E'};
    probes.scan.best = InstallDriveProbes::SsdScan::Choice{L'E', free_gib};
    probes.best = L'D';
    GlobalConfig config({L"installer.exe"});
    ComputeInstallPaths(config, probes);
    const bool taken = free_gib == 21;
    EXPECT_EQ(config.install_dir, taken ? L"E:\\Program Files\\Morvath\\Quorvex"
                                        : L"D:\\Program Files\\Morvath\\Quorvex")
        << free_gib;
    // Zero means that no solid-state drive was chosen, although E stays in the list of letters
    // below.
    EXPECT_EQ(config.ssd_drive_letter, taken ? L'E' : 0) << free_gib;
    // The data stays on the drive with the most room either way.
    EXPECT_EQ(config.data_dir, L"D:\\QuorvexData");
    EXPECT_EQ(config.component_dir, L"D:\\QuorvexData\\Component");
    EXPECT_EQ(config.ssd_drive_letters, std::vector<wchar_t>{L'E'});
  }
}

TEST(ComputeInstallPaths, OnlyAHardDiskC) {
  FakeDriveProbes probes;
  GlobalConfig config({L"installer.exe"});
  ComputeInstallPaths(config, probes);
  EXPECT_EQ(config.install_dir, L"C:\\Program Files\\Morvath\\Quorvex");
  EXPECT_EQ(config.data_dir, L"C:\\QuorvexData");
  EXPECT_EQ(config.component_dir, L"C:\\QuorvexData\\Component");
  EXPECT_EQ(config.ssd_drive_letter, 0);
  EXPECT_TRUE(config.ssd_drive_letters.empty());
}

TEST(ComputeInstallPaths, SolidStateLettersOnUsbOrFatAreNotAdvised) {
  FakeDriveProbes probes;
  probes.scan.ssd_letters = {L'E', L'F', L'G', L'H'};
  probes.usb = {L'F'};
  probes.not_ntfs = {L'G'};
  probes.best = L'D';
  // The scan names no best choice here, so E and H are listed but the program still goes to D.
  GlobalConfig config({L"installer.exe"});
  ComputeInstallPaths(config, probes);
  EXPECT_EQ(config.ssd_drive_letters, (std::vector<wchar_t>{L'E', L'H'}));
  EXPECT_EQ(config.ssd_drive_letter, 0);
  EXPECT_EQ(config.install_dir, L"D:\\Program Files\\Morvath\\Quorvex");
}
