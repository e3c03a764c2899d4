#include "impl/install.h"

#include "config/global_config.h"
#include "download/slice_manager.h"
#include "impl/install_comps.h"
#include "impl/install_registry.h"
#include "impl/publish_install_status.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "platform/md5.h"
#include "platform/network_path.h"
#include "platform/protected_files.h"
#include "platform/proxy_rule.h"
#include "platform/windows_helpers.h"
#include "telemetry/installer_report.h"
#include "telemetry/reporter.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>
#include <utility>

namespace {

std::once_flag g_curl_init_once;

void ReportCommonOnly(const std::string& event_code) {
  ReportParamMap params;
  AddInstallerCommonParams(params);
  quorvex_report::Reporter::Instance().Report(event_code, params);
}

void RemoveDownloaderFiles(const std::filesystem::path& archive) {
  const std::string target = WideToUtf8(archive.wstring());
  for (const std::string& file : {rangedl::temp_file_path(target), rangedl::index_file_path(target)}) {
    std::error_code ec;
    std::filesystem::remove(Utf8ToWide(file), ec);
    if (ec) INSTALL_LOG("remove {} failed, error {}", file, ec.value());
  }
}

// An elevated run unpacks and runs only archives that lie on this machine:
// a share's file cannot be held from its digest check through its
// extraction (the server may hand out other bytes on each read, and whoever
// may write the share may change it meanwhile). True, with the failure
// recorded, for a download folder on the network.
bool RefuseNetworkArchiveFolder(const std::wstring& folder, HANDLE held) {
  if (!IsProcessElevated()) return false;
  if (!platform::IsNetworkPath(folder) && !(held && platform::IsNetworkHandle(held))) return false;
  INSTALL_LOG("download directory {} is on the network, its archives cannot be held",
              WideToUtf8(folder));
  SetFailureExitCode(5);
  g_global_config->SetDetailCode(0, static_cast<int32_t>(ERROR_NOT_SUPPORTED));
  g_global_config->SetErrorMessage(0, WideToUtf8(folder));
  return true;
}

std::string Md5OfFile(const std::filesystem::path& path) {
  try {
    return Md5FileHex(path);
  } catch (const std::exception&) {
    return std::string();
  }
}

}  // namespace

size_t FilterComponents(std::vector<flow::Component>& components, int32_t engine_type,
                        int32_t client_type) {
  const size_t before = components.size();
  std::erase_if(components, [&](const flow::Component& c) {
    switch (c.type) {
      case 1: return false;
      case 2:
      case 3: return engine_type != 1;
      case 4: return !(client_type == 4 || engine_type == 2);
      default: return true;
    }
  });
  return before - components.size();
}

Install::Install(std::weak_ptr<IInstallNotify> notify_ref,
                 std::unique_ptr<flow::ClientUpdateSource> update_source)
    : InstallImpl(std::move(notify_ref)),
      source(update_source ? std::move(update_source) : flow::MakeClientUpdateSource()) {
  std::call_once(g_curl_init_once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

Install::~Install() {
  std::unique_ptr<rangedl::Downloader> downloader;
  {
    std::lock_guard lock(downloader_mutex_);
    downloader = std::move(downloader_);
  }
  // The downloader's destructor waits for a job that still transfers.
  downloader.reset();
}

int32_t Install::Run() {
  // No exception leaves the install task: the run ends with its exit code
  // and its terminal event whatever a step throws.
  try {
    return RunStages();
  } catch (const std::exception& e) {
    return FailOnException(e.what());
  } catch (...) {
    return FailOnException("unknown exception");
  }
}

int32_t Install::RunStages() {
  NotifyStart();
  const int32_t action = g_global_config->install_action;
  if (action == 0 || action == 2) {
    // Held from here on when it is there already: renamed away and put back
    // as a link, it could lead to a share later.
    platform::ScopedHandle held = platform::HoldFolder(g_global_config->component_dir);
    if (RefuseNetworkArchiveFolder(g_global_config->component_dir, held ? held.Get() : nullptr)) {
      return BadExit("download directory on the network");
    }
    if (held) download_folder_guard = std::move(held);
  }
  if (action == 0 || action == 1) {
    if (int32_t r = DownloadStage(); r != 0) return r;
    if (g_global_config->install_action == 1) {
      NotifyComplete();
      return 0;
    }
  }
  if (action == 0 || action == 2) {
    if (int32_t r = InstallStage(); r != 0) return r;
  }
  NotifyComplete();
  return 0;
}

rangedl::DownloadState Install::DownloaderState() {
  std::lock_guard lock(downloader_mutex_);
  return downloader_ ? downloader_->state() : rangedl::STOPPED;
}

void Install::Stop() { StopBy(std::chrono::steady_clock::now() + kTaskStopWait); }

void Install::StopBy(std::chrono::steady_clock::time_point deadline) {
  {
    std::lock_guard lock(control_mutex);
    control = kStopped;
  }
  control_cond.notify_all();
  std::optional<std::shared_future<rangedl::Result>> job;
  {
    std::lock_guard lock(downloader_mutex_);
    if (downloader_ && downloader_->state() != rangedl::STOPPED) downloader_->stop();
    job = job_;
  }
  // Bounded: the caller may be the UI thread or an IPC handler, and the
  // front end's wait for the whole task ends at the same deadline.
  if (job && job->valid()) job->wait_until(deadline);
}

void Install::Pause() {
  bool was_paused = false;
  {
    std::lock_guard lock(control_mutex);
    was_paused = control == kPaused;
    control = kPaused;
  }
  std::lock_guard lock(downloader_mutex_);
  if (!downloader_) return;
  const rangedl::DownloadState st = downloader_->state();
  if (st == rangedl::DOWNLOADING) downloader_->pause();
  // A job already PAUSED while the user had not paused is the stall
  // watchdog's short pause: it now holds for the user, who still gets the
  // one "paused" document.
  if (st == rangedl::DOWNLOADING || (st == rangedl::PAUSED && !was_paused)) {
    pause_report_pending = true;
  }
}

void Install::Resume() {
  {
    std::lock_guard lock(control_mutex);
    control = kRunning;
  }
  control_cond.notify_all();
  std::lock_guard lock(downloader_mutex_);
  if (downloader_ && downloader_->state() == rangedl::PAUSED) downloader_->resume();
}

void Install::PublishRequestStart() {
  state = kTaskRequesting;
  PublishInstallStatus("INIT");
  ReportCommonOnly("installer_request_start");
}

void Install::PublishDownloadComplete() {
  state = kTaskDownloaded;
  PublishInstallStatus("complete");
  ReportDownloadComplete();
}

int32_t Install::DownloadStage() {
  stage = RunStage::kComponentList;
  PublishRequestStart();
  if (!RequestCompInfo()) return BadExit("request compinfo fail");
  stage = RunStage::kDownload;
  ReportCommonOnly("installer_download_start");
  INSTALL_LOG("request compinfo success");
  if (g_global_config->install_action == 0 && !g_global_config->sdk_product.empty()) {
    source->QueryStopDownload(g_global_config->install_config.channel_id);
  }
  if (CheckComponentCache() || Download()) {
    INSTALL_LOG("download success");
    PublishDownloadComplete();
    return 0;
  }
  return BadExit("download fail");
}

std::optional<flow::ClientUpdateInfo> Install::LoadClientUpdateInfo() {
  const bool sdk = !g_global_config->sdk_product.empty();
  const auto channel = g_global_config->install_config.channel_id;
  std::optional<flow::ClientUpdateInfo> info;
  if (sdk) {
    info = source->GetCached(channel);
    // A stored answer that cannot be installed would fail every later run of
    // the channel: drop it and ask the service again.
    if (info && !flow::IsUsableUpdateInfo(*info)) {
      INSTALL_LOG("bad component name in cached update answer");
      source->DeleteCached(channel);
      info.reset();
    }
  }
  if (!info) info = source->Request();
  // Only an answer this run can use is kept for the channel's later runs.
  if (sdk && info && flow::IsUsableUpdateInfo(*info)) source->SetCached(channel, *info);
  return info;
}

bool Install::RequestCompInfo() {
  if (!components.empty()) return true;
  std::optional<flow::ClientUpdateInfo> info;
  if (state == kTaskRequesting) {
    info = LoadClientUpdateInfo();
  } else if (state == kTaskInstallStart && !g_global_config->sdk_product.empty()) {
    const auto channel = g_global_config->install_config.channel_id;
    info = source->GetCached(channel);
    // A stored answer that cannot be installed fails this run as a bad
    // answer and is dropped, so it does not fail every later one.
    if (info && !flow::IsUsableUpdateInfo(*info)) {
      INSTALL_LOG("bad component name in cached update answer");
      source->DeleteCached(channel);
      SetFailureExitCode(6);
      return false;
    }
    if (info) info_from_cache = true;
  }
  if (!info) {
    // An install-only run that finds nothing to install must not end as a
    // success.
    if (g_global_config->exit_code == 0) g_global_config->exit_code = 1;
    return false;
  }
  if (!flow::IsUsableUpdateInfo(*info)) {
    INSTALL_LOG("bad component name in update answer");
    SetFailureExitCode(6);
    return false;
  }
  g_global_config->install_config.quorvex_main_version = info->version;
  g_global_config->SetExperimentId(info->exp_id && !info->exp_id->empty() ? *info->exp_id
                                                                          : "Empty");
  std::vector<flow::Component> list = info->components;
  if (!g_global_config->full_install) {
    FilterComponents(list, g_global_config->engine_type,
                     g_global_config->install_config.client_type.value_or(-1));
  }
  components = std::move(list);
  total_size = 0;
  for (const auto& c : components) total_size += c.size;
  return true;
}

bool Install::CheckComponentCache() {
  bool result = true;
  for (const auto& component : components) {
    const std::filesystem::path path = ComponentArchivePath(component);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
      result = false;
      continue;
    }
    const std::string digest = HoldAndDigestArchive(*this, component);
    if (!SameDigest(digest, component.md5)) {
      held_archives.erase(component.name);
      std::filesystem::remove(path, ec);
      result = false;
    } else {
      INSTALL_LOG("{} already download md5 {}", WideToUtf8(path.filename().wstring()), digest);
    }
  }
  return result;
}

bool Install::Download() {
  {
    std::lock_guard lock(downloader_mutex_);
    if (!downloader_) {
      downloader_ = std::make_unique<rangedl::Downloader>();
      // The archive's digest is then ready soon after its last byte.
      downloader_->set_stream_md5(true);
    }
    const unsigned hw = std::thread::hardware_concurrency();
    downloader_->set_thread_num(static_cast<int32_t>(hw == 0 ? 1 : hw));
  }
  // The downloader writes into an existing folder only.
  if (!PrepareDownloadFolder(*this)) return false;
  // The folder made or found just now, where it really is.
  if (g_global_config->install_action == 0 &&
      RefuseNetworkArchiveFolder(g_global_config->component_dir,
                                 download_folder_guard ? download_folder_guard.Get() : nullptr)) {
    return false;
  }
  for (const auto& component : components) {
    INSTALL_LOG("start download {}", component.name);
    g_global_config->SetCurrentComponent(component.name);
    const std::filesystem::path path = ComponentArchivePath(component);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
      OnComponentProgress(100, component.size, component.type);
      finished_bytes += component.size;
      continue;
    }
    if (!DoDownload(path, component)) return false;
    // The downloader's digest, in the form that Md5FileHex gives (it goes
    // into the log and the error report).
    std::string digest = std::exchange(streamed_digest_, std::string());
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (digest.empty()) digest = Md5OfFile(path);
    if (SameDigest(digest, component.md5)) digest = HoldDownloadedArchive(*this, component, digest);
    if (!SameDigest(digest, component.md5)) {
      FailDigestMismatch(component, digest, std::filesystem::exists(path, ec));
      return false;
    }
    finished_bytes += component.size;
    INSTALL_LOG("download success {}", component.name);
  }
  const std::string total = std::to_string(total_size);
  PublishInstallStatus("active", 100, total, total);
  g_global_config->SetCurrentComponent("");
  return true;
}

bool Install::DoDownload(const std::filesystem::path& path, const flow::Component& component) {
  {
    std::unique_lock lock(control_mutex);
    control_cond.wait(lock, [&] { return control != kPaused; });
    if (control == kStopped) {
      SetStoppedExitCode();
      return false;
    }
  }
  const rangedl::Result r = DownloadWithRetry(path, component);
  if (r == rangedl::CANCELED) {
    SetStoppedExitCode();
    return false;
  }
  if (r == rangedl::SUCCESSED) return WaitForFileLanded({path.wstring()});
  SetFailureExitCode(2);
  g_global_config->SetDetailCode(0, r);
  INSTALL_LOG("curl download error, code: {}", static_cast<int32_t>(r));
  if (EndIfStopped("the plain download")) return false;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) std::filesystem::remove(path, ec);
  const auto http = source->HttpDownloadFile(component.url, path.wstring(), [&](double percent) {
    OnComponentProgress(percent, component.size, component.type);
  });
  if (http.http_status >= 400 || http.error != 0) {
    g_global_config->SetDetailCode(1, http.error);
    g_global_config->SetDetailCode(2, http.http_status);
    INSTALL_LOG("winhttp download error, httpcode {}, errorcode {}", http.http_status, http.error);
    return false;
  }
  // The archive is whole: what the engine kept for a resume (a temporary
  // file of the archive's full size and its index) would only take space.
  RemoveDownloaderFiles(path);
  // A stop that came while the fallback ran wins over its success.
  if (EndIfStopped("the downloaded archive is used")) return false;
  ClearRecoveredExitCode(2);
  return WaitForFileLanded({path.wstring()});
}

rangedl::Result Install::DownloadWithRetry(const std::filesystem::path& path,
                                           const flow::Component& component) {
  streamed_digest_.clear();
  std::atomic<double> stall_bonus{0.0};
  std::atomic<bool> restart{false};
  rangedl::Result result = rangedl::SUCCESSED;
  // The machine's proxy setting, or a direct connection; never the environment's.
  const std::string proxy = platform::SystemProxyForUrl(component.url);
  for (int attempt = 1;; ++attempt) {
    std::shared_future<rangedl::Result> job;
    {
      std::lock_guard lock(downloader_mutex_);
      downloader_->set_proxy(proxy);
      {
        // A stop that arrived between two attempts must not start another.
        std::lock_guard control_lock(control_mutex);
        if (control == kStopped) return rangedl::CANCELED;
      }
      try {
        job = downloader_->start(
            component.url, WideToUtf8(path.wstring()), {},
            [this, &stall_bonus, &component](int64_t total, int64_t downloaded) {
              const auto st = DownloaderState();
              if (st == rangedl::DOWNLOADING && total > 0) {
                const double d = static_cast<double>(downloaded) * 100.0 / static_cast<double>(total);
                const double with_bonus = stall_bonus.load() + d;
                OnComponentProgress(with_bonus > 98.0 ? d : with_bonus, component.size,
                                    component.type);
              } else if (st == rangedl::PAUSED && pause_report_pending.exchange(false)) {
                PublishInstallStatus("paused");
              }
            },
            [this, &stall_bonus, &restart](int64_t speed) {
              if (SpeedBasedRetryStrategy(speed, &stall_bonus)) restart = true;
            });
      } catch (const std::exception& e) {
        // Building the callbacks can fail before the downloader has them:
        // a failed attempt like any other.
        INSTALL_LOG("download start failed: {}", e.what());
      }
      if (job.valid()) job_ = job;
    }
    result = job.valid() ? job.get() : rangedl::UNKNOWN_ERROR;
    INSTALL_LOG("download {} times, result {}\n", attempt, static_cast<int32_t>(result));
    if (result == rangedl::SUCCESSED) {
      // Only a job that has just succeeded speaks for this archive.
      std::lock_guard lock(downloader_mutex_);
      streamed_digest_ = downloader_->streamed_md5();
      return result;
    }
    if (result == rangedl::CANCELED && !restart) return result;
    restart = false;
    {
      std::lock_guard lock(downloader_mutex_);
      downloader_->stop();
    }
    // The pause between attempts ends early on a stop.
    {
      std::unique_lock lock(control_mutex);
      control_cond.wait_for(lock, std::chrono::milliseconds(retry_pause_ms),
                            [&] { return control == kStopped; });
      if (control == kStopped) return rangedl::CANCELED;
    }
    if (attempt + 1 >= 16) return result;
  }
}

bool Install::SpeedBasedRetryStrategy(int64_t speed, std::atomic<double>* bonus) {
  {
    // A pause the user asked for is not a stall.
    std::lock_guard lock(control_mutex);
    if (control == kPaused) {
      zero_ticks_ = 0;
      last_speed_ = speed;
      return false;
    }
  }
  if (speed == 0 && last_speed_ == 0) {
    ++zero_ticks_;
    if (zero_ticks_ % 5 == 0) {
      double expected = bonus->load();
      while (!bonus->compare_exchange_weak(expected, expected + 1.0)) {
      }
    }
    if (zero_ticks_ > 30) {
      ++resume_count_;
      if (resume_count_ > 3) {
        INSTALL_LOG("restart rangedl");
        {
          std::lock_guard lock(downloader_mutex_);
          if (downloader_) downloader_->stop();
        }
        resume_count_ = 0;
        zero_ticks_ = 0;
        last_speed_ = speed;
        return true;
      }
      INSTALL_LOG("resume rangedl {} times", resume_count_);
      {
        std::lock_guard lock(downloader_mutex_);
        if (downloader_) downloader_->pause();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      {
        // A user's pause that came meanwhile keeps the job paused. Checked
        // under the downloader's lock, so a pause either lands before the
        // check or finds the job resumed and pauses it itself.
        std::lock_guard lock(downloader_mutex_);
        std::lock_guard control_lock(control_mutex);
        if (downloader_ && control != kPaused) downloader_->resume();
      }
      zero_ticks_ = 0;
    }
  } else {
    zero_ticks_ = 0;
  }
  last_speed_ = speed;
  return false;
}

void Install::OnComponentProgress(double percent, uint64_t size, int32_t type) {
  if (!IsTerminalTaskState(state)) state = kTaskDownloading;
  const int64_t now = SystemClockTicks();
  int64_t last = last_progress_publication_.load();
  // The first call only starts the throttle's clock.
  if (last == 0) {
    last_progress_publication_.compare_exchange_strong(last, now);
    return;
  }
  if (now - last < 5'000'000) return;
  if (!last_progress_publication_.compare_exchange_strong(last, now)) return;
  const double done = percent / 100.0 * static_cast<double>(size) +
                      static_cast<double>(finished_bytes.load());
  const double fraction = total_size > 0 ? done / static_cast<double>(total_size) : 0.0;
  // Documents and events carry the same percent scale.
  PublishInstallStatus("active", static_cast<float>(fraction * 100), std::to_string(
                           static_cast<uint64_t>(done)), std::to_string(total_size));
  InstallEvent event{static_cast<int32_t>(InstallEventKind::DownloadProgress)};
  event.component_type = type;
  event.percent = fraction * 100;
  PostEvent(event);
}

int32_t Install::InstallStage() {
  // An install-only run reads its component list first.
  stage = components.empty() ? RunStage::kComponentList : RunStage::kInstall;
  NotifyInstallStart();
  if (!RequestCompInfo()) return BadExit("request compinfo fail");
  stage = RunStage::kInstall;
  // A stop reaches the install stage between its steps and components (a
  // running setup program is not cut short).
  if (EndIfStopped("the install stage")) return BadExit("install stopped");
  if (!SetPreRegistry()) return BadExit("set pre registery fail");
  INSTALL_LOG("set pre registery success");
  if (!ReleaseUnzipTool(*this)) return BadExit("release 7za fail");
  const bool installed = InstallComps(*this);
  seven_zip_guard.Reset();
  if (!installed) return BadExit("install comps fail");
  INSTALL_LOG("install comps success");
  if (EndIfStopped("the registry after install")) return BadExit("install stopped");
  if (!SetPostRegistry(*this)) return BadExit("set post registery fail");
  INSTALL_LOG("set post registery success");
  RegisterUninstallAndProtocol(
      Utf8ToWide(g_global_config->install_config.quorvex_main_version.value_or("")));
  SetAutoStartSwitches();
  if (info_from_cache) source->DeleteCached(g_global_config->install_config.channel_id);
  source->MarkOemChannel("kvq");
  NotifyInstallEnd();
  return 0;
}
