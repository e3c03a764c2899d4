#pragma once
// The remote path handed to the user, and the packing thread started at most
// once a minute that packs and uploads a bundle under exactly that path.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct DiagnosisUploadJob {
  std::string remote_path;
  std::wstring archive_path;
};

// Body of the packing thread: pack, upload, free the job.
void PackAndUploadDiagnosis(std::unique_ptr<DiagnosisUploadJob> job);

class DiagnosisClock {
 public:
  virtual ~DiagnosisClock() = default;
  // 100-nanosecond ticks since 1970-01-01 00:00 UTC.
  virtual int64_t NowTicks() const = 0;
  // A clock that never goes back, for the gap between packs.
  virtual std::chrono::steady_clock::time_point Monotonic() const = 0;
};
const DiagnosisClock& RealDiagnosisClock();

// "%Y/%m/%d" of the local date at the given ticks.
std::string FormatDiagnosisDate(int64_t ticks);
std::string FormatDiagnosisDate();
// "quorvex/diagnosis/<date>/<device id>/<ticks>.7z".
std::string FormatDiagnosisRemotePath(const std::string& date, const std::string& device_id,
                                      int64_t ticks);
// "QuorvexDiagnosis-<ticks>.7z".
std::wstring DiagnosisArchiveName(int64_t ticks);

class DiagnosisPacker {
 public:
  using PackRunner = std::function<void(std::unique_ptr<DiagnosisUploadJob>)>;
  static constexpr std::chrono::seconds kPackGap{60};
  static constexpr std::chrono::seconds kShutdownWait{5};

  // The process's packer: real clock, real packing.
  static DiagnosisPacker& Instance();

  DiagnosisPacker(const DiagnosisClock& clock, PackRunner runner, std::string device_id);
  ~DiagnosisPacker();
  DiagnosisPacker(const DiagnosisPacker&) = delete;
  DiagnosisPacker& operator=(const DiagnosisPacker&) = delete;

  // The path to give support. Starts a pack when none was started in the
  // last minute; within the minute it is the last bundle's path.
  std::string MakeDiagnosisRemotePath();

  // Waits up to `timeout` for the packs that run; true when none is left.
  bool WaitForPacks(std::chrono::milliseconds timeout);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    std::mutex pack_mutex;  // one pack at a time: they share the staging folder
  };

  const DiagnosisClock& clock_;
  PackRunner runner_;
  std::string device_id_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
  std::optional<std::chrono::steady_clock::time_point> last_pack_;
  std::string last_remote_path_;
};

std::string MakeDiagnosisRemotePath();
// Shut-down: lets a running pack finish, waiting at most five seconds.
void StopDiagnosisPacking();
