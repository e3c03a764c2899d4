#pragma once
// The one door through which the installer reports analytics events. Until
// the telemetry start-up, and again once the first queued event has reached
// the analytics SDK, events go to the SDK on the caller's thread; in between
// they wait in the worker's queue, so the SDK's first (slow) preparation runs
// off the start-up path.
#include "report/vantor_config.h"
#include "telemetry/report_worker.h"
#include "telemetry/static_params.h"
#include "telemetry/volatile_params.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quorvex_report {

class Reporter {
 public:
  static Reporter& Instance();

  // Configures the SDK, hands it both parameter maps and starts a new worker;
  // a worker from an earlier call is drained and joined. Does not throw: when
  // the worker thread cannot start, the old worker (if any) stays in place.
  void Init(const VantorConfig& config, const param::StaticParams& static_params,
            const param::VolatileParams& getters);

  // Callable from any thread at any time; copies what it needs of the map.
  void Report(const std::string& event_code, const std::map<std::string, std::string>& params);

  // Shut-down: takes the worker out of the reporter (later reports go to the
  // SDK directly); ReportWorker::Destroy then delivers what it still holds.
  std::unique_ptr<ReportWorker> TakeWorker();

  bool direct() const { return direct_.load(); }

  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

 private:
  Reporter() = default;
  ~Reporter();

  // Runs on the worker: hands one queued event over, then switches to direct.
  void RunTask(const std::string& event_code, const std::map<std::string, std::string>& params);

  param::StaticParams static_params_;
  param::VolatileParams getters_;
  std::atomic<bool> direct_{false};
  // Guards the worker pointer: shut-down frees the worker while detached
  // threads may still be reporting.
  std::mutex worker_mutex_;
  std::unique_ptr<ReportWorker> worker_;
};

}  // namespace quorvex_report
