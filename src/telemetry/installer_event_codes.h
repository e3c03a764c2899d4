/*
 * Holds the texts that installer reports carry as event code, page_id, card_id and element_id. The
 * report functions choose among them and also compare against them, by content, so a plain literal
 * such as "confirm_btn" matches its constant. The texts go out as they stand, so changing one
 * changes the reported data.
 */
#pragma once
// The installer's analytics vocabulary: event codes, the cards of the two
// window pages and the elements on them.
#include <string_view>

struct InstallerEventCodes {
  // User-interface events.
  static constexpr std::string_view kExposure = "dt_imp";
  // Closes what kExposure opened; ReportExposure picks between the two by its start flag.
  static constexpr std::string_view kExposureEnd = "dt_imp_end";
  static constexpr std::string_view kClick = "dt_clck";
  static constexpr std::string_view kError = "dt_error";
  // Business events.
  static constexpr std::string_view kDownloadComplete = "installer_download_complete";
  // Complete means the stage is over, not that it went well: the result field says "0" for
  // success, "-1" for failure and "-2" for a cancel. The download event works the same way.
  static constexpr std::string_view kInstallComplete = "installer_install_complete";
  static constexpr std::string_view kLaunchStore = "installer_launch_store";
  static constexpr std::string_view kEngineInstallFailed = "engine_install_failed";
  static constexpr std::string_view kInstallerUpdate = "installer_update";
  static constexpr std::string_view kRequestStart = "installer_request_start";
  static constexpr std::string_view kDownloadStart = "installer_download_start";
  static constexpr std::string_view kInstallStart = "installer_install_start";
  static constexpr std::string_view kEngineInstall = "engine_install";
  static constexpr std::string_view kEngineInstalled = "engine_installed";
  static constexpr std::string_view kCommonAction = "common_action";
  // Reported without the installer's common parameters.
  static constexpr std::string_view kCgiMonitor = "cgi_monitor";
  static constexpr std::string_view kEnvStatus = "env_status";
};

namespace installer_page {
inline constexpr std::string_view kInstall = "popup_install";
// Used as the page when install_ui is 1; other values report kInstall.
inline constexpr std::string_view kSdkInstall = "popup_sdk_install";
}  // namespace installer_page

namespace installer_card {
// Shares its name with an event code above but not its text, so the namespace matters when using
// it.
inline constexpr std::string_view kInstallStart = "install_start_card";
inline constexpr std::string_view kCustomInstall = "custom_install_card";
// The exposure end of this card also carries the exit code and the duration.
inline constexpr std::string_view kInstalling = "installing_card";
inline constexpr std::string_view kInstallComplete = "install_complete_card";
// Confirming a box with this card id is what tells the host "cancel_install".
inline constexpr std::string_view kQuitInstall = "quit_install_card";
// A box with this card id is exposed with the join and forum buttons instead of confirm and
// cancel.
inline constexpr std::string_view kFeedbackTip = "install_feedback_tip_card";
}  // namespace installer_card

namespace installer_element {
inline constexpr std::string_view kClose = "close_btn";
inline constexpr std::string_view kMinimize = "mini_btn";
inline constexpr std::string_view kInstall = "install_btn";
inline constexpr std::string_view kCancel = "cancel_btn";
inline constexpr std::string_view kExpand = "expand_btn";
inline constexpr std::string_view kBrowse = "browse_btn";
inline constexpr std::string_view kComplete = "complete_btn";
inline constexpr std::string_view kConfirm = "confirm_btn";
inline constexpr std::string_view kForum = "forum_btn";
inline constexpr std::string_view kJoinWumo = "joinwumo_btn";
inline constexpr std::string_view kAuthorize = "authorize_option";
inline constexpr std::string_view kTerms = "terms_label";
inline constexpr std::string_view kStartMenu = "start_menu_option";
inline constexpr std::string_view kDesktopLink = "desktop_link_option";
inline constexpr std::string_view kAutoStart = "auto_start_option";
inline constexpr std::string_view kFeedbackIcon = "feedback_icon";
inline constexpr std::string_view kFeedbackLabel = "feedback_label";
// Fills element_id where an exposure is not about a control, as on the host window's installing
// card.
inline constexpr std::string_view kNone = "none_element";
}  // namespace installer_element
