#include "impl/install_comps.h"

#include "archive/arc_exception.h"
#include "archive/arc_extractor.h"
#include "archive/arc_library.h"
#include "archive/archive_format.h"
#include "config/global_config.h"
#include "impl/install_folders.h"
#include "impl/install_impl.h"
#include "platform/command_line.h"
#include "platform/encoding.h"
#include "platform/file_tree.h"
#include "platform/final_path.h"
#include "platform/install_logger.h"
#include "platform/md5.h"
#include "platform/process_util.h"
#include "platform/protected_files.h"
#include "platform/scoped_handle.h"
#include "platform/work_folder.h"
#include "telemetry/installer_report.h"
#include "telemetry/reporter.h"

#include <windows.h>

#include <chrono>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr int kSevenZipResourceId = 103;

std::mutex g_extract_hook_mutex;
std::function<void(const flow::Component&, int)> g_extract_hook;

void RunExtractHook(const flow::Component& component, int attempt) {
  std::function<void(const flow::Component&, int)> hook;
  {
    std::lock_guard lock(g_extract_hook_mutex);
    hook = g_extract_hook;
  }
  if (hook) hook(component, attempt);
}

std::string FileNameOf(const std::wstring& path) {
  return WideToUtf8(std::filesystem::path(path).filename().wstring());
}

bool Exists(const std::wstring& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(path), ec);
}

// The written library must hold exactly the bytes of our resource, and must
// keep holding them until it is loaded: the folder is writable by the user
// while the loading process may be elevated.
bool HoldAndVerifySevenZip(InstallImpl& impl) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(kSevenZipResourceId), L"CUSTOM");
  HGLOBAL loaded = info ? ::LoadResource(module, info) : nullptr;
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  const DWORD size = info ? ::SizeofResource(module, info) : 0;
  if (!bytes || size == 0) return false;
  platform::ScopedHandle guard = platform::OpenFileDenyingWriters(impl.seven_zip_path);
  if (!guard) return false;
  const HANDLE file = guard.Get();
  LARGE_INTEGER file_size{};
  if (!::GetFileSizeEx(file, &file_size) || file_size.QuadPart != size) return false;
  std::vector<char> content(size);
  DWORD read = 0;
  if (!::ReadFile(file, content.data(), size, &read, nullptr) || read != size) return false;
  if (std::memcmp(content.data(), bytes, size) != 0) return false;
  // Loaded by the path the held file really has: one link-free and, while
  // the file is held, unchangeable (a folder with something open in it can be
  // neither renamed nor made a link).
  const std::wstring final_path = platform::FinalPathOf(file);
  if (final_path.empty()) return false;
  impl.seven_zip_guard = std::move(guard);
  impl.seven_zip_load_path = final_path;
  return true;
}

bool IsSameFolderName(std::wstring a, std::wstring b) {
  auto trim = [](std::wstring& s) {
    while (!s.empty() && (s.back() == L'\\' || s.back() == L'/')) s.pop_back();
    for (auto& c : s) c = c == L'/' ? L'\\' : c;
  };
  trim(a);
  trim(b);
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::mutex g_observer_mutex;
ExtractionObserver g_extraction_observer;

void ObserveExtraction(const std::wstring& archive) {
  ExtractionObserver observer;
  {
    std::lock_guard lock(g_observer_mutex);
    observer = g_extraction_observer;
  }
  if (observer) observer(archive);
}

}  // namespace

bool SameDigest(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

void FailDigestMismatch(const flow::Component& component, const std::string& digest,
                        bool file_exists) {
  INSTALL_LOG("compare md5 fail, local md5 {}, expect md5 {}", digest, component.md5);
  SetFailureExitCode(7);
  g_global_config->SetDetailCode(0, file_exists ? 1 : 0);
  g_global_config->SetErrorMessage(0, component.url);
  g_global_config->SetErrorMessage(1, digest);
}

void SetExtractAttemptHookForTesting(std::function<void(const flow::Component&, int)> hook) {
  std::lock_guard lock(g_extract_hook_mutex);
  g_extract_hook = std::move(hook);
}

void SetExtractionObserver(ExtractionObserver observer) {
  std::lock_guard lock(g_observer_mutex);
  g_extraction_observer = std::move(observer);
}

std::wstring ComponentRootPath() { return g_global_config->data_dir + L"\\Component"; }

namespace {

// Giving a folder its list walks everything below it: once per run.
bool PrepareDataFolders(InstallImpl& impl) {
  if (impl.data_folders_prepared) return true;
  if (!PrepareDataFolder() || !PrepareComponentRoot()) return false;
  impl.data_folders_prepared = true;
  return true;
}

}  // namespace

bool PrepareDownloadFolder(InstallImpl& impl) {
  const std::wstring& folder = g_global_config->component_dir;
  // The data folder's own Component folder is always made ours (or refused);
  // a download folder named by the command line keeps its ACL when it was
  // already there.
  const bool is_component_root = IsSameFolderName(folder, ComponentRootPath());
  bool created = false;
  uint32_t error = 0;
  if (is_component_root) {
    if (!PrepareDataFolders(impl)) return false;
  } else {
    error = platform::CreateProtectedFolder(folder, false, &created);
    if (error != 0) INSTALL_LOG("protect folder fail, {}, error {}", WideToUtf8(folder), error);
  }
  impl.download_folder_guard = platform::HoldFolder(folder);
  impl.download_folder_trusted =
      error == 0 && (is_component_root || created) && impl.download_folder_guard.IsValid();
  return true;
}

std::string HoldAndDigestArchive(InstallImpl& impl, const flow::Component& component) {
  platform::ScopedHandle held = platform::OpenFileDenyingWriters(ComponentArchivePath(component));
  if (!held) return "null";
  std::string digest = Md5HandleHex(held.Get());
  impl.held_archives[component.name] = std::move(held);
  return digest;
}

std::string HoldDownloadedArchive(InstallImpl& impl, const flow::Component& component,
                                  const std::string& streamed_digest) {
  if (!impl.download_folder_trusted) return HoldAndDigestArchive(impl, component);
  platform::ScopedHandle held = platform::OpenFileDenyingWriters(ComponentArchivePath(component));
  if (!held) return "null";
  impl.held_archives[component.name] = std::move(held);
  return streamed_digest;
}

bool WaitForFileLanded(const std::vector<std::wstring>& files) {
  auto all_exist = [&] {
    for (const auto& f : files) {
      if (!Exists(f)) return false;
    }
    return true;
  };
  for (int i = 0; i < 5; ++i) {
    if (all_exist()) return true;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (all_exist()) return true;
  for (const auto& f : files) {
    if (!Exists(f)) {
      SetFailureExitCode(9);
      g_global_config->SetErrorMessage(0, FileNameOf(f));
      INSTALL_LOG("file not found, {}", FileNameOf(f));
      break;
    }
  }
  return false;
}

bool ReleaseUnzipTool(InstallImpl& impl) {
  impl.seven_zip_guard = platform::ScopedHandle();
  impl.seven_zip_load_path.clear();
  auto fail = [&](uint32_t native) {
    const std::string name =
        impl.seven_zip_path.empty() ? "7za.dll" : FileNameOf(impl.seven_zip_path);
    INSTALL_LOG("ReleaseRC false, file path: {}, native code: {}", name, native);
    SetFailureExitCode(8);
    g_global_config->SetDetailCode(0, static_cast<int32_t>(native));
    g_global_config->SetErrorMessage(0, name);
    return false;
  };
  if (impl.seven_zip_path.empty()) {
    // Elevated: into this process's own folder, not the user's temporary
    // folder, where the file could be swapped before it is loaded.
    const std::wstring folder = platform::WorkFolder();
    if (folder.empty()) return fail(::GetLastError());
    impl.seven_zip_path = folder + L"\\7za.dll";
  }
  const uint32_t code = ExtractResourceToFile(::GetModuleHandleW(nullptr),
                                              MAKEINTRESOURCEW(kSevenZipResourceId),
                                              impl.seven_zip_path, L"CUSTOM");
  if (code != 0) return fail(code);
  if (!WaitForFileLanded({impl.seven_zip_path})) return false;
  if (!HoldAndVerifySevenZip(impl)) return fail(ERROR_INVALID_DATA);
  return true;
}

std::wstring ComponentArchivePath(const flow::Component& component) {
  return g_global_config->component_dir + L"\\" + Utf8ToWide(component.name) + L".7z";
}

// Unpacked components always live in the data folder, also when the
// archives were downloaded elsewhere (download-directory).
std::wstring ComponentFolderPath(const flow::Component& component) {
  return ComponentRootPath() + L"\\" + Utf8ToWide(component.name);
}

bool UnzipComponent(InstallImpl& impl, const flow::Component& component,
                    const std::wstring& folder) {
  const std::wstring archive = ComponentArchivePath(component);
  // Held from the digest check through the extraction, which reads through
  // it: nobody can write, replace or remove the archive meanwhile, and a
  // renamed folder cannot put another file under its path, wherever the
  // download folder is.
  platform::ScopedHandle held;
  if (const auto it = impl.held_archives.find(component.name); it != impl.held_archives.end()) {
    held = std::move(it->second);  // checked by the download stage
    impl.held_archives.erase(it);
  }
  bool failed_before = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (impl.EndIfStopped("the extraction")) return false;
    std::error_code ec;
    try {
      RunExtractHook(component, attempt);
      if (!held) {
        held = platform::OpenFileDenyingWriters(archive);
        if (!held) {
          throw arc::ArcException(L"Cannot open archive file '" + archive + L"'",
                                  static_cast<HRESULT>(ERROR_OPEN_FAILED));
        }
        const std::string digest = Md5HandleHex(held.Get());
        if (!SameDigest(digest, component.md5)) {
          FailDigestMismatch(component, digest, true);
          return false;
        }
      }
      // Only now that the archive is known good does what is installed go
      // (a refused update keeps it); a link planted in the folder goes as
      // the link.
      platform::RemoveTree(folder);
      // The extractor writes into an existing folder only.
      std::filesystem::create_directories(folder, ec);
      ObserveExtraction(archive);
      {
        arc::ArcLibrary library(impl.seven_zip_load_path.empty() ? impl.seven_zip_path
                                                                 : impl.seven_zip_load_path);
        arc::ArcExtractor extractor(library, arc::kFormat7z);
        extractor.ExtractArchive(held.Get(), archive, folder);
      }
      if (failed_before) ClearRecoveredExitCode(5);
      return true;
    } catch (const arc::ArcException& e) {
      failed_before = true;
      SetFailureExitCode(5);
      g_global_config->SetDetailCode(0, e.GetCode());
      INSTALL_LOG("extract file fail, error code: {}, error message: {}", e.GetCode(), e.what());
    }
  }
  return false;
}

bool CheckComponentFiles(const flow::Component& component, const std::wstring& folder) {
  if (component.type != 1) return true;
  return WaitForFileLanded({folder + L"\\QuorvexLauncher.exe", folder + L"\\Uninstall.exe",
                            folder + L"\\resources/icon/apk.ico"});
}

std::wstring BuildSetupCommandLine() {
  std::map<std::string, std::string> args{
      {"install", "1"}, {"no-create-desktop-link", "1"}, {"no-create-start-menu-link", "1"}};
  if (g_global_config->install_config.auto_start_market.value_or(1) == 0) {
    args["no-create-service"] = "";
  }
  return BuildCommandLine(args);
}

bool ExecuteSetup(const std::wstring& folder) {
  const std::wstring program = folder + L"\\Setup.exe";
  // Started only as the file unpacked: held against writers until it has
  // ended, and never through a link that leads elsewhere.
  const platform::ScopedHandle held = platform::HoldExactFile(program);
  uint32_t code = held ? 0 : ::GetLastError();
  if (code == platform::kErrorStoppedOnLink)
    INSTALL_LOG("setup program refused, {}, a link leads elsewhere", WideToUtf8(program));
  if (held) code = RunProcessAndWait(program, BuildSetupCommandLine(), true, L"", 1, INFINITE);
  if (code != 0) {
    SetFailureExitCode(3);
    g_global_config->SetDetailCode(0, static_cast<int32_t>(code));
    INSTALL_LOG("execute setup fail, code: {}", code);
    return false;
  }
  return true;
}

namespace {

void ReportCommonOnly(const std::string& event_code) {
  ReportParamMap params;
  AddInstallerCommonParams(params);
  quorvex_report::Reporter::Instance().Report(event_code, params);
}

}  // namespace

bool InstallComps(InstallImpl& impl) {
  // Setup programs run elevated from the components' folder and install into
  // the install folder: ordinary users must not be able to change what is
  // unpacked or installed there.
  if (!impl.components.empty()) {
    if (!PrepareDataFolders(impl) || !PrepareInstallFolder()) return false;
  }
  // Neither they nor a folder above them can be renamed away while they are
  // held.
  const platform::ScopedHandle component_root_hold = platform::HoldFolder(ComponentRootPath());
  const platform::ScopedHandle install_folder_hold =
      platform::HoldFolder(g_global_config->install_dir);
  for (size_t i = 0; i < impl.components.size(); ++i) {
    const flow::Component& component = impl.components[i];
    if (impl.EndIfStopped("the next component")) return false;
    g_global_config->SetCurrentComponent(component.name);
    impl.NotifyInstalling(i, component.type);
    INSTALL_LOG("start install {}", component.name);
    const std::wstring folder = ComponentFolderPath(component);
    // A step that fails once a stop was asked for ends the run as stopped:
    // the engine's failure is reported only when no stop came.
    const auto failed = [&](const char* engine_failure, std::string_view step) {
      if (impl.StopRequested()) {
        SetStoppedExitCode();
        INSTALL_LOG("stopped during {}", step);
      } else if (component.type == 2) {
        ReportEngineInstallFailed(engine_failure);
      }
      return false;
    };
    if (!UnzipComponent(impl, component, folder)) return failed("extract error", "the extraction");
    INSTALL_LOG("extract file success");
    if (!CheckComponentFiles(component, folder)) {
      return failed("check integrity error", "the file check");
    }
    if (impl.EndIfStopped("the setup program")) return false;
    if (!ExecuteSetup(folder)) return failed("execute setup error", "the setup program");
    INSTALL_LOG("execute setup success");
    if (component.type == 2) ReportCommonOnly("engine_installed");
    if (g_global_config->install_ui == 1) {
      std::error_code ec;
      std::filesystem::remove(ComponentArchivePath(component), ec);
    }
    INSTALL_LOG("install success {}", component.name);
  }
  g_global_config->SetCurrentComponent("");
  return true;
}
