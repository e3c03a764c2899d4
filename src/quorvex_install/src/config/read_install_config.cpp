// Filling the install configuration from --from-source or the trailer of
// the running installer.
#include "config/global_config.h"
#include "config/install_config_trailer.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"

#include <windows.h>

// On any result but kOk the failure is only logged and both texts keep their earlier content.
void GlobalConfig::ReadInstallConfig() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string text;
  // A length of MAX_PATH means the path was cut short. It is replaced by an empty path, which
  // cannot be opened, so the result is kSizeFailed.
  const auto result = ReadInstallConfigTrailer(
      length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(path, length), &text);
  switch (result) {
    case InstallConfigReadResult::kOk:
      install_json_text = text;
      report_data_text = text;
      break;
    case InstallConfigReadResult::kSizeFailed:
      INSTALL_LOG("GetFileSizeEx failed.");
      break;
    case InstallConfigReadResult::kTrailerReadFailed:
      INSTALL_LOG("ReadFile read magic block failed.");
      break;
    case InstallConfigReadResult::kMagicMismatch:
      INSTALL_LOG("compare magic failed.");
      break;
    case InstallConfigReadResult::kJsonReadFailed:
      INSTALL_LOG("ReadFile failed.");
      break;
    case InstallConfigReadResult::kMd5Mismatch:
      INSTALL_LOG("install json md5 mismatch");
      break;
  }
}

// A given from-source option wins outright, even if its text is empty; the trailer is then not
// read.
void GlobalConfig::InitInstallConfig() {
  if (options_parser.is_present(L"from-source")) {
    const std::string text =
        WideToUtf8(options_parser.option_value<std::wstring>(L"from-source").value_or(L""));
    install_json_text = text;
    report_data_text = text;
  } else {
    ReadInstallConfig();
  }
  INSTALL_LOG("install source: {}", install_json_text);

  try {
    // Empty or malformed text throws here, and install_config stays as it was.
    const nlohmann::json document = nlohmann::json::parse(install_json_text);
    // Filled apart and assigned only when complete, because a wrong type halfway through would
    // otherwise leave a mix of new and old fields.
    InstallConfig parsed;
    InstallConfigFromJson(document, parsed);
    install_config = parsed;
    for (const auto& url : install_config.carousel_image_url.value_or(std::vector<std::string>()))
      carousel_images.push_back(CarouselImage{false, url, std::wstring()});
  } catch (const nlohmann::json::exception& e) {
    INSTALL_LOG("parse install json failed: {} raw: {}", e.what(), install_json_text);
  }

  // The link is handed to the store at the end; reports and the registry
  // should not carry it.
  const std::string link = install_config.client_pseudo_protocol.value_or("");
  if (!link.empty()) {
    // Erases the first occurrence in the raw text, so "client_pseudo_protocol":"abc" becomes
    // "client_pseudo_protocol":"". The copy in install_config stays for ParsePseudoProtocol.
    const size_t at = install_json_text.find(link);
    if (at != std::string::npos) {
      install_json_text.erase(at, link.size());
      report_data_text = install_json_text;
    }
  }
}
