/*
 * Takes each event either straight to the SDK or through the worker's queue, and both ways end in
 * the same guarded hand-over. Report queues while a worker exists and direct_ is false; the first
 * task to finish sets direct_, and nothing here clears it again. The worker pointer changes hands
 * only under worker_mutex_, but draining and joining a worker happens outside that lock.
 */
#include "telemetry/reporter.h"

#include "platform/install_logger.h"
#include "telemetry/sdk_client.h"

#include <exception>
#include <utility>

namespace quorvex_report {
namespace {

// The installer reports every event with the SDK's default priority.
constexpr Vantor::RequestPriority kPriority = static_cast<Vantor::RequestPriority>(0);

void HandToSdk(const std::string& event_code, const std::map<std::string, std::string>& params) {
  // Reporting is never allowed to break the caller's road.
  try {
    CurrentSdkClient().Report(event_code, params, kPriority);
  } catch (const std::exception& e) {
    INSTALL_LOG("report {} failed: {}", event_code, e.what());
  } catch (...) {
    INSTALL_LOG("report {} failed", event_code);
  }
}

}  // namespace

Reporter& Reporter::Instance() {
  static Reporter reporter;
  return reporter;
}

// Queued tasks hold a pointer to this object, so they must all have run before its members go.
Reporter::~Reporter() {
  std::unique_ptr<ReportWorker> worker = TakeWorker();
  ReportWorker::Destroy(std::move(worker));
}

void Reporter::Init(const VantorConfig& config, const param::StaticParams& static_params,
                    const param::VolatileParams& getters) {
  SdkClient& sdk = CurrentSdkClient();
  // A throw skips the remaining SDK steps, but the worker is still started below.
  try {
    sdk.InitSDK(config);
    static_params_.clear();
    static_params_ = static_params;
    getters_ = getters;
    sdk.SetCommonParams(static_params_);
    sdk.SetCommonParamGetters(getters_);
  } catch (const std::exception& e) {
    INSTALL_LOG("analytics sdk init failed: {}", e.what());
  }

  // Built before the lock is taken, so a failed thread start leaves worker_ untouched.
  std::unique_ptr<ReportWorker> fresh;
  try {
    fresh = std::make_unique<ReportWorker>();
  } catch (const std::exception& e) {
    INSTALL_LOG("report worker not started: {}", e.what());
    return;
  }
  std::unique_ptr<ReportWorker> old;
  {
    std::lock_guard lock(worker_mutex_);
    old = std::exchange(worker_, std::move(fresh));
  }
  // Joined after the lock is released; inside it, threads that report would wait for the whole
  // drain.
  ReportWorker::Destroy(std::move(old));
}

void Reporter::Report(const std::string& event_code,
                      const std::map<std::string, std::string>& params) {
  if (!direct_.load()) {
    std::lock_guard lock(worker_mutex_);
    if (worker_) {
      // The task owns copies, since the caller's strings may be gone when it runs. Pushing under
      // the lock keeps TakeWorker from removing the worker between the check and the push.
      worker_->Push([this, event_code, params] { RunTask(event_code, params); });
      return;
    }
  }
  HandToSdk(event_code, params);
}

void Reporter::RunTask(const std::string& event_code,
                       const std::map<std::string, std::string>& params) {
  HandToSdk(event_code, params);
  // Reached even when the SDK threw, because HandToSdk swallows exceptions, so one failed event
  // also ends the queueing.
  direct_.store(true);
}

std::unique_ptr<ReportWorker> Reporter::TakeWorker() {
  std::lock_guard lock(worker_mutex_);
  return std::move(worker_);
}

}  // namespace quorvex_report
