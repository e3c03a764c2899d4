// Reports events through the SDK as the installer does, for the tests that
// need a process of their own (restarts, a kill in the middle, the SDK log):
//   vantor_report_helper <app key> <db folder> <collector port> <count> <wait ms> [debug] [stay]
//                        [big] [drain] [up=<event name>] [quit=<event name>]
// Reports <count> events "helper_event" with the parameter "n" = 0.. , waits
// <wait ms>, then stops the SDK. With "stay" it never stops by itself; with
// "big" it first reports "big_event", too large for one request; with "drain"
// it waits only until the event store is empty (at most <wait ms>). With
// "up=<event name>" it sets that event of the caller once the SDK is up (its
// store set up). With "quit=<event name>" it waits for that event of the
// caller (at most <wait ms>) instead, then drains when asked to.
#include "platform/scoped_handle.h"
#include "report/storage.h"
#include "report/vantor_client.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <windows.h>

#include <string>

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const int port = std::stoi(argv[3]);
  const int count = std::stoi(argv[4]);
  const int wait_ms = std::stoi(argv[5]);
  bool debug = false, stay = false, big = false, drain = false;
  std::string up_event, quit_event;
  for (int i = 6; i < argc; ++i) {
    const std::string flag = argv[i];
    debug |= flag == "debug";
    stay |= flag == "stay";
    big |= flag == "big";
    drain |= flag == "drain";
    if (flag.rfind("up=", 0) == 0) up_event = flag.substr(3);
    if (flag.rfind("quit=", 0) == 0) quit_event = flag.substr(5);
  }
  SetCollectorEndpoint("127.0.0.1", static_cast<uint16_t>(port));
  VantorConfig config;
  config.app_key = argv[1];
  config.db_folder = argv[2];
  config.debug = debug;
  VantorClient::InitSDK(config);
  if (!up_event.empty()) {
    platform::ScopedHandle up(::OpenEventA(EVENT_MODIFY_STATE, FALSE, up_event.c_str()));
    if (!up.Get() || !::SetEvent(up.Get())) return 3;
  }
  VantorClient::set_common_params({{"helper", "1"}});
  if (big) {
    std::string noise;
    uint32_t x = 7;
    for (int i = 0; i < 90000; ++i) {
      x = x * 1103515245 + 12345;
      noise.push_back(static_cast<char>('!' + (x >> 16) % 90));
    }
    VantorClient::Report("big_event", {{"noise", noise}}, Vantor::RequestPriority::kNormal);
  }
  for (int i = 0; i < count; ++i)
    VantorClient::Report("helper_event", {{"n", std::to_string(i)}}, Vantor::RequestPriority::kNormal);
  if (!quit_event.empty()) {
    platform::ScopedHandle quit(::OpenEventA(SYNCHRONIZE, FALSE, quit_event.c_str()));
    if (!quit.Get()) return 4;
    ::WaitForSingleObject(quit.Get(), static_cast<DWORD>(wait_ms));
  }
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(wait_ms);
  const std::string db = StorageFilePath(argv[2], VantorClient::config());
  while ((quit_event.empty() || drain) && ::GetTickCount64() < deadline) {
    ::Sleep(100);
    if (!drain) continue;
    try {
      SQLite::Database database(db, SQLite::OPEN_READONLY, 1000);
      SQLite::Statement rows(database, "SELECT COUNT(*) FROM vantor_events");
      if (rows.executeStep() && rows.getColumn(0).getInt64() == 0) break;
    } catch (const std::exception&) {
    }
  }
  if (stay) ::Sleep(INFINITE);
  VantorClient::UninitSDK();
  return 0;
}
