#pragma once
// The analytics SDK's public face: ten static operations.
#include "report/sdk_state.h"
#include "report/vantor_config.h"

#include <cstdint>
#include <string>

// The ten operations are also the exports of the program that carries the
// SDK, so modules it loads reach the same process-wide state. Whatever links
// the SDK itself exports them; a module that includes this header and links
// against the program's import library imports them.
#if defined(VANTOR_CLIENT_EXPORTS)
#define VANTOR_CLIENT_API __declspec(dllexport)
#else
#define VANTOR_CLIENT_API __declspec(dllimport)
#endif

class VANTOR_CLIENT_API VantorClient {
 public:
  static void InitSDK(const VantorConfig& config);
  static void UninitSDK();
  static void Report(const std::string& event_code, const StringMap& params,
                     Vantor::RequestPriority priority);
  // 32 lower-case hex digits, the same for every call of the process.
  static const std::string& VantorDeviceId();

  static void set_common_params(const StringMap& params);
  static const StringMap& common_params();
  static void set_common_param_getters(const GetterMap& getters);
  static const GetterMap& common_param_getters();
  static const VantorConfig& config();

 protected:
  static StringMap PrepareParams(const std::string& event_code, const StringMap& params,
                                 int64_t event_time_ms);
};
