#include "wrapper/carousel_images.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "common/remote/http_request.h"
#include "config/global_config.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/file_tree.h"
#include "platform/install_logger.h"
#include "wrapper/plain_file_name.h"

namespace {

// The download thread writes the entries' paths and flags while the UI
// thread picks images from them: every access goes through this lock.
std::mutex& CarouselMutex() {
  static std::mutex mutex;
  return mutex;
}

std::wstring BuiltInImage(int index) { return fmt::format(L"img/carousel_{}.png", index); }

// Entry `index`'s file when every entry has arrived and the list reaches
// that far; empty otherwise.
std::wstring DownloadedImage(int index) {
  std::lock_guard lock(CarouselMutex());
  const auto& images = g_global_config->carousel_images;
  if (index < 0 || static_cast<size_t>(index) >= images.size()) return {};
  for (const auto& image : images) {
    if (!image.downloaded) return {};
  }
  return images[index].local_path;
}

}  // namespace

std::wstring CarouselFolder() {
  const auto& config = g_global_config->install_config;
  const std::string app_id = config.app_id.value_or("");
  // The folder is emptied before the downloads: an id that could point it
  // elsewhere names no folder at all.
  if (!app_id.empty() && !IsPlainFileName(app_id)) return {};
  const std::wstring folder = fmt::format(L"{}_{}", config.channel_id.value_or(0),
                                          app_id.empty() ? std::wstring(L"Quorvex") : Utf8ToWide(app_id));
  return (std::filesystem::path(ClientPaths::GetTempDir(TempDirKind::kInstallResources)) / folder).wstring();
}

void DownloadCarouselImages() {
  const std::filesystem::path folder = CarouselFolder();
  if (folder.empty()) {
    INSTALL_LOG("carousel images not downloaded, app id names no folder");
    return;
  }
  // The folder lies in the user's temporary folder: a link there is removed
  // as the link, and one that cannot be leaves no folder to write into.
  if (!platform::RemoveTree(folder.wstring())) {
    INSTALL_LOG("carousel images not downloaded, folder cannot be emptied");
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);

  size_t count = 0;
  {
    std::lock_guard lock(CarouselMutex());
    count = g_global_config->carousel_images.size();
  }
  for (size_t i = 0; i < count; ++i) {
    const std::wstring path = (folder / fmt::format(L"carousel_{}.png", i)).wstring();
    std::string url;
    {
      std::lock_guard lock(CarouselMutex());
      auto& image = g_global_config->carousel_images[i];
      image.local_path = path;
      url = image.url;
    }
    std::filesystem::remove(path, ec);
    HttpResponse response = CurlDownloadFile(url, path);
    if (!DownloadSucceeded(response)) {
      INSTALL_LOG("carousel image {} by curl failed, http {} error {}", i, response.http_code,
                  response.error_code);
      response = HttpDownloadFile(url, path);
    }
    const bool arrived = DownloadSucceeded(response) && std::filesystem::exists(path, ec);
    if (!arrived) INSTALL_LOG("carousel image {} not downloaded", i);
    std::lock_guard lock(CarouselMutex());
    g_global_config->carousel_images[i].downloaded = arrived;
  }
}

std::wstring CarouselImageAt(int index) {
  const std::wstring downloaded = DownloadedImage(index);
  return downloaded.empty() ? BuiltInImage(index) : downloaded;
}

std::wstring FirstCarouselImage() { return CarouselImageAt(0); }
