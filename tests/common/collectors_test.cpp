/*
 * Tests the collectors behind a system report: Windows name, graphics adapters, memory,
 * performance mode, process usage and WMI values. The formatting functions take plain values and
 * are checked against tables, while the others query the running machine and are held to ranges or
 * prefixes. The WMI test uses separate threads because the COM apartment belongs to a thread and
 * decides whether a query can answer.
 */
#include "common/gpu_list.h"
#include "common/os_name.h"
#include "common/performance_mode.h"
#include "common/process_usage.h"
#include "common/system_report.h"
#include "common/wmi_query.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <thread>

TEST(OsName, Format) {
  struct Case {
    uint32_t major, minor, build;
    uint16_t architecture;
    const wchar_t* display_version;
    const wchar_t* release_id;
    const wchar_t* expected;
  };
  // Build 22000 is where 10.0 starts to be called 11, so 21999 is still 10. The display version
  // wins over the release id, which is used only when the former is empty. ARM64 gets no bitness
  // text, and an unknown version leaves its place empty, which gives two spaces in a row.
  const Case cases[] = {
      {10, 0, 22631, PROCESSOR_ARCHITECTURE_AMD64, L"23H2", L"2009", L"Microsoft Windows 11 64位 23H2"},
      {10, 0, 19045, PROCESSOR_ARCHITECTURE_AMD64, L"22H2", L"", L"Microsoft Windows 10 64位 22H2"},
      {10, 0, 21999, PROCESSOR_ARCHITECTURE_INTEL, L"", L"1909", L"Microsoft Windows 10 32位 1909"},
      {10, 0, 22000, PROCESSOR_ARCHITECTURE_ARM64, L"21H2", L"", L"Microsoft Windows 11 21H2"},
      {6, 3, 9600, PROCESSOR_ARCHITECTURE_AMD64, L"", L"", L"Microsoft Windows 8.1 64位 "},
      {6, 2, 9200, PROCESSOR_ARCHITECTURE_AMD64, L"", L"", L"Microsoft Windows 8 64位 "},
      {6, 1, 7601, PROCESSOR_ARCHITECTURE_INTEL, L"", L"", L"Microsoft Windows 7 32位 "},
      {6, 0, 6002, PROCESSOR_ARCHITECTURE_AMD64, L"", L"", L"Microsoft Windows  64位 "},
      {0, 0, 0, PROCESSOR_ARCHITECTURE_AMD64, L"", L"", L"Microsoft Windows  64位 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatOsName(c.major, c.minor, c.build, c.architecture, c.display_version,
                           c.release_id),
              c.expected);
  }
  // The test prefix is pinned to Windows 10 on x64.
  EXPECT_EQ(GetOsName().rfind(L"Microsoft Windows 10 64位 ", 0), 0u);
}

TEST(GpuList, HardwareIds) {
  struct Case {
    const wchar_t* id;
    int32_t vendor;
    const wchar_t* vendor_id;
    const wchar_t* device_id;
  };
  // Ids are matched case-sensitively and need four hex digits, so VEN_QCOM is passed over for
  // VEN_5143 and VEN_12 gives nothing. The vendor number and the extracted id can differ: in the
  // fifth row the text holds both vendors, the number follows 10DE, but the id is the first match,
  // 8086.
  const Case cases[] = {
      {L"PCI\\VEN_10DE&DEV_2503&SUBSYS_397D1462&REV_A1", 3, L"10DE", L"2503"},
      {L"PCI\\VEN_1002&DEV_73FF", 2, L"1002", L"73FF"},
      {L"PCI\\VEN_8086&DEV_3e92&SUBSYS_", 1, L"8086", L"3e92"},
      {L"ACPI\\VEN_QCOM&DEV_043A VEN_5143", 4, L"5143", L"043A"},
      {L"PCI\\VEN_8086&DEV_0001 and VEN_10DE", 3, L"8086", L"0001"},
      {L"ROOT\\BasicDisplay", 0, L"", L""},
      {L"PCI\\ven_10de&dev_2503", 0, L"", L""},
      {L"PCI\\VEN_12&DEV_34", 0, L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GpuVendorFromHardwareId(c.id), c.vendor) << c.id;
    EXPECT_EQ(ExtractVendorId(c.id), c.vendor_id) << c.id;
    EXPECT_EQ(ExtractDeviceId(c.id), c.device_id) << c.id;
  }
  // Long input stays within what the expression engine can take.
  EXPECT_EQ(ExtractVendorId(std::wstring(100000, L'x') + L"VEN_10DE"), L"");
}

TEST(GpuList, Lines) {
  GpuInfo nvidia;
  nvidia.description = L"NVIDIA GeForce RTX 3060";
  nvidia.driver_date = L"6-14-2023";
  GpuInfo no_driver;
  no_driver.description = L"Basic Display";
  EXPECT_EQ(JoinGpuLines({}), L"");
  // The brackets stay even without a driver date, and the line break stands only between entries.
  EXPECT_EQ(JoinGpuLines({nvidia, no_driver}),
            L"NVIDIA GeForce RTX 3060(6-14-2023)\nBasic Display()");
  // Wine lists its own adapter.
  for (const GpuInfo& gpu : EnumerateGpus()) EXPECT_FALSE(gpu.description.empty());
}

TEST(SystemReport, MemoryText) {
  // Available memory is rounded down and total memory up: 6.5 GiB becomes 6, and about 15.92 GiB
  // becomes 16. Exact multiples stay as they are, and a total of zero gives no text at all.
  EXPECT_EQ(FormatMemoryText(6979321856, 17094574080), L"6GB（可用）/ 16GB（总内存）");
  EXPECT_EQ(FormatMemoryText(1ull << 30, 1ull << 30), L"1GB（可用）/ 1GB（总内存）");
  EXPECT_EQ(FormatMemoryText(0, 1), L"0GB（可用）/ 1GB（总内存）");
  EXPECT_EQ(FormatMemoryText(5, 0), L"");
}

TEST(PerformanceMode, Texts) {
  EXPECT_EQ(PerformanceModeText(std::nullopt), L"");
  EXPECT_EQ(PerformanceModeText(0), L"高");
  EXPECT_EQ(PerformanceModeText(1), L"中");
  EXPECT_EQ(PerformanceModeText(2), L"低");
  EXPECT_EQ(PerformanceModeText(3), L"自定义");
  EXPECT_EQ(PerformanceModeText(4), L"");
}

TEST(ProcessUsage, CpuAndMemory) {
  // A failed query gives -1, which keeps it apart from a real usage of 0.
  EXPECT_EQ(GetProcessCpuUsageByPid(0), -1);
  const int32_t cpu = GetProcessCpuUsageByPid(::GetCurrentProcessId());
  EXPECT_GE(cpu, 0);
  EXPECT_LE(cpu, 100);

  const uint64_t before = GetProcessPrivateMemoryKb(::GetCurrentProcess());
  EXPECT_GT(before, 0u);
  constexpr size_t kBlock = 64 << 20;
  // The block is never written to: committing it is enough for it to count as private memory.
  void* block = ::VirtualAlloc(nullptr, kBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(block, nullptr);
  const uint64_t after = GetProcessPrivateMemoryKb(::GetCurrentProcess());
  ::VirtualFree(block, 0, MEM_RELEASE);
  // kBlock is in bytes and the readings are in KB, so 64 MiB must add at least 65536.
  EXPECT_GE(after - before, kBlock >> 10);
  // Reserved but not committed memory does not count.
  void* reserved = ::VirtualAlloc(nullptr, kBlock, MEM_RESERVE, PAGE_NOACCESS);
  const uint64_t reserved_only = GetProcessPrivateMemoryKb(::GetCurrentProcess());
  ::VirtualFree(reserved, 0, MEM_RELEASE);
  // Half the block, 32768 KB, is left as slack for other allocations, yet counting the reserved 64
  // MiB would still exceed it.
  EXPECT_LT(reserved_only, before + (kBlock >> 11));
}

TEST(WmiQuery, ThreadInAnotherApartmentGetsNoValue) {
  // Runs on its own thread so that the multithreaded apartment chosen here doesn't stay with the
  // test's main thread.
  std::thread([] {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    EXPECT_FALSE(WmiQueryFirstString(L"SELECT * FROM Win32_Processor", L"Name"));
    ::CoUninitialize();
  }).join();
  // This thread sets up no apartment itself, so the query has to bring COM up on its own.
  std::thread([] {
    // Wine's WMI knows the processor; a property that is no string gives nothing.
    const auto name = WmiQueryFirstString(L"SELECT * FROM Win32_Processor", L"Name");
    // Stops this thread's function before the empty optional could be dereferenced below.
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->empty());
    // The property exists but holds a number, and it is treated just like one that doesn't exist.
    EXPECT_FALSE(WmiQueryFirstString(L"SELECT * FROM Win32_Processor", L"NumberOfCores"));
    EXPECT_FALSE(WmiQueryFirstString(L"SELECT * FROM Win32_Processor", L"NoSuchProperty"));
  }).join();
}
