// Throughput of the analytics SDK, printed as figures (tools/vantor_benchmark.py
// runs it against the test collector):
//   vantor_benchmark <accepting port> <refusing port> <db folder> [events]
#include "report/storage.h"
#include "report/vantor_client.h"
#include "report/vantor_request.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Counts the stored events through a read-only connection of its own, opened anew for each call,
// waiting up to 2 s on a locked database. A failure, such as a file that does not exist yet, gives
// -1.
int64_t Rows(const std::string& db) {
  try {
    SQLite::Database database(db, SQLite::OPEN_READONLY, 2000);
    SQLite::Statement query(database, "SELECT COUNT(*) FROM vantor_events");
    return query.executeStep() ? query.getColumn(0).getInt64() : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

// Polls every 250 ms, so a measured time can be up to about that much too long. An unreadable
// database counts as -1, which matches no expected count, so the wait goes on until the timeout.
bool WaitForRows(const std::string& db, int64_t rows, double timeout_s) {
  const auto start = Clock::now();
  while (Rows(db) != rows) {
    if (Seconds(start) > timeout_s) return false;
    ::Sleep(250);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const int port = std::stoi(argv[1]);
  const int refusing_port = std::stoi(argv[2]);
  const std::string folder = argv[3];
  const int events = argc > 4 ? std::stoi(argv[4]) : 500;

  // Events waiting in the store from an earlier run.
  VantorConfig config;
  config.app_key = "BENCH" + std::to_string(::GetCurrentProcessId());
  config.db_folder = folder;
  const std::string db = StorageFilePath(folder, config);
  {
    // This phase writes to the storage directly, before InitSDK has run, so it sets the SDK's
    // configuration itself. The block closes the storage before the client starts.
    GetSdkState().config = config;
    RequestStorage storage;
    if (!storage.Init(folder, config)) return 3;
    VantorRequest request("bench_stored", {{"k", "v"}});
    const auto start = Clock::now();
    for (int i = 0; i < events; ++i) {
      int64_t id = 0;
      storage.RecordRequest(request, false, id);
    }
    std::printf("store inserts: %.0f events/s (%d events)\n", events / Seconds(start), events);
  }

  // From Report to the store, with a collector that refuses everything.
  SetCollectorEndpoint("127.0.0.1", static_cast<uint16_t>(refusing_port));
  VantorClient::InitSDK(config);
  auto start = Clock::now();
  for (int i = 0; i < events; ++i)
    VantorClient::Report("bench_kept", {{"n", std::to_string(i)}}, Vantor::RequestPriority::kNormal);
  // The rows of the first phase are still there, so 500 events per phase make 1000 rows; the
  // refusing collector keeps them from leaving.
  const bool kept = WaitForRows(db, 2 * events, 120);
  std::printf("Report to store: %.0f events/s (%s)\n", kept ? events / Seconds(start) : 0.0,
              kept ? "all stored" : "timed out");

  SetCollectorEndpoint("127.0.0.1", static_cast<uint16_t>(port));
  start = Clock::now();
  // At 10 events every 5 s, the default 1000 rows need about 500 s. More than about 900 events per
  // phase would exceed the 900 s limit.
  const bool drained = WaitForRows(db, 0, 900);
  std::printf("store to collector: %.1f events/s (%d pending events, %s; at most 10 every 5 s)\n",
              drained ? 2 * events / Seconds(start) : 0.0, 2 * events,
              drained ? "all sent" : "timed out");

  start = Clock::now();
  for (int i = 0; i < events; ++i)
    VantorClient::Report("bench_event", {{"n", std::to_string(i)}, {"page", "install"}},
                         Vantor::RequestPriority::kNormal);
  // Taken before any waiting, so it covers just the time the caller spends inside Report.
  const double report_s = Seconds(start);
  std::printf("Report calls: %.0f events/s\n", events / report_s);
  // The new events reach the store at the transport's next pass, then leave it as sent.
  const auto seen = Clock::now();
  while (Rows(db) <= 0 && Seconds(seen) < 10) ::Sleep(10);
  // The table was empty before these reports, so waiting for zero at once could succeed before
  // anything was stored; the loop above first waits for a row to appear. Its 10 s bound covers
  // events that come and go between two looks.
  const bool sent = WaitForRows(db, 0, 600);
  std::printf("Report to collector (new events): %.0f events/s (%s)\n",
              sent ? events / Seconds(start) : 0.0, sent ? "all sent" : "timed out");
  VantorClient::UninitSDK();
  return 0;
}
