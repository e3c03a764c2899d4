// Test helper: the start-up of the configuration as the installer runs it,
// from its own command line and its own file's trailer, logging what it read.
// QUORVEX_TEST_PRODUCT names the product (so its registry values are private).
#include "config/global_config.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"

#include <cstdlib>

int main() {
  const char* product = std::getenv("QUORVEX_TEST_PRODUCT");
  InstallLogger::Instance().Start("quorvex_install", std::ios::trunc);
  ClientPaths::Instance().Init(Utf8ToWide(product != nullptr ? product : "Quorvex"));
  GlobalConfig& config = *g_global_config;
  config.Init();
  const InstallConfig& c = config.install_config;
  INSTALL_LOG("read: channel {} version {} app_id {} mode {} carousel {} install_dir {}",
              c.channel_id.value_or(0), c.version.value_or(""), c.app_id.value_or(""),
              c.install_mode.value_or(0), config.carousel_images.size(),
              WideToUtf8(config.install_dir));
  InstallLogger::Instance().Stop();
  return 0;
}
