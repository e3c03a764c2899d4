#include "impl/reinstall.h"

#include "config/global_config.h"
#include "impl/install_registry.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/file_tree.h"
#include "platform/install_logger.h"
#include "platform/link_free_files.h"
#include "platform/process_util.h"
#include "platform/protected_files.h"
#include "platform/shell_link.h"
#include "platform/url_protocol.h"
#include "tool/installer_signature.h"
#include "tool/self_update.h"

#include <windows.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace {

std::mutex g_messengers_mutex;
ReinstallMessengers g_messengers;

std::wstring AppDir() {
  return ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication);
}

struct NtVersion {
  DWORD major = 0, minor = 0, build = 0;
};

std::optional<NtVersion> ReadNtVersion() {
  HMODULE ntdll = ::LoadLibraryW(L"ntdll.dll");
  if (!ntdll) return std::nullopt;
  using Fn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetNtVersionNumbers")));
  std::optional<NtVersion> version;
  if (fn) {
    NtVersion v;
    fn(&v.major, &v.minor, &v.build);
    v.build &= 0xFFFF;
    version = v;
  }
  ::FreeLibrary(ntdll);
  return version;
}

// The backup lies in the user's own folder, where any program of the user
// can write, and the library it restores is loaded by the client from the
// program folder: only a file that our client's publisher (or the
// installer's) signed goes there. It is read through one handle that keeps
// writers out from the signature check to the copy.
bool RestoreFromBackup(const std::wstring& backup, const std::wstring& target,
                       std::string& refusal) {
  std::string refused;
  const platform::ScopedHandle held = platform::OpenFileWithoutLinks(
      backup, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, &refused);
  if (!held) {
    if (!refused.empty()) refusal = "the backup " + refused;
    return false;
  }
  // The running installer is read through its file as opened at start-up:
  // its path may lead elsewhere by now.
  const platform::ScopedHandle store =
      platform::OpenFileDenyingWriters(AppDir() + L"\\QuorvexStore.exe");
  std::string why;
  if (!SignedByPublisherOf({RunningInstallerFile(), store.Get()}, backup, held.Get(), why)) {
    refusal = why;
    return false;
  }
  // The trust check read the file through the same handle.
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(held.Get(), start, nullptr, FILE_BEGIN)) return false;
  // Written beside the library and moved over it whole.
  const std::wstring part = target + L".part";
  bool copied = false;
  {
    const platform::ScopedHandle out(::CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr,
                                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return false;
    copied =
        platform::CopyFileData(held.Get(), out.Get()) && ::FlushFileBuffers(out.Get()) != FALSE;
  }
  if (!copied) {
    ::DeleteFileW(part.c_str());
    return false;
  }
  if (!::MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(part.c_str());
    return false;
  }
  return true;
}

}  // namespace

void to_json(nlohmann::json& json, const ClientWindowOptions& options) {
  json = nlohmann::json::object();
  if (options.show_tray) json["show_tray"] = *options.show_tray;
  if (options.show_main_window) json["show_main_window"] = *options.show_main_window;
}

void SetReinstallMessengers(ReinstallMessengers messengers) {
  std::lock_guard lock(g_messengers_mutex);
  g_messengers = std::move(messengers);
}

namespace store_ui::support {

std::wstring GetStoreUiBackupPath() {
  return ClientPaths::Instance().GetUserDataDir(UserDataDirKind::kProduct) + L"\\quorvex.bak";
}

bool RestoreStoreUiDll(int32_t interval_ms) {
  const std::wstring backup = GetStoreUiBackupPath();
  const std::wstring target = g_global_config->GetStoreUiDllPath();
  std::string said;
  return RetryCall(
      [&] {
        std::string refusal;
        const bool restored = RestoreFromBackup(backup, target, refusal);
        if (!refusal.empty() && refusal != said) {
          INSTALL_LOG("store ui backup refused, {}", refusal);
          said = refusal;
        }
        return restored;
      },
      10, interval_ms);
}

}  // namespace store_ui::support

bool RegisterShellExtensions() {
  bool result = true;
  const std::wstring app = AppDir();
  // Outside Program Files each program and library is used only as the file
  // its path names, held until its registration has ended.
  platform::ScopedHandle held;
  if (auto v = ReadNtVersion(); v && v->major == 10 && v->build >= 22000) {
    const std::wstring program = app + L"\\win11_context_menu\\PCkvqContextMenuApp.exe";
    if (!platform::HoldForStart(program, held) ||
        RunProcessAndWait(program, L"/i", true, L"", 0, 15000) != 0) {
      result = false;
    }
  }
  if (auto v = ReadNtVersion();
      v && ((v->major == 6 && v->minor == 4) || (v->major != 6 && v->major >= 10))) {
    const std::wstring regsvr32 = SystemProgramPath(L"regsvr32.exe");
    const std::wstring extension = app + L"\\context_menu_ext.dll";
    if (regsvr32.empty() || !platform::HoldForStart(extension, held) ||
        RunProcessAndWait(regsvr32, L"/s \"" + extension + L"\"", true, L"", 0, 15000) != 0) {
      result = false;
    }
  }
  const std::wstring assistant = app + L"\\QuorvexAiAssistantContextMenu.dll";
  std::error_code ec;
  // An unreadable folder counts as "no assistant extension".
  if (std::filesystem::exists(assistant, ec) && platform::HoldForStart(assistant, held))
    RunRegsvr32Silent(assistant);
  return result;
}

ReinstallOptions Reinstall::OptionsFromConfig() const {
  const auto& c = g_global_config->install_config;
  const int32_t pullup = c.pullup_type.value_or(1);
  ReinstallOptions options;
  options.desktop = c.create_desktop_link.value_or(1) == 1;
  options.start_menu = c.create_start_menu_link.value_or(1) == 1;
  options.window.show_main_window = pullup == 1;
  options.window.show_tray = pullup != 3;
  return options;
}

int32_t Reinstall::Run() {
  stage = RunStage::kSwitch;
  NotifyStart();
  NotifyInstallStart();
  const std::wstring version =
      Utf8ToWide(g_global_config->install_config.quorvex_main_version.value_or(""));
  if (SwitchToNormalMode(version, OptionsFromConfig())) {
    NotifyInstallEnd();
    NotifyComplete();
    return 0;
  }
  // A failed switch must not read as success.
  if (g_global_config->exit_code == 0) g_global_config->exit_code = 9;
  return BadExit("switch to normal mode fail");
}

bool Reinstall::SwitchToNormalMode(const std::wstring& version, const ReinstallOptions& options) {
  if (!store_ui::support::RestoreStoreUiDll(restore_interval_ms)) return false;
  if (options.desktop) CreateDesktopLinkOnce();
  if (options.start_menu) CreateDesktopLink(GetStartMenuLinkPath, 4);
  RegisterApkAssociation();
  RegisterShellExtensions();
  RegisterUninstallAndProtocol(version);
  ReinstallMessengers messengers;
  {
    std::lock_guard lock(g_messengers_mutex);
    messengers = g_messengers;
  }
  if (messengers.send_window_options) messengers.send_window_options(nlohmann::json(options.window));
  if (messengers.notify_assistant) messengers.notify_assistant();
  return true;
}
