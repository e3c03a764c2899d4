#pragma once
// Facts about the machine: processor brand and vendor, Windows version and
// architecture, virtualisation support, Hyper-V, and the board's maker.
#include <array>
#include <cstdint>
#include <string>

enum CpuVendor : int32_t {
  kCpuVendorNone = 0,   // no basic CPUID leaf
  kCpuVendorIntel = 1,  // "GenuineIntel"
  kCpuVendorAmd = 2,    // "AuthenticAMD"
  kCpuVendorOther = 3,
};

// The processor's CPUID answers: EAX, EBX, ECX, EDX of a leaf (sub-leaf 0).
class CpuidSource {
 public:
  virtual ~CpuidSource() = default;
  virtual std::array<uint32_t, 4> Query(uint32_t leaf) const = 0;
};
const CpuidSource& RealCpuid();

// Runs a console command hidden and returns what it wrote.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual std::string Run(const std::string& command_line) const = 0;
};
const CommandRunner& RealCommandRunner();

// Everything the command wrote to standard output and standard error, every
// byte kept; empty when it cannot start. A command still running after
// `timeout_ms` is ended and what it wrote so far is returned.
std::string RunCommandCaptureOutput(const std::string& command_line,
                                    uint32_t timeout_ms = 30000);

// Always sets the vendor; sets `brand` only when the processor reports one.
void GetCpuBrandAndVendor(CpuVendor& vendor, std::string& brand,
                          const CpuidSource& cpuid = RealCpuid());

// "major.minor.build" ("10.0.19045"), empty when the version cannot be read.
std::string GetSystemVersion();
std::string FormatSystemVersion(uint32_t major, uint32_t minor, uint32_t build);

// "x86", "ARM", "IA64", "x64", "ARM64" or "Unknown".
std::string GetArchitecture();
std::string ArchitectureName(uint16_t processor_architecture);

// 1 yes, 0 no, -1 not determined. The first two are computed once per process.
int32_t CpuSupportsVirtualization();
int32_t IsHyperVActive();
int32_t GetVtState();

// The same answers from a given processor, uncached.
int32_t ComputeCpuVirtualization(const CpuidSource& cpuid);
int32_t ComputeHyperVActive(const CpuidSource& cpuid);
int32_t CombineVtState(int32_t hyperv_active, int32_t cpu_virtualization, bool firmware_enabled);

// Refreshes the process-wide board-manufacturer text from
// "wmic BaseBoard get Manufacturer"; a failed command leaves it empty.
void GetBaseBoardManufacturer(const CommandRunner& runner = RealCommandRunner());
std::string BaseBoardManufacturerText();
// The board text out of wmic's raw output (UTF-16LE with a byte-order mark,
// UTF-8 or the ANSI code page): every CR, LF, blank and the column header go.
std::string ParseBaseBoardOutput(const std::string& raw);
