/*
 * Gathers facts about the machine and the installed client as label and value pairs.
 * CollectSystemReport asks one source after another and appends its answer, so the order of the
 * calls is the order of the rows.
 */
#include "common/system_report.h"

#include "common/gpu_list.h"
#include "common/graphic_info_detector.h"
#include "common/os_name.h"
#include "common/performance_mode.h"
#include "common/wmi_query.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"

#include <windows.h>

#include <fmt/xchar.h>

namespace {

constexpr uint64_t kGiB = 1ull << 30;

std::wstring MemoryText() {
  MEMORYSTATUSEX status = {};
  // GlobalMemoryStatusEx rejects the structure unless dwLength is set beforehand.
  status.dwLength = sizeof(status);
  if (!::GlobalMemoryStatusEx(&status)) return L"";
  return FormatMemoryText(status.ullAvailPhys, status.ullTotalPhys);
}

}  // namespace

std::wstring FormatMemoryText(uint64_t available_bytes, uint64_t total_bytes) {
  if (total_bytes == 0) return L"";
  // For example, 6,000,000,000 of 17,000,000,000 bytes gives 5 and 16: 5.59 is cut off, while
  // 15.83 is lifted by adding kGiB - 1 before the division.
  return fmt::format(L"{}GB（可用）/ {}GB（总内存）", available_bytes / kGiB,
                     (total_bytes + kGiB - 1) / kGiB);
}

SystemReport CollectSystemReport() {
  const ClientPaths& paths = ClientPaths::Instance();
  SystemReport report;
  report.emplace_back(L"操作系统", GetOsName());
  // A WMI query without a value becomes empty text, so the row stays in the report.
  report.emplace_back(L"CPU型号",
                      WmiQueryFirstString(L"SELECT * FROM Win32_Processor", L"Name").value_or(L""));
  report.emplace_back(
      L"主板", WmiQueryFirstString(L"SELECT * FROM Win32_BaseBoard", L"Product").value_or(L""));
  report.emplace_back(L"内存", MemoryText());
  report.emplace_back(L"显卡型号", GetGpuListText());
  report.emplace_back(L"OpenGL版本",
                      Utf8ToWide(GraphicInfoDetector::Instance().Snapshot().opengl_version));
  report.emplace_back(L"Pellory版本", paths.GetMainVersion());
  report.emplace_back(L"Pellory路径", paths.GetComponentVersionDir(ComponentKind::kApplication));
  report.emplace_back(L"性能配置", GetPerformanceModeText());
  return report;
}
