/*
 * Hands out the remote path of a diagnosis bundle at once, while a background thread packs and
 * uploads it. One tick value feeds the date, the remote name and the local archive name, so they
 * belong together. The count of running packs lives in a state shared with the threads, which lets
 * WaitForPacks wait for a limited time and then let go of threads that are still busy. The clock
 * and the runner are passed in, so both can be replaced.
 */
#include "common/feedback/diagnosis_remote_path.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <ctime>
#include <filesystem>

#include "common/feedback/diagnosis_bundle.h"
#include "common/feedback/diagnosis_upload.h"
#include "platform/client_paths.h"
#include "platform/install_logger.h"
#include "report/vantor_client.h"

namespace {

class SystemDiagnosisClock : public DiagnosisClock {
 public:
  int64_t NowTicks() const override {
    using namespace std::chrono;
    // One tick is 100 nanoseconds, counted from the system_clock epoch.
    return duration_cast<duration<int64_t, std::ratio<1, 10'000'000>>>(
               system_clock::now().time_since_epoch())
        .count();
  }
  std::chrono::steady_clock::time_point Monotonic() const override {
    return std::chrono::steady_clock::now();
  }
};

}  // namespace

const DiagnosisClock& RealDiagnosisClock() {
  static const SystemDiagnosisClock clock;
  return clock;
}

void PackAndUploadDiagnosis(std::unique_ptr<DiagnosisUploadJob> job) {
  BuildDiagnosisBundle(job->archive_path, {});
  Upload(job->remote_path, job->archive_path);
}

std::string FormatDiagnosisDate(int64_t ticks) {
  // Example: 864000000000 ticks are 86400 seconds, which is "1970/01/02" in UTC. The slashes
  // become folder levels in the remote path.
  const std::time_t seconds = static_cast<std::time_t>(ticks / 10'000'000);
  std::tm local{};
  localtime_s(&local, &seconds);
  char text[32] = {};
  std::strftime(text, sizeof(text), "%Y/%m/%d", &local);
  return text;
}

std::string FormatDiagnosisDate() { return FormatDiagnosisDate(RealDiagnosisClock().NowTicks()); }

std::string FormatDiagnosisRemotePath(const std::string& date, const std::string& device_id,
                                      int64_t ticks) {
  return fmt::format("quorvex/diagnosis/{}/{}/{}.7z", date, device_id, ticks);
}

std::wstring DiagnosisArchiveName(int64_t ticks) {
  return fmt::format(L"{}-{}.7z", L"QuorvexDiagnosis", ticks);
}

DiagnosisPacker& DiagnosisPacker::Instance() {
  // The logger outlives the packer, so a pack finishing during exit can log.
  InstallLogger::Instance();
  static DiagnosisPacker packer(RealDiagnosisClock(), PackAndUploadDiagnosis,
                                VantorClient::VantorDeviceId());
  return packer;
}

DiagnosisPacker::DiagnosisPacker(const DiagnosisClock& clock, PackRunner runner,
                                 std::string device_id)
    : clock_(clock), runner_(std::move(runner)), device_id_(std::move(device_id)) {}

DiagnosisPacker::~DiagnosisPacker() { WaitForPacks(kShutdownWait); }

std::string DiagnosisPacker::MakeDiagnosisRemotePath() {
  const auto now = clock_.Monotonic();
  // A request within kPackGap of the last started pack gets the same path again and starts no
  // second one. The monotonic clock keeps changes to the system time out of this test.
  if (last_pack_ && now - *last_pack_ < kPackGap) return last_remote_path_;

  const int64_t ticks = clock_.NowTicks();
  auto job = std::make_unique<DiagnosisUploadJob>();
  job->remote_path = FormatDiagnosisRemotePath(FormatDiagnosisDate(ticks), device_id_, ticks);
  job->archive_path = (std::filesystem::path(ClientPaths::GetTempDir(TempDirKind::kRoot)) /
                       DiagnosisArchiveName(ticks))
                          .wstring();
  // Copied now because the job is moved into the thread below and can no longer be read here.
  const std::string remote_path = job->remote_path;

  std::shared_ptr<State> state = state_;
  {
    std::lock_guard lock(state->mutex);
    // Counted before the thread exists, so a WaitForPacks that comes right after cannot see zero
    // while this pack has yet to begin.
    ++state->running;
  }
  try {
    std::lock_guard lock(threads_mutex_);
    // The thread captures the shared state and a copy of the runner but not this object, so it can
    // outlive the packer once detached.
    threads_.emplace_back([state, runner = runner_, job = std::move(job)]() mutable {
      {
        // Packs run one at a time: archives in the same parent folder share one staging folder,
        // which BuildDiagnosisBundle deletes at its start and end.
        std::lock_guard pack_lock(state->pack_mutex);
        runner(std::move(job));
      }
      std::lock_guard lock(state->mutex);
      --state->running;
      state->idle.notify_all();
    });
  } catch (const std::system_error& e) {
    // Without a thread there is no bundle; the path is still worth handing
    // out with the error code, and the next click may try again.
    std::lock_guard lock(state->mutex);
    --state->running;
    INSTALL_LOG("diagnosis thread not started: {}", e.what());
    return remote_path;
  }
  last_pack_ = now;
  last_remote_path_ = remote_path;
  return remote_path;
}

bool DiagnosisPacker::WaitForPacks(std::chrono::milliseconds timeout) {
  bool idle = false;
  {
    std::unique_lock lock(state_->mutex);
    idle = state_->idle.wait_for(lock, timeout, [&] { return state_->running == 0; });
  }
  // The threads never take threads_mutex_, so joining them while holding it cannot deadlock.
  std::lock_guard lock(threads_mutex_);
  for (std::thread& thread : threads_) {
    // A thread still packing after the wait keeps the shared state alive on its own.
    if (idle) thread.join();
    else thread.detach();
  }
  // By now each thread is joined or detached, as std::thread requires before destruction. A later
  // call finds an empty list.
  threads_.clear();
  return idle;
}

std::string MakeDiagnosisRemotePath() { return DiagnosisPacker::Instance().MakeDiagnosisRemotePath(); }

void StopDiagnosisPacking() { DiagnosisPacker::Instance().WaitForPacks(DiagnosisPacker::kShutdownWait); }
