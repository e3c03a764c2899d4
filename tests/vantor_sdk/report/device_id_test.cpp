/*
 * Checks how the device id is derived, stored in a profile file and taken up again, with a fake
 * machine in place of real hardware. The tests can change the fake's fields or plant a profile in
 * a temporary folder before they generate an id, then compare the outcome with values worked out
 * here. The id is an MD5 over the MAC text and the disk texts, or the processor name in the
 * upgrade case, while the profile keeps separate fingerprints that decide on reuse. The last test
 * reads the process-wide text from several threads and so installs its own sources.
 */
#include "report/device_id.h"

#include "platform/md5.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}
std::string Md5Lower(const std::string& s) {
  return Lower(Md5Hex(s.data(), static_cast<int32_t>(s.size())));
}
// Each snprintf writes two digits and a zero that the next one overwrites; the last zero lands at
// text[32], hence 33 characters.
std::string Hex(const uint8_t* id) {
  char text[33];
  for (int i = 0; i < 16; ++i) snprintf(text + 2 * i, 3, "%02x", id[i]);
  return text;
}

// A recorded machine with its own application-data folder.
struct FakeMachine : DeviceIdSources {
  uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  bool disk = true;
  std::string serial = "SER-1", model = "Model One", revision = "FW7";
  std::string brand = "Some CPU @ 3.0GHz";
  std::string appdata;

  void ReadMacAddress(uint8_t out[6]) override { std::memcpy(out, mac, 6); }
  bool ReadDiskId(std::string& s, std::string& m, std::string& r) override {
    if (!disk) return false;
    s = serial, m = model, r = revision;
    return true;
  }
  std::string ReadCpuBrand() override { return brand; }
  std::optional<std::string> AppDataFolder() override { return appdata; }

  // Lower-case digits without separators, "001122334455" for the default address: the exact text
  // that goes into the MD5.
  std::string MacText() const {
    char t[13];
    for (int i = 0; i < 6; ++i) snprintf(t + 2 * i, 3, "%02x", mac[i]);
    return t;
  }
};

class DeviceIdTest : public ::testing::Test {
 protected:
  void SetUp() override { machine.appdata = dir.path().string(); }
  std::filesystem::path ProfilePath() const {
    return dir.path() / "Morvath" / "vantor" / "GlobalMgr.db";
  }
  // Builds a new generator on each call, so a second call in a test acts as a later run and can
  // learn of the first only through the profile file.
  std::string Generate() {
    uint8_t id[16];
    XjMacID::CSeqIDGenerator(machine).Generate(id);
    return Hex(id);
  }
  // The whole file as it must stand on disk: tests compare it byte for byte, so key order and CRLF
  // line ends count. An empty `disk` still gives a "config3=" line; without `mark` the config5
  // line is left out.
  std::string Profile(const std::string& id, const std::string& mac, const std::string& disk,
                      const std::string& cpu, bool mark = true) {
    std::string text = "[Profile]\r\nconfig1=" + id + "\r\nconfig2=" + mac + "\r\nconfig3=" +
                       disk + "\r\nconfig4=" + cpu + "\r\n";
    if (mark) text += "config5=1\r\n";
    return text;
  }
  void WriteProfile(const std::string& text) { testsupport::WriteFile(ProfilePath(), text); }

  testsupport::TempDir dir;
  FakeMachine machine;
  const std::string stored_id = "0123456789abcdef0123456789abcdef";
};

}  // namespace

TEST_F(DeviceIdTest, FirstRunWritesTheProfileByteExact) {
  const std::string id = Generate();
  const std::string disk_text = machine.serial + machine.model + machine.revision;
  // MD5 of "001122334455SER-1Model OneFW7" (Python's hashlib); the brand is
  // not part of it.
  EXPECT_EQ(id, "c7c76a7df0fa9c591472edc961eb799f");
  EXPECT_EQ(testsupport::ReadFile(ProfilePath()),
            Profile(id, Md5Lower(machine.MacText()), Md5Lower(disk_text),
                    Md5Lower(machine.brand)));
  // The next run takes the stored id and leaves the file alone.
  const std::string before = testsupport::ReadFile(ProfilePath());
  EXPECT_EQ(Generate(), id);
  EXPECT_EQ(testsupport::ReadFile(ProfilePath()), before);
}

TEST_F(DeviceIdTest, NothingAnswersGivesTheFallbackMacId) {
  // With no disk and no processor name the id covers the MAC text alone, and config3 and config4
  // stay empty instead of holding a fingerprint.
  std::memcpy(machine.mac, "\x1a\x2b\x3c\x4d\x5e\x6f", 6);
  machine.disk = false;
  machine.brand.clear();
  const std::string id = Generate();
  EXPECT_EQ(id, "6cbad22cdf655e9d49895421be36e118");  // MD5 of "1a2b3c4d5e6f"
  EXPECT_EQ(testsupport::ReadFile(ProfilePath()),
            Profile(id, Md5Lower("1a2b3c4d5e6f"), "", ""));
}

TEST_F(DeviceIdTest, ReuseRules) {
  const std::string mac_fp = Md5Lower(machine.MacText());
  const std::string disk_fp = Md5Lower(machine.serial + machine.model + machine.revision);
  const std::string cpu_fp = Md5Lower(machine.brand);
  // One changed fingerprint of network card or disk is tolerated, a changed processor is not. The
  // disk counts one way only: a stored disk that falls silent keeps the id, but a disk that
  // answers where config3 is empty forces a new one.
  struct Case {
    const char* name;
    std::string profile;
    bool disk_answers;
    bool reused;
  } cases[] = {
      {"all match", Profile(stored_id, mac_fp, disk_fp, cpu_fp), true, true},
      {"only the network card changed", Profile(stored_id, Md5Lower("x"), disk_fp, cpu_fp), true, true},
      {"only the disk changed", Profile(stored_id, mac_fp, Md5Lower("x"), cpu_fp), true, true},
      {"the processor changed", Profile(stored_id, mac_fp, disk_fp, Md5Lower("other")), true, false},
      {"the disk answers no longer", Profile(stored_id, mac_fp, disk_fp, cpu_fp), false, true},
      {"a disk answers that did not", Profile(stored_id, mac_fp, "", cpu_fp), true, false},
      {"upper-case fingerprints", Profile(stored_id, Upper(mac_fp), disk_fp, Upper(cpu_fp)), true, true},
      {"a longer id is cut to 32", Profile(stored_id + "ff", mac_fp, disk_fp, cpu_fp), true, true},
      {"a short id", Profile(stored_id.substr(0, 31), mac_fp, disk_fp, cpu_fp), true, false},
      {"an id that is not hex", Profile("0123456789abcdef0123456789abcdeg", mac_fp, disk_fp, cpu_fp), true, false},
  };
  // The cases share one machine and folder, so each must replace the profile and set `disk` anew,
  // or the case before would leak into it.
  for (const auto& c : cases) {
    WriteProfile(c.profile);
    machine.disk = c.disk_answers;
    const std::string id = Generate();
    if (c.reused) {
      EXPECT_EQ(id, stored_id) << c.name;
      // Reuse also means no tidying up: upper-case fingerprints and the 34-character id stay in
      // the file as they were.
      EXPECT_EQ(testsupport::ReadFile(ProfilePath()), c.profile) << c.name << ": rewritten";
    } else {
      EXPECT_NE(id, stored_id) << c.name;
      EXPECT_NE(testsupport::ReadFile(ProfilePath()).find("config1=" + id + "\r\n"),
                std::string::npos)
          << c.name;
    }
  }
}

TEST_F(DeviceIdTest, CpuUpgradeOfAnOldProfile) {
  machine.disk = false;
  const std::string mac_fp = Md5Lower(machine.MacText());
  const std::string cpu_fp = Md5Lower(machine.brand);
  // All fingerprints match, yet the id is replaced because the config5 mark is missing and there
  // is no disk: the new one is the MD5 of "001122334455Some CPU @ 3.0GHz".
  WriteProfile(Profile(stored_id, mac_fp, "", cpu_fp, /*mark=*/false));
  const std::string id = Generate();
  EXPECT_EQ(id, Md5Lower(machine.MacText() + machine.brand));
  EXPECT_EQ(testsupport::ReadFile(ProfilePath()), Profile(id, mac_fp, "", cpu_fp));
  // Written with the mark, the profile is taken as it is from now on.
  EXPECT_EQ(Generate(), id);
}

TEST_F(DeviceIdTest, AProfileThatCannotBeOpenedIsNeitherReadNorChanged) {
  WriteProfile(Profile(stored_id, "a", "b", "c"));
  const std::string before = testsupport::ReadFile(ProfilePath());
  // Share mode 0 makes every other open of the file fail while this handle lives, so the id must
  // be generated before the handle is closed and the file compared after.
  HANDLE exclusive = ::CreateFileW(ProfilePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  const std::string id = Generate();
  ::CloseHandle(exclusive);
  EXPECT_EQ(id, Md5Lower(machine.MacText() + machine.serial + machine.model + machine.revision));
  EXPECT_EQ(testsupport::ReadFile(ProfilePath()), before);
}

TEST_F(DeviceIdTest, NoApplicationDataFolderStillGivesAnId) {
  // Only the folder is withheld; MAC and disk answer as usual, so the id is the same as on a first
  // run, just not stored.
  struct NoFolder : FakeMachine {
    std::optional<std::string> AppDataFolder() override { return std::nullopt; }
  } no_folder;
  uint8_t id[16];
  XjMacID::CSeqIDGenerator(no_folder).Generate(id);
  EXPECT_EQ(Hex(id), Md5Lower(no_folder.MacText() + no_folder.serial + no_folder.model +
                              no_folder.revision));
}

TEST(DeviceIdText, SameTextOnEveryCallFromEveryThread) {
  testsupport::TempDir dir;
  FakeMachine machine;
  machine.appdata = dir.path().string();
  SetDeviceIdSources(&machine);
  // Sized before the threads start: each thread writes its own element, so no lock is needed and
  // nothing is reallocated under them.
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = DeviceIdText(); });
  for (auto& t : threads) t.join();
  // The sources point to a local object, so they are taken back before it goes out of scope.
  SetDeviceIdSources(nullptr);
  EXPECT_EQ(seen[0].size(), 32u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), seen[0]), 8);
  // Compares addresses, not texts: both calls must return a reference to the same string.
  EXPECT_EQ(&DeviceIdText(), &DeviceIdText());
}
