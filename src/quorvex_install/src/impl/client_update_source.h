#pragma once
// Where the install variant gets the client's component list and how it
// falls back to a plain download. The remote-services layer provides the real
// source (the update service and the per-channel cache); tests and the
// loopback demo provide their own.
#include "impl/install_component.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace flow {

struct ClientUpdateInfo {
  std::string version;
  std::optional<std::string> exp_id;
  std::vector<Component> components;
};

class ClientUpdateSource {
 public:
  virtual ~ClientUpdateSource() = default;
  // Asks the update service; sets the exit and detail codes of its failures.
  virtual std::optional<ClientUpdateInfo> Request() = 0;
  // The per-channel cache of the answer.
  virtual std::optional<ClientUpdateInfo> GetCached(std::optional<uint64_t> channel) = 0;
  virtual void SetCached(std::optional<uint64_t> channel, const ClientUpdateInfo& info) = 0;
  virtual void DeleteCached(std::optional<uint64_t> channel) = 0;
  // Sets the bit of a known channel name in the OEM counter.
  virtual void MarkOemChannel(const std::string& name) = 0;
  // Plain download of `url` to `path`: transport error and HTTP status.
  struct HttpResult {
    int32_t error = 0;
    int32_t http_status = 0;
  };
  virtual HttpResult HttpDownloadFile(const std::string& url, const std::wstring& path,
                                      const std::function<void(double percent)>& progress) = 0;
  // Asks a running download-only installer of the channel to stop.
  virtual void QueryStopDownload(std::optional<uint64_t> channel) = 0;
};

// The source the next Install uses; start-up sets the real one.
void SetClientUpdateSourceFactory(std::function<std::unique_ptr<ClientUpdateSource>()> factory);
std::unique_ptr<ClientUpdateSource> MakeClientUpdateSource();

// Rejects an answer whose component names cannot be used as folder names.
bool IsUsableUpdateInfo(const ClientUpdateInfo& info);

}  // namespace flow
