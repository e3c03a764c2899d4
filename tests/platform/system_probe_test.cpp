/*
 * Tests how processor, virtualisation, Windows version and mainboard facts are worked out from raw
 * input. FakeCpuid stands in for the CPUID instruction and FakeRunner for starting a command, so
 * the decoding can be checked with chosen input; other tests then ask the real machine and compare
 * or sanity-check the answer. The capture tests start a real helper program to check output
 * collection and the time limit.
 */
#include "platform/system_probe.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// Lays a 12-character text over three registers, four bytes each. The result is ordered EAX, EBX,
// ECX, EDX, and b, c and d are the indexes that receive the first, second and third part. The text
// must have at least 12 characters, since 12 bytes are always copied.
std::array<uint32_t, 4> Spell(uint32_t eax, const char* text, int b, int c, int d) {
  std::array<uint32_t, 4> r = {eax, 0, 0, 0};
  std::memcpy(&r[b], text, 4);
  std::memcpy(&r[c], text + 4, 4);
  std::memcpy(&r[d], text + 8, 4);
  return r;
}

class FakeCpuid final : public CpuidSource {
 public:
  std::map<uint32_t, std::array<uint32_t, 4>> leaves;
  // A leaf that was not set answers with zeros, so a fresh FakeCpuid is a processor with no vendor
  // and no features.
  std::array<uint32_t, 4> Query(uint32_t leaf) const override {
    auto it = leaves.find(leaf);
    return it == leaves.end() ? std::array<uint32_t, 4>{} : it->second;
  }
  // CPUID leaf 0 spells the vendor in the order EBX, EDX, ECX, hence 1, 3, 2: "GenuineIntel" puts
  // "Genu" in EBX, "ineI" in EDX and "ntel" in ECX.
  void Vendor(const char* text) { leaves[0] = Spell(0x16, text, 1, 3, 2); }
  // Rewrites every hypervisor leaf, so a test can spoil one of them and call this again to start
  // from a good state. The hypervisor bit is or-ed in, which keeps other feature bits of leaf 1.
  // Here the name runs in plain EBX, ECX, EDX order, unlike the vendor leaf.
  void HyperV(bool privileged) {
    leaves[1][2] |= 1u << 31;
    leaves[0x40000000] = Spell(0x4000000B, "Microsoft Hv", 1, 2, 3);
    leaves[0x40000001] = {0x31237648, 0, 0, 0};
    leaves[0x40000003] = {0, privileged ? 1u << 11 : 0u, 0, 0};
  }
};

class FakeRunner final : public CommandRunner {
 public:
  std::string output;
  // Mutable because Run is const in the interface, yet the test must see which command it was
  // given.
  mutable std::string command;
  std::string Run(const std::string& command_line) const override {
    command = command_line;
    return output;
  }
};

std::string Helper() { return (testsupport::ProgramDir() / "process_helper.exe").string(); }

}  // namespace

TEST(SystemProbe, BrandAndVendor) {
  FakeCpuid cpu;
  cpu.Vendor("GenuineIntel");
  const char brand[] = "  Intel(R) Core(TM) i7 CPU";
  std::memcpy(cpu.leaves[0x80000002].data(), brand, 16);
  // The text has 26 characters, so the first leaf takes 16 and this one the remaining 10 plus the
  // terminator. The third brand leaf stays unset.
  std::memcpy(cpu.leaves[0x80000003].data(), brand + 16, sizeof(brand) - 16);
  CpuVendor vendor = kCpuVendorNone;
  std::string text = "default";
  GetCpuBrandAndVendor(vendor, text, cpu);
  EXPECT_EQ(vendor, kCpuVendorIntel);
  EXPECT_EQ(text, brand);  // leading blanks stay

  FakeCpuid amd;
  amd.Vendor("AuthenticAMD");
  text = "default";
  GetCpuBrandAndVendor(vendor, text, amd);
  EXPECT_EQ(vendor, kCpuVendorAmd);
  EXPECT_EQ(text, "default");  // no brand leaves: the caller's text stays

  FakeCpuid other;
  other.Vendor("HygonGenuine");
  GetCpuBrandAndVendor(vendor, text, other);
  EXPECT_EQ(vendor, kCpuVendorOther);
  // The vendor still holds kCpuVendorOther from the call above, so this shows that it is
  // overwritten even when the processor names none.
  GetCpuBrandAndVendor(vendor, text, FakeCpuid());
  EXPECT_EQ(vendor, kCpuVendorNone);
}

TEST(SystemProbe, VirtualisationAnswers) {
  FakeCpuid intel;
  intel.Vendor("GenuineIntel");
  EXPECT_EQ(ComputeCpuVirtualization(intel), 0);
  // Bit 5 of ECX in leaf 1 is Intel's VMX flag; AMD reports its SVM flag in bit 2 of ECX in leaf
  // 0x80000001, as set below.
  intel.leaves[1][2] = 1u << 5;
  EXPECT_EQ(ComputeCpuVirtualization(intel), 1);
  EXPECT_EQ(ComputeHyperVActive(intel), 0);

  FakeCpuid amd;
  amd.Vendor("AuthenticAMD");
  amd.leaves[0x80000001] = {0, 0, 1u << 2, 0};
  EXPECT_EQ(ComputeCpuVirtualization(amd), 1);

  FakeCpuid other;
  other.Vendor("VIA VIA VIA ");
  // A vendor that is neither Intel nor AMD gives -1, unknown, rather than 0 for unsupported.
  EXPECT_EQ(ComputeCpuVirtualization(other), -1);
  other.HyperV(true);
  EXPECT_EQ(ComputeHyperVActive(other), 1);
  other.HyperV(false);
  EXPECT_EQ(ComputeHyperVActive(other), 0);
  other.HyperV(true);
  other.leaves[0x40000001][0] = 0;
  EXPECT_EQ(ComputeHyperVActive(other), 0);
  other.HyperV(true);
  other.leaves[0x40000000][0] = 0x40000004;  // too few hypervisor leaves
  EXPECT_EQ(ComputeHyperVActive(other), 0);

  // hyper-v, processor support, firmware switch -> state
  EXPECT_EQ(CombineVtState(1, -1, false), 1);
  EXPECT_EQ(CombineVtState(0, -1, true), -1);
  EXPECT_EQ(CombineVtState(0, 1, false), 0);  // switched off in firmware
  EXPECT_EQ(CombineVtState(0, 1, true), 1);
  EXPECT_EQ(CombineVtState(0, 0, true), 0);

  // The machine's own answers are those of its processor, kept once.
  EXPECT_EQ(CpuSupportsVirtualization(), ComputeCpuVirtualization(RealCpuid()));
  EXPECT_EQ(IsHyperVActive(), ComputeHyperVActive(RealCpuid()));
  EXPECT_EQ(GetVtState(), CombineVtState(ComputeHyperVActive(RealCpuid()),
                                         ComputeCpuVirtualization(RealCpuid()),
                                         ::IsProcessorFeaturePresent(21) == 1));
}

TEST(SystemProbe, VersionAndArchitecture) {
  // The top four bits of the build number are dropped: 0xF0005847 leaves 0x5847, which is 22599.
  EXPECT_EQ(FormatSystemVersion(10, 0, 0xF0005847), "10.0.22599");
  EXPECT_EQ(FormatSystemVersion(10, 0, 22631 | 0xF0000000), "10.0.22631");
  EXPECT_EQ(GetSystemVersion().rfind("10.0.", 0), 0u);
  EXPECT_EQ(GetArchitecture(), "x64");
  const std::pair<uint16_t, const char*> names[] = {
      {0, "x86"}, {5, "ARM"}, {6, "IA64"}, {9, "x64"}, {12, "ARM64"}, {1, "Unknown"}};
  for (const auto& [code, name] : names) EXPECT_EQ(ArchitectureName(code), name);
}

TEST(SystemProbe, BoardTextFromEitherEncoding) {
  // The input has a doubled carriage return on each line and padding blanks; the header line and
  // all of these must go. Blanks inside a name go too, as the next case shows.
  const std::string narrow = "Manufacturer  \r\r\nLENOVO  \r\r\n\r\r\n";
  EXPECT_EQ(ParseBaseBoardOutput(narrow), "LENOVO");
  EXPECT_EQ(ParseBaseBoardOutput("Manufacturer\r\nASUSTeK COMPUTER INC.\r\n"),
            "ASUSTeKCOMPUTERINC.");

  const std::wstring wide = L"Manufacturer  \r\r\n\u534E\u7855 Board  \r\r\n";
  std::string utf16 = "\xFF\xFE";
  utf16.append(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
  // The literal is split because the B of "Board" is a hex digit and would otherwise be read as
  // part of the \x95 escape.
  EXPECT_EQ(ParseBaseBoardOutput(utf16), "\xE5\x8D\x8E\xE7\xA1\x95" "Board");
  EXPECT_EQ(ParseBaseBoardOutput(""), "");

  // Bytes that are not UTF-8 are read in the ANSI code page, never stored raw.
  const std::string ansi = "Manufacturer\r\nCaf\xE9\r\n";
  const std::string parsed = ParseBaseBoardOutput(ansi);
  // What the last byte turns into depends on the machine's code page, so only the ASCII part is
  // compared exactly.
  EXPECT_EQ(parsed.substr(0, 3), "Caf");
  EXPECT_NE(parsed, "Caf\xE9");
}

TEST(SystemProbe, BoardManufacturerRunsWmicByItsFullPath) {
  FakeRunner runner;
  runner.output = "Manufacturer\r\nLENOVO\r\n";
  GetBaseBoardManufacturer(runner);
  EXPECT_EQ(BaseBoardManufacturerText(), "LENOVO");
  char system_dir[MAX_PATH] = {};
  ::GetSystemDirectoryA(system_dir, MAX_PATH);
  EXPECT_EQ(runner.command,
            std::string("\"") + system_dir + "\\wbem\\wmic.exe\" BaseBoard get Manufacturer");

  // An empty answer must replace the LENOVO kept from the first call, not leave it standing.
  runner.output.clear();
  GetBaseBoardManufacturer(runner);
  EXPECT_EQ(BaseBoardManufacturerText(), "");
}

// The machine's own wmic answers in UTF-16 with a byte-order mark.
TEST(SystemProbe, RealBoardTextIsCleanUtf8) {
  GetBaseBoardManufacturer();
  const std::string text = BaseBoardManufacturerText();
  EXPECT_EQ(text.find_first_of(" \r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(text.find("Manufacturer"), std::string::npos);
  if (!text.empty()) {
    EXPECT_GT(::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0),
              0);
  }
}

TEST(SystemProbe, CaptureCollectsAllOutputOfBothStreams) {
  const std::string output = RunCommandCaptureOutput("\"" + Helper() + "\" write 5000");
  // The 5000 bytes that were asked for, plus the three of "ERR".
  ASSERT_EQ(output.size(), 5003u);
  EXPECT_EQ(output.substr(0, 3), "abc");
  EXPECT_EQ(output.substr(5000), "ERR");
  EXPECT_EQ(RunCommandCaptureOutput("C:\\no\\such\\program.exe"), "");
}

TEST(SystemProbe, CaptureEndsACommandThatRunsTooLong) {
  const auto start = ::GetTickCount64();
  const std::string output =
      RunCommandCaptureOutput("\"" + Helper() + "\" sleep 60000 0", 1000);
  // The limit is 1000 ms. The bound of 20000 leaves room for a slow machine and still lies far
  // below the helper's sleep of 60000.
  EXPECT_LT(::GetTickCount64() - start, 20000u);
  // What the command wrote before it was ended is kept.
  EXPECT_EQ(output, "started");
}
