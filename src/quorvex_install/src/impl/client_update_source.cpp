/*
 * Hands out the update source for an install run: the registered factory's product, or a stand-by
 * source that answers nothing. One mutex guards the factory, and replacing it affects later
 * MakeClientUpdateSource calls only, not sources already made.
 */
#include "impl/client_update_source.h"

#include "config/global_config.h"
#include "platform/install_logger.h"

#include <mutex>

namespace flow {
namespace {

std::mutex g_factory_mutex;
std::function<std::unique_ptr<ClientUpdateSource>()> g_factory;

// Used until the remote services are wired in: no answer, no cache.
class NoClientUpdateSource : public ClientUpdateSource {
 public:
  std::optional<ClientUpdateInfo> Request() override {
    INSTALL_LOG("no update service configured");
    g_global_config->exit_code = 1;
    return std::nullopt;
  }
  std::optional<ClientUpdateInfo> GetCached(std::optional<uint64_t>) override {
    return std::nullopt;
  }
  void SetCached(std::optional<uint64_t>, const ClientUpdateInfo&) override {}
  void DeleteCached(std::optional<uint64_t>) override {}
  void MarkOemChannel(const std::string&) override {}
  HttpResult HttpDownloadFile(const std::string&, const std::wstring&,
                              const std::function<void(double)>&) override {
    // The non-zero error marks the failure: Install::DoDownload checks for an error or a status of
    // 400 and above, so {0, 0} would pass as a finished download.
    return {1, 0};
  }
  void QueryStopDownload(std::optional<uint64_t>) override {}
};

}  // namespace

void SetClientUpdateSourceFactory(std::function<std::unique_ptr<ClientUpdateSource>()> factory) {
  std::lock_guard lock(g_factory_mutex);
  g_factory = std::move(factory);
}

std::unique_ptr<ClientUpdateSource> MakeClientUpdateSource() {
  std::lock_guard lock(g_factory_mutex);
  if (g_factory) {
    // The factory runs with the mutex held, so it must not call either factory function itself. A
    // null result falls through to the stand-by source.
    if (auto source = g_factory()) return source;
  }
  return std::make_unique<NoClientUpdateSource>();
}

// One bad name rejects the whole answer, while an empty component list passes.
bool IsUsableUpdateInfo(const ClientUpdateInfo& info) {
  for (const auto& component : info.components) {
    if (!IsSafeComponentName(component.name)) return false;
  }
  return true;
}

}  // namespace flow
