#pragma once
// One analytics event on its way to the collector, and the uploaders that
// carry it.
#include "report/sdk_state.h"

#include <cstdint>
#include <memory>
#include <string>

class VantorUploader {
 public:
  virtual ~VantorUploader() = default;
  // True when the body went out whole and the answer was read to its end.
  virtual bool Send(const std::string& host, uint16_t port, const std::string& body,
                    std::string& response) = 0;
};

// A plain TCP connection per request; the collector closes it after answering.
class TcpUploader : public VantorUploader {
 public:
  bool Send(const std::string& host, uint16_t port, const std::string& body,
            std::string& response) override;
};

// Carries nothing: every attempt fails.
class HttpUploader : public VantorUploader {
 public:
  bool Send(const std::string&, uint16_t, const std::string&, std::string&) override {
    return false;
  }
};

class VantorRequest : public std::enable_shared_from_this<VantorRequest> {
 public:
  VantorRequest(const std::string& event_code, const StringMap& content);

  void Pack();
  // One upload attempt; its outcome goes to the transport manager.
  void Run();
  bool CheckResponse(const std::string& response);

  int64_t row_id = 0;
  int64_t event_time = 0;
  uint32_t report_count = 0;
  int32_t priority = 0;
  std::string event_code;
  std::string body;
  StringMap content;
  std::shared_ptr<VantorUploader> uploader;
};

namespace utils {
void LogRequest(const std::string& tag, const std::shared_ptr<VantorRequest>& request);
}
