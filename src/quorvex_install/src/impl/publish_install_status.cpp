/*
 * Builds install-state reports and delivers them to two replaceable sinks, one that stores a
 * reduced state and one that sends the full document. The short PublishInstallStatus overload
 * fills in the global configuration and queues the report for a single background thread, which
 * keeps the documents in order; the long overload delivers on the caller's thread at once.
 * WaitForInstallStatusPublished blocks until the queue is drained, and InstallImpl relies on it
 * before it announces the end of a task.
 */
#include "impl/publish_install_status.h"
#include "platform/detached_thread.h"

#include "config/global_config.h"

#include <fmt/format.h>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::mutex g_sinks_mutex;
InstallStateSinks g_sinks;

// Sends the install flow's documents in the order they were made, on one
// thread that starts with the first document and then waits for more.
class Publisher {
 public:
  void Post(InstallStateReport report) {
    {
      std::lock_guard lock(mutex_);
      if (!started_) {
        try {
          // Started while the mutex is held, so Run cannot look at the queue before the first
          // report is in it. If the start fails, started_ stays false and the next Post tries
          // again.
          platform::StartDetachedThread([this] { Run(); });
          started_ = true;
        } catch (const std::system_error&) {
        }
      }
      if (started_) {
        queue_.push_back(std::move(report));
        // Worker and waiters share this condition variable; notify_one could wake a waiter in Wait
        // and leave the worker asleep.
        cond_.notify_all();
        return;
      }
    }
    // Without a thread of its own the document goes out on the caller's.
    SendInstallStateReport(report);
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since the last report is taken off before it is sent; busy_
    // covers that gap. A sink must not call this on the publisher's thread, where it would wait
    // for itself. If no thread was ever started, it returns at once.
    cond_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cond_.wait(lock, [this] { return !queue_.empty(); });
      InstallStateReport report = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      // Released while sending, so a slow sink does not hold up callers of Post.
      lock.unlock();
      SendInstallStateReport(report);
      lock.lock();
      busy_ = false;
      cond_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<InstallStateReport> queue_;
  bool busy_ = false;
  bool started_ = false;
};

// Never destroyed: its thread waits for documents until the process ends.
Publisher& ThePublisher() {
  static Publisher* publisher = new Publisher;
  return *publisher;
}

InstallStateReport MakeInstallStateReport(const std::string& status, bool templated,
                                          const std::string& sdk_product, const std::string& app_id,
                                          const std::string& recommend_id, float percent,
                                          const std::string& completed, const std::string& total) {
  InstallStateReport report;
  report.pkgname = templated ? fmt::format("com.vezozive.install.{}", sdk_product) : app_id;
  report.status = status;
  report.completed_length = completed;
  report.total_length = total;
  // A NaN (a total size of 0) would otherwise be published as "nan".
  if (std::isnan(percent)) percent = 0;
  // Six decimals are written, so 42.5 becomes "42.500000"; zero becomes an empty text.
  report.percent = percent != 0 ? fmt::format("{:f}", percent) : std::string();
  report.installing_market = true;
  report.source = sdk_product;
  report.notify_source = 2;
  report.recommend_id = recommend_id;
  return report;
}

}  // namespace

InstallStateSinks CurrentInstallStateSinks() {
  // Returns a copy, so the sinks are called without this lock and may replace themselves.
  std::lock_guard lock(g_sinks_mutex);
  return g_sinks;
}

void SetInstallStateSinks(InstallStateSinks sinks) {
  std::lock_guard lock(g_sinks_mutex);
  g_sinks = std::move(sinks);
}

void PublishInstallStatus(const std::string& status, bool templated, const std::string& sdk_product,
                          const std::string& app_id, const std::string& recommend_id,
                          float percent, const std::string& completed, const std::string& total) {
  // Bypasses the queue: WaitForInstallStatusPublished does not cover this report, and its order
  // against queued ones is not fixed.
  SendInstallStateReport(MakeInstallStateReport(status, templated, sdk_product, app_id, recommend_id,
                                                percent, completed, total));
}

void PublishInstallStatus(const std::string& status, float percent, const std::string& completed,
                          const std::string& total) {
  const GlobalConfig& config = *g_global_config;
  // The configuration is read now, on the caller's thread, so later changes to it do not affect a
  // report still in the queue.
  ThePublisher().Post(MakeInstallStateReport(status, config.install_action == 1, config.sdk_product,
                                             config.install_config.app_id.value_or(""),
                                             config.pseudo_protocol_rid, percent, completed, total));
}

void WaitForInstallStatusPublished() { ThePublisher().Wait(); }

std::optional<InstallStateReport> ToPersistedInstallState(const InstallStateReport& report) {
  const std::string& s = report.status;
  InstallStateReport copy = report;
  if (s == "Installed" || s == "paused") return copy;
  if (s == "NeedUpdate" || s == "BeginLaunch" || s == "CompleteLaunch" || s == "LaunchError") {
    copy.status = "Installed";
    return copy;
  }
  // Unfinished and failed steps are kept as "paused": a report of "Installing" is sent as it is
  // but stored as "paused".
  if (s == "BeginInstall" || s == "InstallError" || s == "Installing" || s == "BeginUninstall" ||
      s == "UnInstalling" || s == "UnInstallError" || s == "active" || s == "error" ||
      s == "complete") {
    copy.status = "paused";
    return copy;
  }
  // Any other status, such as the "removed" of a cancelled run, is not stored but is still sent.
  return std::nullopt;
}

void SendInstallStateReport(const InstallStateReport& report) {
  InstallStateSinks sinks = CurrentInstallStateSinks();
  try {
    // Storing comes first, so a std::exception from the store also skips the sending. A sink that
    // is not set is passed over.
    if (auto stored = ToPersistedInstallState(report); stored && sinks.store) sinks.store(*stored);
    if (sinks.send) {
      nlohmann::json document;
      InstallStateReportToJson(document, report);
      sinks.send(document);
    }
  } catch (const std::exception&) {
    // Publishing never fails the install.
  }
}
