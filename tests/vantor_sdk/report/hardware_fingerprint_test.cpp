/*
 * Feeds the readers of disk, network and processor identity with answers built by hand and checks
 * what they extract. FakeDevices maps a device path and a control code to a handler: a reader
 * opens a path, gets a Device bound to that path's handlers, and its Control calls go to the
 * matching one or fail. IdentifyData, SmartAnswer and Descriptor lay out the binary answers at the
 * offsets where the readers look. Decoding and adapter choice are tested directly on buffers and
 * lists, and the last test asks the real machine.
 */
#include "report/hardware_fingerprint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

using namespace XjMacID;

namespace {

// IDENTIFY data with the ATA strings at their words (high byte first).
std::vector<uint8_t> IdentifyData(const std::string& serial, const std::string& revision,
                                  const std::string& model) {
  std::vector<uint8_t> data(512, 0);
  // Pads with blanks, or cuts, to two characters per word: words 10 to 19 hold 20 characters. The
  // characters of a word are swapped, so for "SER1" the 'S' goes to byte 21, 'E' to 20, 'R' to 23
  // and '1' to 22.
  auto put = [&](int first, int last, std::string text) {
    text.resize(2 * (last - first + 1), ' ');
    for (int w = first, i = 0; w <= last; ++w, i += 2) {
      data[2 * w + 1] = static_cast<uint8_t>(text[i]);
      data[2 * w] = static_cast<uint8_t>(text[i + 1]);
    }
  };
  put(10, 19, serial);
  put(23, 26, revision);
  put(27, 46, model);
  return data;
}

// A machine of recorded drives: each path answers the control codes it knows.
struct FakeDevices : DiskDeviceOpener {
  using Handler = std::function<bool(const uint8_t* in, DWORD in_size, uint8_t* out,
                                     DWORD out_size, DWORD* returned)>;
  std::map<std::string, std::map<DWORD, Handler>> drives;
  // Holds failed opens too, so a test can count how many paths a reader tried.
  std::vector<std::string> opened;

  struct Device : DiskDevice {
    // Points into the `drives` map of the FakeDevices, which therefore has to outlive the device.
    std::map<DWORD, Handler>* handlers;
    bool Control(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                 DWORD* returned) override {
      auto it = handlers->find(code);
      if (it == handlers->end()) return false;
      return it->second(static_cast<const uint8_t*>(in), in_size, static_cast<uint8_t*>(out),
                        out_size, returned);
    }
  };
  std::unique_ptr<DiskDevice> Open(const std::string& path, DWORD, DWORD) override {
    opened.push_back(path);
    auto it = drives.find(path);
    if (it == drives.end()) return nullptr;
    auto device = std::make_unique<Device>();
    device->handlers = &it->second;
    return device;
  }
};

// The handler keeps its own copy of the bytes, cuts them to the caller's buffer and reports the
// number copied, which is what a reader must take as the end of the answer.
FakeDevices::Handler Answer(std::vector<uint8_t> bytes) {
  return [bytes](const uint8_t*, DWORD, uint8_t* out, DWORD out_size, DWORD* returned) {
    size_t n = std::min<size_t>(bytes.size(), out_size);
    std::memcpy(out, bytes.data(), n);
    *returned = static_cast<DWORD>(n);
    return true;
  };
}

// Lays out a 16-byte header and the 512-byte drive data, 528 bytes in all. `buffer_size` changes
// only the size claimed in the first four bytes; the data is copied in full either way, so a test
// can make the claim too small.
std::vector<uint8_t> SmartAnswer(const std::vector<uint8_t>& identify, uint32_t buffer_size = 512) {
  std::vector<uint8_t> answer(16 + 512, 0);
  std::memcpy(answer.data(), &buffer_size, 4);
  std::memcpy(answer.data() + 16, identify.data(), 512);
  return answer;
}

// The strings follow a 64-byte head, each ended by a zero, with their offsets at bytes 16, 20 and
// 24. For "Model", "Rev" and "ABCD" the offsets are 64, 70 and 74, and the answer is 79 bytes
// long.
std::vector<uint8_t> Descriptor(const std::string& model, const std::string& revision,
                                const std::string& serial) {
  std::vector<uint8_t> d(64, 0);
  auto add = [&](int field, const std::string& text) {
    uint32_t offset = static_cast<uint32_t>(d.size());
    std::memcpy(&d[field], &offset, 4);
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0);
  };
  add(16, model);
  add(20, revision);
  add(24, serial);
  return d;
}

}  // namespace

TEST(IdentifyWordsToString, HighByteFirstAndTrailingBlanksDropped) {
  auto data = IdentifyData("  WD-123", "1.0", "Disk Model X");
  // Only the padding at the end goes; leading blanks belong to the result.
  EXPECT_EQ(IdentifyWordsToString(data.data(), 10, 19), "  WD-123");
  EXPECT_EQ(IdentifyWordsToString(data.data(), 23, 26), "1.0");
  EXPECT_EQ(IdentifyWordsToString(data.data(), 27, 46), "Disk Model X");
}

TEST(DecodeDescriptorString, Cases) {
  // Text made of hex pairs is decoded: "3132" is 0x31 0x32, so "12", and `flip` swaps the two to
  // "21". Other text is copied, and `flip` swaps its characters instead. The literal "ab\x01" "cd"
  // is split because the escape would otherwise take in the c and d as hex digits.
  struct Case {
    std::string field;
    bool flip;
    std::string expected;
  } cases[] = {
      {"3132", false, "12"},
      {"3132", true, "21"},
      {"xyz-99", false, "xyz-99"},          // letters beyond f: copied
      {"ab\x01" "cd", false, ""},           // a control character
      {"ABC", true, "BA"},                  // odd length loses its last character
      {"  S3R1AL  ", false, "S3R1AL"},
      {"2020203132", false, "12"},          // blanks as hex pairs, then trimmed
  };
  for (const auto& c : cases) {
    // The field starts behind 32 filler bytes because an offset of 0 counts as no string.
    std::vector<uint8_t> d(32, 0);
    uint32_t offset = 32;
    d.insert(d.end(), c.field.begin(), c.field.end());
    d.push_back(0);
    char out[256];
    EXPECT_EQ(DecodeDescriptorString(d.data(), d.size(), offset, c.flip, out), c.expected)
        << c.field;
    EXPECT_STREQ(out, c.expected.c_str());
  }
}

TEST(DecodeDescriptorString, ReadsStayInsideTheAnswerAndTheOutputIsCapped) {
  char out[256];
  std::vector<uint8_t> d(40, 'A');
  // Offsets at or beyond the end, or not positive, give nothing.
  EXPECT_EQ(DecodeDescriptorString(d.data(), d.size(), 40, false, out), "");
  EXPECT_EQ(DecodeDescriptorString(d.data(), d.size(), 1000000, false, out), "");
  EXPECT_EQ(DecodeDescriptorString(d.data(), d.size(), 0, false, out), "");
  EXPECT_EQ(DecodeDescriptorString(d.data(), d.size(), -4, false, out), "");
  // No terminating zero: the text ends with the answer.
  EXPECT_EQ(DecodeDescriptorString(d.data(), d.size(), 30, false, out), std::string(10, 'A'));
  // 'Q' is no hex digit, so the text is copied: 1000 characters are cut to 255, which with the
  // ending zero fill the 256 bytes of `out`.
  std::vector<uint8_t> long_field(8, 0);
  long_field.insert(long_field.end(), 1000, 'Q');
  long_field.push_back(0);
  std::string text = DecodeDescriptorString(long_field.data(), long_field.size(), 8, false, out);
  EXPECT_EQ(text, std::string(255, 'Q'));
  EXPECT_EQ(std::strlen(out), 255u);
}

TEST(AdapterChoice, RanksAndReplacements) {
  // A lower rank is better. If either value is missing the rank is 3, the worst; the "PCI" prefix
  // matters for the first value 1, while the 2 here gives rank 1 without it.
  EXPECT_EQ(AdapterRank(1, std::string("PCI\\VEN_8086")), 0);
  EXPECT_EQ(AdapterRank(1, std::string("ROOT\\VMS_MP")), 2);
  EXPECT_EQ(AdapterRank(1, std::string("pci\\ven")), 2);  // case-sensitive
  EXPECT_EQ(AdapterRank(2, std::string("USB\\x")), 1);
  EXPECT_EQ(AdapterRank(std::nullopt, std::string("PCI")), 3);
  EXPECT_EQ(AdapterRank(1, std::nullopt), 3);

  // The first byte keeps the address from being all zero, and the last tells which adapter of the
  // list was chosen.
  auto adapter = [](uint32_t type, uint8_t last, int rank) {
    AdapterCandidate a;
    a.type = type;
    a.address[0] = 0x02;
    a.address[5] = last;
    a.rank = rank;
    return a;
  };
  // A later adapter replaces the current choice if its rank is lower, an equal rank does not. Type
  // 71 is the exception: with rank 1 it does not displace a type 6 adapter of rank 2, yet it is
  // taken, even at rank 3, when nothing usable came before it.
  struct Case {
    const char* name;
    std::vector<AdapterCandidate> list;
    uint8_t expected_last;
  } cases[] = {
      {"two wired PCI: the first stays", {adapter(6, 1, 0), adapter(6, 2, 0)}, 1},
      {"wireless then wired PCI", {adapter(71, 1, 1), adapter(6, 2, 0)}, 2},
      {"virtual then wireless of type 6", {adapter(6, 1, 2), adapter(6, 2, 1)}, 2},
      {"virtual then wireless of type 23", {adapter(6, 1, 2), adapter(23, 2, 1)}, 2},
      {"virtual then wireless of type 71", {adapter(6, 1, 2), adapter(71, 2, 1)}, 1},
      {"a zero address is passed over", {AdapterCandidate{}, adapter(71, 3, 3)}, 3},
  };
  for (const auto& c : cases) {
    uint8_t mac[6];
    EXPECT_TRUE(ChooseAdapterMac(c.list, mac)) << c.name;
    EXPECT_EQ(mac[5], c.expected_last) << c.name;
  }
  uint8_t mac[6];
  EXPECT_FALSE(ChooseAdapterMac({}, mac));
}

TEST(DiskSources, SmartChoosesTheCommandFromTheDeviceMap) {
  FakeDevices devices;
  uint8_t seen_command = 0, seen_drive_head = 0;
  std::vector<uint8_t> version(24, 0);
  // The device map becomes 0x21. The packet bit must lead to command 0xA1 below, where the
  // SmartPlain test sees 0xEC.
  version[3] = 0x01 | (1 << 5);  // drive 1 is a packet device
  devices.drives["\\\\.\\PhysicalDrive1"][0x74080] = Answer(version);
  devices.drives["\\\\.\\PhysicalDrive1"][0x7C088] =
      [&](const uint8_t* in, DWORD in_size, uint8_t* out, DWORD out_size, DWORD* returned) {
        EXPECT_EQ(in_size, 32u);
        EXPECT_EQ(out_size, 528u);
        // Kept for checks after the call, since they show the command and drive selection the
        // reader worked out from the map.
        seen_command = in[10];
        seen_drive_head = in[9];
        return Answer(SmartAnswer(IdentifyData("SER1", "FW1", "MODEL1")))(in, in_size, out,
                                                                           out_size, returned);
      };
  std::string serial, model, revision;
  ASSERT_TRUE(GetDiskIdBySmart(serial, model, revision, devices));
  EXPECT_EQ(seen_command, 0xA1);
  EXPECT_EQ(seen_drive_head, 0xB0);
  EXPECT_EQ(serial, "SER1");
  EXPECT_EQ(model, "MODEL1");
  EXPECT_EQ(revision, "FW1");

  // A device map of 0, or an answer whose buffer size is too small, is passed over.
  FakeDevices none;
  none.drives["\\\\.\\PhysicalDrive0"][0x74080] = Answer(std::vector<uint8_t>(24, 0));
  std::vector<uint8_t> map1(24, 0);
  map1[3] = 1;
  none.drives["\\\\.\\PhysicalDrive2"][0x74080] = Answer(map1);
  // This drive has a usable device map, so the claimed size of 46 alone makes its answer unfit.
  none.drives["\\\\.\\PhysicalDrive2"][0x7C088] =
      Answer(SmartAnswer(IdentifyData("S", "F", "M"), 46));
  EXPECT_FALSE(GetDiskIdBySmart(serial, model, revision, none));
  // Neither a path that does not open nor an answer passed over ends the search: all 16 paths are
  // tried.
  EXPECT_EQ(none.opened.size(), 16u);
}

TEST(DiskSources, ScsiTakesTheLaterTarget) {
  FakeDevices devices;
  devices.drives["\\\\.\\Scsi3:"][0x4D008] = [](const uint8_t* in, DWORD in_size, uint8_t* out,
                                                DWORD out_size, DWORD* returned) {
    EXPECT_EQ(in_size, 60u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(in) + 4, 8), "SCSIDISK");
    // The request is a 28-byte header and a 32-byte block, 60 bytes, with the target at byte 12 of
    // the block. The reply has 16 bytes between header and drive data, so the data starts at 28 +
    // 16 = 44.
    const int target = in[28 + 12];
    auto identify = IdentifyData("SER" + std::to_string(target), "FW", "MODEL");
    std::memcpy(out + 44, identify.data(), 512);
    *returned = out_size;
    return true;
  };
  std::string serial, model, revision;
  ASSERT_TRUE(GetDiskIdByScsi(serial, model, revision, devices));
  // Target 0 answered too, with "SER0"; the result of target 1 has to overwrite it.
  EXPECT_EQ(serial, "SER1");
}

TEST(DiskSources, StorageQueryDecodesTheDescriptorWithinWhatWasReturned) {
  FakeDevices devices;
  devices.drives["\\\\.\\PhysicalDrive0"][0x2D1400] = Answer(Descriptor("Model", "Rev", "ABCD"));
  std::string serial, model, revision;
  ASSERT_TRUE(GetDiskIdByStorageQuery(serial, model, revision, devices));
  EXPECT_EQ(model, "Model");
  EXPECT_EQ(revision, "Rev");
  EXPECT_EQ(serial, "BADC");  // serials come byte-swapped

  // Offsets that point beyond the returned bytes read nothing.
  FakeDevices bad;
  auto d = Descriptor("M", "R", "S1");
  // The answer is only 71 bytes long, so offset 5000 yields an empty serial. That alone fails the
  // query, although model and revision can be read.
  uint32_t beyond = 5000;
  std::memcpy(&d[24], &beyond, 4);
  bad.drives["\\\\.\\PhysicalDrive0"][0x2D1400] = Answer(d);
  EXPECT_FALSE(GetDiskIdByStorageQuery(serial, model, revision, bad));
}

TEST(DiskSources, SmartPlain) {
  FakeDevices devices;
  // A device map of 0, which makes GetDiskIdBySmart pass a drive over, must not stop this reader.
  // Its request and answer buffers also have other sizes, 33 and 545 bytes.
  devices.drives["\\\\.\\PhysicalDrive4"][0x74080] = Answer(std::vector<uint8_t>(24, 0));
  devices.drives["\\\\.\\PhysicalDrive4"][0x7C088] =
      [](const uint8_t* in, DWORD in_size, uint8_t* out, DWORD out_size, DWORD* returned) {
        EXPECT_EQ(in_size, 33u);
        EXPECT_EQ(out_size, 545u);
        EXPECT_EQ(in[10], 0xEC);
        auto answer = SmartAnswer(IdentifyData("PLAIN", "F", "M"));
        std::memcpy(out, answer.data(), answer.size());
        *returned = out_size;
        return true;
      };
  std::string serial, model, revision;
  ASSERT_TRUE(GetDiskIdBySmartPlain(serial, model, revision, devices));
  EXPECT_EQ(serial, "PLAIN");
}

// Needs a machine with a network adapter whose address is not zero. The processor name may be
// empty; it is only held to 48 characters and to being the same on both calls.
TEST(HardwareSources, MacAndCpuBrandAnswerOnThisMachine) {
  uint8_t mac[6];
  EXPECT_TRUE(GetMacAddress(mac));
  EXPECT_FALSE(std::all_of(mac, mac + 6, [](uint8_t b) { return b == 0; }));
  std::string brand = GetCpuBrand();
  EXPECT_LE(brand.size(), 48u);
  EXPECT_EQ(brand, GetCpuBrand());
}
