/*
 * Adapts the update service, the per-channel cache and the HTTP download to the interface the
 * install flow works with. Component lists are converted between the data and flow types on the
 * way in and out. Standard exceptions from the update request and the cache are logged and become
 * an empty answer or a skipped change, so the flow can go on without them.
 */
#include "boot/remote_client_update_source.h"

#include "boot/install_ipc.h"
#include "common/remote/http_request.h"
#include "common/remote/oem_table.h"
#include "config_table/config_table.h"
#include "platform/install_logger.h"
#include "tool/client_update_fetcher.h"

namespace {

// The braced list fills a component by position. Name, url, md5 and version must keep the order of
// the flow type, or values land in the wrong fields.
flow::ClientUpdateInfo FromData(const data::ClientUpdateInfo& answer) {
  flow::ClientUpdateInfo info;
  info.version = answer.version;
  info.exp_id = answer.exp_id;
  for (const auto& c : answer.components) {
    info.components.push_back({c.size, c.type, c.name, c.url, c.md5, c.version});
  }
  return info;
}

// The reverse of FromData; a field added to one must be added to the other, or it is lost on its
// way through the cache.
data::ClientUpdateInfo ToData(const flow::ClientUpdateInfo& info) {
  data::ClientUpdateInfo answer;
  answer.version = info.version;
  answer.exp_id = info.exp_id;
  for (const auto& c : info.components) {
    data::Component component;
    component.size = c.size;
    component.type = c.type;
    component.name = c.name;
    component.url = c.url;
    component.md5 = c.md5;
    component.version = c.version;
    answer.components.push_back(component);
  }
  return answer;
}

class RemoteClientUpdateSource : public flow::ClientUpdateSource {
 public:
  // An empty answer and a failed request both come back as nothing; only the log tells them apart.
  std::optional<flow::ClientUpdateInfo> Request() override {
    try {
      if (auto answer = RequestClientUpdateInfo()) return FromData(*answer);
    } catch (const std::exception& e) {
      INSTALL_LOG("update request failed, {}", e.what());
    }
    return std::nullopt;
  }
  // No channel is stored under key 0, so it shares its entry with channel 0. SetCached and
  // DeleteCached use the same key, which lets them reach what is read here.
  std::optional<flow::ClientUpdateInfo> GetCached(std::optional<uint64_t> channel) override {
    try {
      // Cache() is called inside the try because opening the cache may throw too; cache_ then
      // stays empty and the next call tries again.
      if (auto answer = Cache().Get(channel.value_or(0))) return FromData(*answer);
    } catch (const std::exception& e) {
      INSTALL_LOG("channel cache read failed, {}", e.what());
    }
    return std::nullopt;
  }
  void SetCached(std::optional<uint64_t> channel, const flow::ClientUpdateInfo& info) override {
    try {
      Cache().Set(channel.value_or(0), ToData(info));
    } catch (const std::exception& e) {
      INSTALL_LOG("channel cache write failed, {}", e.what());
    }
  }
  void DeleteCached(std::optional<uint64_t> channel) override {
    try {
      Cache().Delete(channel.value_or(0));
    } catch (const std::exception& e) {
      INSTALL_LOG("channel cache delete failed, {}", e.what());
    }
  }
  void MarkOemChannel(const std::string& name) override {
    OemChannelMark::Instance().MarkOemChannel(name);
  }
  HttpResult HttpDownloadFile(const std::string& url, const std::wstring& path,
                              const std::function<void(double)>& progress) override {
    // The leading :: picks the global function; without it the name would resolve to this method.
    const HttpResponse response = ::HttpDownloadFile(url, path, progress);
    return {response.error_code, response.http_code};
  }
  // Blocks the caller until the other installer answers or the query gives up.
  void QueryStopDownload(std::optional<uint64_t> channel) override {
    QueryStopDownloadOverIpc(channel);
  }

 private:
  // Elevated, the machine hive's copy, never the user's table.
  oem::ChannelUpdateCache& Cache() {
    if (!cache_) cache_ = std::make_unique<oem::ChannelUpdateCache>();
    return *cache_;
  }
  // Empty until the first cache call. Cache() fills it without a lock, so cache calls on one
  // source must not overlap.
  std::unique_ptr<oem::ChannelUpdateCache> cache_;
};

}  // namespace

std::unique_ptr<flow::ClientUpdateSource> MakeRemoteClientUpdateSource() {
  return std::make_unique<RemoteClientUpdateSource>();
}
