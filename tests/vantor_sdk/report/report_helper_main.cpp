// Reports events through the SDK as the installer does, for the tests that
// need a process of their own (restarts, a kill in the middle, the SDK log):
//   vantor_report_helper <app key> <db folder> <collector port> <count> <wait ms> [debug] [stay]
// Reports <count> events "helper_event" with the parameter "n" = 0.. , waits
// <wait ms>, then stops the SDK. With "stay" it never stops by itself.
#include "report/vantor_client.h"

#include <windows.h>

#include <string>

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const int port = std::stoi(argv[3]);
  const int count = std::stoi(argv[4]);
  const int wait_ms = std::stoi(argv[5]);
  bool debug = false, stay = false;
  for (int i = 6; i < argc; ++i) {
    debug |= std::string(argv[i]) == "debug";
    stay |= std::string(argv[i]) == "stay";
  }
  SetCollectorEndpoint("127.0.0.1", static_cast<uint16_t>(port));
  VantorConfig config;
  config.app_key = argv[1];
  config.db_folder = argv[2];
  config.debug = debug;
  VantorClient::InitSDK(config);
  VantorClient::set_common_params({{"helper", "1"}});
  for (int i = 0; i < count; ++i)
    VantorClient::Report("helper_event", {{"n", std::to_string(i)}}, Vantor::RequestPriority::kNormal);
  ::Sleep(static_cast<DWORD>(wait_ms));
  if (stay) ::Sleep(INFINITE);
  VantorClient::UninitSDK();
  return 0;
}
