#pragma once
// The variant that installs or updates the client: downloads the component
// archives and installs them, or one of the two, as the install action says.
#include "download/downloader.h"
#include "impl/client_update_source.h"
#include "impl/install_impl.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

class Install : public InstallImpl {
 public:
  explicit Install(std::weak_ptr<IInstallNotify> notify,
                   std::unique_ptr<flow::ClientUpdateSource> source = nullptr);
  ~Install() override;

  int32_t Run() override;
  void Stop() override;
  void StopBy(std::chrono::steady_clock::time_point deadline) override;
  void Pause() override;
  void Resume() override;

  int32_t DownloadStage();
  int32_t InstallStage();
  bool RequestCompInfo();
  std::optional<flow::ClientUpdateInfo> LoadClientUpdateInfo();
  bool CheckComponentCache();
  bool Download();
  bool DoDownload(const std::filesystem::path& path, const flow::Component& component);
  rangedl::Result DownloadWithRetry(const std::filesystem::path& path,
                                    const flow::Component& component);
  bool SpeedBasedRetryStrategy(int64_t speed, std::atomic<double>* bonus);
  void OnComponentProgress(double percent, uint64_t size, int32_t type);
  void PublishRequestStart();
  void PublishDownloadComplete();

  uint64_t total_size = 0;
  std::atomic<uint64_t> finished_bytes{0};
  bool info_from_cache = false;
  std::atomic<bool> pause_report_pending{false};
  std::unique_ptr<flow::ClientUpdateSource> source;

  // How long a restart waits before the next attempt (tests shorten it).
  int32_t retry_pause_ms = 2000;

  // The current job's state; STOPPED before the first one.
  rangedl::DownloadState DownloaderState();

 private:
  // The stages of Run, which catches what escapes them.
  int32_t RunStages();

  std::mutex downloader_mutex_;
  std::unique_ptr<rangedl::Downloader> downloader_;
  std::optional<std::shared_future<rangedl::Result>> job_;
  // The digest of the archive that DownloadWithRetry completed, computed by
  // the downloader while it wrote the file; empty when there is none.
  std::string streamed_digest_;
  // Stall watchdog, kept across components and attempts.
  int64_t last_speed_ = 0;
  int32_t zero_ticks_ = 0;
  int32_t resume_count_ = 0;
  std::atomic<int64_t> last_progress_publication_{0};
};

// Keeps the components to install: 1 always, 2 and 3 with engine type 1,
// 4 with client type 4 or engine type 2. Returns the number removed.
size_t FilterComponents(std::vector<flow::Component>& components, int32_t engine_type,
                        int32_t client_type);
