/*
 * Fills a staging folder with a machine report, exported event logs and copies of log files from
 * many places. CollectDiagnosisMaterial runs the collectors one after another; the log collectors
 * all end in CollectLogs, which takes a single file as it is and passes what it finds in a folder
 * to CopyLogFile for filtering by name. The functions return no status, so a source that is
 * missing simply adds nothing. The processor figure for the whole machine depends on a sample kept
 * between calls.
 */
#include "common/feedback/diagnosis_collect.h"

#include <windows.h>
#include <psapi.h>
#include <winevt.h>

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <system_error>
#include <vector>

#include "common/graphic_info_detector.h"
#include "common/process_usage.h"
#include "common/system_report.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/file_tree.h"
#include "platform/process_util.h"
#include "platform/scoped_handle.h"
#include "platform/system_probe.h"
#include "report/vantor_client.h"

namespace fs = std::filesystem;

#ifndef QUORVEX_CLOUD_SDK_LOG_FOLDER
#define QUORVEX_CLOUD_SDK_LOG_FOLDER L"KvqCloudSdk"
#endif

namespace {

std::wstring UserTempDir() {
  wchar_t buffer[MAX_PATH + 1] = {};
  // On a buffer that is too small GetTempPathW returns the size it needs, so a count above
  // MAX_PATH means the buffer holds no path.
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  return (n == 0 || n > MAX_PATH) ? std::wstring() : std::wstring(buffer, n);
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// One "<name> cpu:<n> private memory:<kb>" line.
std::string ProcessLine(std::string_view name, int32_t cpu, uint64_t memory_kb) {
  return fmt::format("{} cpu:{} private memory:{}", name, cpu, memory_kb);
}

std::vector<std::string> AdapterDescriptions() {
  // Windows lists an adapter once for each of its outputs. The set reduces these to one entry per
  // description and sorts them.
  std::set<std::string> names;
  for (DWORD i = 0;; ++i) {
    DISPLAY_DEVICEA device{};
    device.cb = sizeof(device);
    if (!::EnumDisplayDevicesA(nullptr, i, &device, EDD_GET_DEVICE_INTERFACE_NAME)) break;
    names.insert(device.DeviceString);
  }
  return {names.begin(), names.end()};
}

void WriteLine(std::ofstream& out, const std::string& line) {
  out << line << '\n';
  // Flushed after each line, so the lines already written are in the file even if a later probe
  // hangs or ends the process.
  out.flush();
}

void WriteProcessLines(std::ofstream& out) {
  for (const wchar_t* exe : {L"FerrunHeadless.exe", L"Quorvex.exe", L"QuorvexStore.exe"}) {
    // The processor figure is that of the one process id found for the name, while the memory
    // below is summed over all processes opened under it. A line is written for each name, with
    // memory 0 when no process was opened.
    const int32_t cpu = GetProcessCpuUsageByPid(FindProcessIdByName(exe));
    uint64_t memory = 0;
    for (HANDLE process : OpenProcessesByName(exe)) {
      platform::ScopedHandle guard(process);
      memory += GetProcessPrivateMemoryKb(process);
    }
    WriteLine(out, ProcessLine(WideToUtf8(exe), cpu, memory));
  }
  // Other products ship these hosts too; only ours are of interest.
  for (const wchar_t* exe : {L"TalvyAppEx.exe", L"TalvyAppHost.exe"}) {
    for (HANDLE process : OpenProcessesByName(exe)) {
      // Owns the handle for this pass, so the two continue statements below close it as well.
      platform::ScopedHandle guard(process);
      char path[MAX_PATH + 1] = {};
      if (::K32GetModuleFileNameExA(process, nullptr, path, MAX_PATH) == 0) continue;
      // The match is case-sensitive and covers the whole path, folders included. Each process that
      // passes gets a line of its own instead of being added to a sum.
      if (std::string_view(path).find("Quorvex") == std::string_view::npos) continue;
      WriteLine(out, ProcessLine(WideToUtf8(exe), GetProcessCpuUsageByPid(::GetProcessId(process)),
                                 GetProcessPrivateMemoryKb(process)));
    }
  }
}

uint64_t FileTimeValue(const FILETIME& t) {
  // Joins the two 32-bit halves: high 1 and low 2 give 4294967298. The cast must come before the
  // shift, which would otherwise be done in 32 bits.
  return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Starting at zero makes the first difference equal to the totals since boot, so the first call
// needs no special case.
uint64_t g_previous_idle = 0;
uint64_t g_previous_total = 0;

}  // namespace

bool IsVersionFolderName(const std::string& name) {
  // Folder names are short; the length cap keeps the recursive matcher safe.
  static const std::regex kVersion(R"(\d+(\.\d+){3})");
  return name.size() <= 64 && std::regex_match(name, kVersion);
}

bool IsLogFileName(const std::string& name) {
  // The comparison is case-sensitive. "tombstone_00" passes by its beginning without any
  // extension, while "a.log.bak" fails, so such a file is copied only when CollectLogs is given it
  // by its own path.
  return EndsWith(name, ".log") || EndsWith(name, ".xlog") || name.starts_with("logcatd") ||
         name.starts_with("tombstone") || name.starts_with("context_menu");
}

std::wstring CloudSdkLogFolderName() { return QUORVEX_CLOUD_SDK_LOG_FOLDER; }

int32_t SystemCpuUsageFrom(uint64_t idle, uint64_t kernel, uint64_t user, uint64_t& previous_idle,
                           uint64_t& previous_total) {
  const uint64_t total = kernel + user;  // kernel time includes idle time
  float quotient = 0.0f;
  // The test avoids a division by zero when no time has passed between samples. Example: if idle
  // grows by 600 while the total grows by 800, the quotient is 0.75 and the result 25 percent. The
  // unit of the times cancels out.
  if (total != previous_total)
    quotient = static_cast<float>(static_cast<int64_t>(idle - previous_idle)) /
               static_cast<float>(static_cast<int64_t>(total - previous_total));
  // The samples are replaced only after the differences have been taken; doing it earlier would
  // make both differences zero.
  previous_idle = idle;
  previous_total = total;
  return static_cast<int32_t>((1.0f - quotient) * 100.0f);
}

int32_t SystemCpuUsage() {
  FILETIME idle{}, kernel{}, user{};
  if (!::GetSystemTimes(&idle, &kernel, &user)) return -1;
  return SystemCpuUsageFrom(FileTimeValue(idle), FileTimeValue(kernel), FileTimeValue(user),
                            g_previous_idle, g_previous_total);
}

void BuildDiagnosisLog(const std::wstring& folder) {
  std::ofstream out(fs::path(folder) / L"diagnosis.log", std::ios::out | std::ios::trunc);
  // The staging folder must exist by now, since opening the stream does not create it; without it
  // no report is written.
  if (!out.is_open()) return;
  const ClientPaths& paths = ClientPaths::Instance();

  CpuVendor vendor = kCpuVendorNone;
  std::string brand;
  GetCpuBrandAndVendor(vendor, brand);
  WriteLine(out, "CPU: " + brand);
  WriteLine(out, "windows version: " + GetSystemVersion());
  WriteLine(out, "GPU: ");
  for (const std::string& adapter : AdapterDescriptions()) WriteLine(out, adapter);
  WriteLine(out, "MainVersion: " + WideToUtf8(paths.GetMainVersion()));
  WriteLine(out, "QuorvexVersion: " +
                     WideToUtf8(paths.GetComponentVersion(ComponentKind::kApplication)));
  WriteLine(out, "ImageVersion: " + WideToUtf8(paths.GetComponentVersion(ComponentKind::kImage)));
  WriteLine(out,
            "FerrunVersion: " + WideToUtf8(paths.GetComponentVersion(ComponentKind::kQuorvexBox)));
  WriteLine(out, "GUID: " + VantorClient::VantorDeviceId());
  WriteLine(out, fmt::format("ChannelId: {}", static_cast<uint32_t>(paths.GetChannelId())));
  WriteLine(out, "env detect desc: ");
  GraphicInfoDetector::Instance().WaitOpenglInfo();
  for (const auto& [name, value] : CollectSystemReport())
    WriteLine(out, WideToAnsi(name) + ": " + WideToAnsi(value));
  WriteProcessLines(out);
  WriteLine(out, fmt::format("system cpu usage:{}", SystemCpuUsage()));
}

void ExportEventLogs(const std::wstring& folder) {
  // timediff counts milliseconds: 259200000 is 3 * 24 * 60 * 60 * 1000, so events of the last
  // three days are exported.
  constexpr const wchar_t* kQuery = L"Event[System[TimeCreated[timediff(@SystemTime) <= 259200000]]]";
  for (const wchar_t* channel : {L"Application", L"System"}) {
    const std::wstring target = (fs::path(folder) / (std::wstring(channel) + L".evtx")).wstring();
    // A failure is only printed, so the other channel is still tried.
    if (!::EvtExportLog(nullptr, channel, kQuery, target.c_str(), EvtExportLogChannelPath)) {
      std::printf("EvtExportLog failed for initial export with %lu.\n", ::GetLastError());
      std::fflush(stdout);
    }
  }
}

void CopyLogFile(const std::wstring& folder, const std::string& tag, const std::wstring& file) {
  const fs::path source(file);
  const std::string name = WideToAnsi(source.filename().wstring());
  if (!IsLogFileName(name)) return;
  // The sources are the user's to write: a link there, to a file or to a
  // folder, is not copied, whatever it leads to.
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || platform::IsReparsePoint(file)) return;
  // Only the file name is kept, not its folder below the source: tag "[image]" and "logs\x\a.log"
  // give "[image]a.log". Files of the same name in different subfolders therefore share one
  // target.
  const fs::path target = fs::path(folder) / (Utf8ToWide(tag) + source.filename().wstring());
  // The first source of a name wins; a later one is dropped.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    platform::CopyFileNoFollow(file, target.wstring());
    return;
  }
  // A folder named like a log comes with the files that lie directly in it.
  std::error_code ec;
  // A target folder that already exists is no error here: a second source folder of that name adds
  // its files to the first one's.
  fs::create_directory(target, ec);
  for (const platform::TreeEntry& entry : platform::ListFolder(file)) {
    if (entry.folder) continue;
    platform::CopyFileNoFollow(entry.path, (target / fs::path(entry.path).filename()).wstring());
  }
}

void CollectLogs(const std::string& tag, const std::wstring& source, const std::wstring& folder) {
  const DWORD attributes = ::GetFileAttributesW(source.c_str());
  // Callers pass paths without checking them; a source that does not exist or is a link ends here.
  if (attributes == INVALID_FILE_ATTRIBUTES || platform::IsReparsePoint(source)) return;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // A named single file is wanted whatever its name.
    const fs::path target =
        fs::path(folder) / (Utf8ToWide(tag) + fs::path(source).filename().wstring());
    platform::CopyFileNoFollow(source, target.wstring());
    return;
  }
  // Folders are passed on as well as files, because CopyLogFile also accepts a folder whose name
  // looks like a log.
  platform::WalkTree(source, [&](const platform::TreeEntry& entry) {
    CopyLogFile(folder, tag, entry.path);
    return true;
  });
}

void CollectProductLogs(const std::wstring& root, const std::wstring& folder) {
  for (const platform::TreeEntry& entry : platform::ListFolder(root)) {
    const std::string name = WideToAnsi(fs::path(entry.path).filename().wstring());
    if (!IsVersionFolderName(name)) continue;
    CollectLogs("[quorvex-" + name + "]", (fs::path(entry.path) / L"logs").wstring(), folder);
  }
}

void CollectSetupLogs(const std::wstring& folder) {
  const fs::path root = fs::path(ClientPaths::Instance().GetDataRoot()) / L"Component";
  // Only real folders: the walk leaves junctions and symbolic links out.
  platform::WalkTree(root.wstring(), [&](const platform::TreeEntry& entry) {
    // Each folder the walk reports is tried; one without a "logs" entry drops out in CollectLogs.
    if (!entry.folder) return true;
    // Tags are UTF-8 like every text here: the copy keeps the folder's name.
    const std::string name = WideToUtf8(fs::path(entry.path).filename().wstring());
    CollectLogs("[setup-" + name + "]", (fs::path(entry.path) / L"logs").wstring(), folder);
    return true;
  });
}

void CollectTempLogs(const std::wstring& folder) {
  struct TempLog {
    const wchar_t* file;
    const char* tag;
  };
  // These are single files, so CollectLogs does not apply the name filter, which is how the ".bak"
  // row gets through. Rows may share a tag as long as their file names differ. The dxdiag row has
  // the name DxdiagReportFileName gives for "QuorvexStore.exe", in the same temporary folder
  // ParseDxdiagReport writes to.
  static constexpr TempLog kTempLogs[] = {
      {L"uninstall.log", "[temp-uninstall]"},
      {L"launcher.log", "[temp-launcher]"},
      {L"quorvex_install.log", "[temp-install]"},
      {L"QuorvexStore_dxdiag.log", "[temp-dxdiag]"},
      {L"PC_KVQ_SDK.log", "[temp-PC_KVQ_SDK]"},
      {L"QuorvexVfs.exe.log", "[temp-vfs]"},
      {L"context_menu_ext.dll.log", "[temp-win10menu]"},
      {L"PCkvqContextMenu.dll.log", "[temp-win11menu]"},
      {L"silent_process.log", "[temp-silent_process]"},
      {L"CEF_Quorvex.log", "[temp-cef]"},
      {L"CEF_QuorvexStore.log", "[temp-cef]"},
      {L"CEF_QuorvexAiAssistant.log", "[temp-cef]"},
      {L"QuorvexAiAssistant.log", "[temp-aiassistant]"},
      {L"QuorvexAiAssistant.log.bak", "[temp-aiassistant]"},
  };
  const fs::path temp(ClientPaths::GetTempDir(TempDirKind::kRoot));
  for (const TempLog& row : kTempLogs) CollectLogs(row.tag, (temp / row.file).wstring(), folder);
}

void CollectDiagnosisMaterial(const std::wstring& folder) {
  const ClientPaths& paths = ClientPaths::Instance();
  BuildDiagnosisLog(folder);
  ExportEventLogs(folder);
  CollectSetupLogs(folder);
  CollectProductLogs(paths.GetComponentDir(ComponentKind::kApplication), folder);
  CollectLogs("[ferrun]",
              (fs::path(paths.GetComponentVersionDir(ComponentKind::kQuorvexBox)) / L"logs").wstring(),
              folder);
  CollectLogs("[image]",
              (fs::path(paths.GetComponentVersionDir(ComponentKind::kImage)) / L"logs").wstring(),
              folder);
  CollectLogs("[aow]", (fs::path(paths.GetAppDataDir()) / L"logs").wstring(), folder);
  CollectTempLogs(folder);
  const fs::path user_temp(UserTempDir());
  CollectLogs("[render]", (user_temp / L"AndroidEmulator").wstring(), folder);
  CollectLogs("[mivra]", (fs::path(paths.GetDataRoot()) / L"mivra_data" / L"log").wstring(), folder);
  CollectLogs("[cloud_sdk]", (user_temp / CloudSdkLogFolderName()).wstring(), folder);
  // The folder itself is searched here, not a "logs" folder below it; the "context_menu" prefix in
  // IsLogFileName lets matching names through whatever their extension.
  CollectLogs("[context_menu]", paths.GetUserDataDir(UserDataDirKind::kContextMenu), folder);
}
