/*
 * Turns what happens in the installer into reports: each one is a map of texts sent under an event
 * code. The card functions list their elements, ExposeAll sends one report per element, and
 * ReportExposure adds the page, card and element ids and the common parameters before Send passes
 * the map to the reporter. Clicks, stage results and errors fill their own maps and end in Send as
 * well. Exit code, duration and configuration are read from g_global_config at the time of the
 * call, so it must exist and be up to date before a report is made.
 */
#include "telemetry/installer_report.h"

#include "config/global_config.h"
#include "telemetry/reporter.h"

#include <fmt/format.h>

#include <initializer_list>

namespace {

const char* Flag(bool value) { return value ? "1" : "0"; }

// Any non-zero switch counts as on, so 1 and 2 both give "enable".
const char* Setup(int32_t switch_value) { return switch_value != 0 ? "enable" : "disable"; }

// Reads the code at the moment of the report, so it has to be stored before the report that should
// carry it.
std::string ExitCode() { return fmt::format("{}", g_global_config->exit_code.load()); }

// The install duration is kept in 100-nanosecond ticks; reports want milliseconds.
std::string DurationMs() { return fmt::format("{}", g_global_config->install_duration / 10000); }

std::string_view PageId() {
  return g_global_config->install_ui == 1 ? installer_page::kSdkInstall : installer_page::kInstall;
}

void Send(std::string_view event_code, const ReportParamMap& params) {
  quorvex_report::Reporter::Instance().Report(std::string(event_code), params);
}

void SetTargetIds(std::string_view card_id, std::string_view element_id, ReportParamMap& params) {
  params["page_id"] = std::string(PageId());
  params["card_id"] = std::string(card_id);
  params["element_id"] = std::string(element_id);
}

// One element of an exposure sequence, on a map of its own.
struct Element {
  // Only a view: the text must outlive the element, which the constants in installer_element do.
  std::string_view id;
  ReportParamMap params;
};

void ExposeAll(bool start, std::string_view card_id, std::initializer_list<Element> elements) {
  for (const Element& element : elements) {
    // List elements are const and ReportExposure writes into the map it is given, so each report
    // works on a copy.
    ReportParamMap params = element.params;
    ReportExposure(start, card_id, element.id, params);
  }
}

ReportParamMap Legacy(bool legacy) { return {{"legacy", Flag(legacy)}}; }

ReportParamMap SetupAndLegacy(int32_t switch_value, bool legacy) {
  return {{"setup", Setup(switch_value)}, {"legacy", Flag(legacy)}};
}

// Download or install result, chosen by the stage the task was in.
std::string_view StageEvent(int32_t state) {
  // States 2, 3 and 4 count as downloading and all others as installing: a failure in state 3 goes
  // out as installer_download_complete, one in state 5 as installer_install_complete.
  const bool downloading = state == 2 || state == 3 || state == 4;
  return downloading ? InstallerEventCodes::kDownloadComplete
                     : InstallerEventCodes::kInstallComplete;
}

void ReportResult(std::string_view event_code, const char* result) {
  ReportParamMap params{{"error_code", ExitCode()}, {"result", result}};
  AddInstallerCommonParams(params);
  Send(event_code, params);
}

}  // namespace

void AddInstallerCommonParams(ReportParamMap& params) {
  GlobalConfig& config = *g_global_config;
  const InstallConfig& install = config.install_config;
  params["appid"] = install.app_id.value_or("");
  params["apptype"] = fmt::format("{}", static_cast<uint32_t>(install.app_type.value_or(0)));
  params["channel_id"] = fmt::format("{}", install.channel_id.value_or(0));
  params["build_id"] = fmt::format("{}", install.build_id.value_or(0));
  params["installer_version"] = install.version.value_or("1.0.0.0");
  params["from_source"] = config.report_data_text;
  // Asked anew for each report, so the flag can change within one run once the app counts as
  // installed.
  params["new_install"] = Flag(!config.IsInstalled());
  params["exp_id"] = config.GetExperimentId();
  params["sdk_product"] = config.sdk_product;
  params["engine_type"] = fmt::format("{}", static_cast<uint32_t>(config.engine_type));
  params["brand_code"] = "0";
}

// Fills the caller's map and sends it. The map keeps the added entries afterwards, so a map used
// again carries them into the next report.
void ReportExposure(bool start, std::string_view card_id, std::string_view element_id,
                    ReportParamMap& params) {
  SetTargetIds(card_id, element_id, params);
  // Outcome and duration belong only to the end of the installing card; at its start there is none
  // to report yet.
  if (!start && card_id == installer_card::kInstalling) {
    params["error_code"] = ExitCode();
    params["duration_time"] = DurationMs();
  }
  AddInstallerCommonParams(params);
  Send(start ? InstallerEventCodes::kExposure : InstallerEventCodes::kExposureEnd, params);
}

void ReportExposureLegacy(bool start, std::string_view card_id, std::string_view element_id,
                          bool legacy, ReportParamMap& params) {
  // Has to be set before the call below, which already sends the map.
  params["legacy"] = Flag(legacy);
  ReportExposure(start, card_id, element_id, params);
}

void ReportClick(std::string_view card_id, std::string_view element_id, ReportParamMap& params) {
  SetTargetIds(card_id, element_id, params);
  AddInstallerCommonParams(params);
  Send(InstallerEventCodes::kClick, params);
}

// The same as ReportClick with the legacy flag added before sending.
void ReportClickLegacy(std::string_view card_id, std::string_view element_id, bool legacy,
                       ReportParamMap& params) {
  SetTargetIds(card_id, element_id, params);
  params["legacy"] = Flag(legacy);
  AddInstallerCommonParams(params);
  Send(InstallerEventCodes::kClick, params);
}

void ReportTitleButtonsExposure(bool start, std::string_view card_id, bool legacy) {
  ExposeAll(start, card_id,
            {{installer_element::kClose, Legacy(legacy)},
             {installer_element::kMinimize, Legacy(legacy)}});
}

// Sends six reports: two for the title buttons and four for the card's own elements. The authorize
// element also tells whether its option was on, taken from setup_flag.
void ReportStartCardExposure(bool start, bool legacy) {
  const std::string_view card = installer_card::kInstallStart;
  ReportTitleButtonsExposure(start, card, legacy);
  ExposeAll(start, card,
            {{installer_element::kInstall, Legacy(legacy)},
             {installer_element::kAuthorize,
              SetupAndLegacy(g_global_config->setup_flag ? 1 : 0, legacy)},
             {installer_element::kTerms, Legacy(legacy)},
             {installer_element::kExpand, Legacy(legacy)}});
}

// A switch missing from the configuration is reported as "enable", since its default is 1. The
// values are read on each call, so the end can differ from the start if the user changed an option
// in between.
void ReportCustomCardExposure(bool start) {
  const InstallConfig& install = g_global_config->install_config;
  ExposeAll(start, installer_card::kCustomInstall,
            {{installer_element::kBrowse, {}},
             {installer_element::kStartMenu,
              {{"setup", Setup(install.create_start_menu_link.value_or(1))}}},
             {installer_element::kDesktopLink,
              {{"setup", Setup(install.create_desktop_link.value_or(1))}}},
             {installer_element::kAutoStart,
              {{"setup", Setup(install.auto_start_market.value_or(1))}}}});
}

void ReportInstallingCardExposure(bool start) {
  const std::string_view card = installer_card::kInstalling;
  // This card has no legacy form, so its title buttons always report "0".
  ReportTitleButtonsExposure(start, card, false);
  ExposeAll(start, card,
            {{installer_element::kFeedbackIcon, {}}, {installer_element::kFeedbackLabel, {}}});
}

void ReportCompleteCardExposure(bool start, bool legacy) {
  const std::string_view card = installer_card::kInstallComplete;
  ReportTitleButtonsExposure(start, card, legacy);
  ExposeAll(start, card, {{installer_element::kComplete, Legacy(legacy)}});
}

// The host window's start card lists its close button itself and has no minimize or expand
// element, so ReportTitleButtonsExposure is not used here.
void ReportSdkStartCardExposure(bool start, bool legacy) {
  ExposeAll(start, installer_card::kInstallStart,
            {{installer_element::kInstall, Legacy(legacy)},
             {installer_element::kCancel, Legacy(legacy)},
             {installer_element::kAuthorize,
              SetupAndLegacy(g_global_config->setup_flag ? 1 : 0, legacy)},
             {installer_element::kTerms, Legacy(legacy)},
             {installer_element::kClose, Legacy(legacy)}});
}

void ReportSdkInstallingCardExposure(bool start) {
  ExposeAll(start, installer_card::kInstalling,
            {{installer_element::kNone, {}}, {installer_element::kClose, {}}});
}

// Ends the exposure of whichever card was on show, choosing the element list by page first because
// the two pages share card ids. A card the page does not list sends nothing, such as the custom or
// complete card on the host window's page. The legacy flag is dropped for cards whose functions do
// not take one.
void ReportCardExposureEnd(std::string_view card_id, bool legacy) {
  if (PageId() == installer_page::kInstall) {
    if (card_id == installer_card::kInstallStart) ReportStartCardExposure(false, legacy);
    else if (card_id == installer_card::kCustomInstall) ReportCustomCardExposure(false);
    else if (card_id == installer_card::kInstalling) ReportInstallingCardExposure(false);
    else if (card_id == installer_card::kInstallComplete) ReportCompleteCardExposure(false, legacy);
    return;
  }
  if (card_id == installer_card::kInstallStart) ReportSdkStartCardExposure(false, legacy);
  else if (card_id == installer_card::kInstalling) ReportSdkInstallingCardExposure(false);
}

void ReportFeedbackTipCardExposure(bool start, std::string_view card_id,
                                   std::string_view source_card_id) {
  const bool tip_card = card_id == installer_card::kFeedbackTip;
  // The close button is common to all boxes; the other two depend on the card. A quit box gives
  // close, confirm and cancel, the feedback tip gives close, join and forum.
  const std::string_view elements[] = {
      installer_element::kClose,
      tip_card ? installer_element::kJoinWumo : installer_element::kConfirm,
      tip_card ? installer_element::kForum : installer_element::kCancel,
  };
  for (std::string_view element : elements) {
    ReportParamMap params{{"source_card_id", std::string(source_card_id)},
                          {"error_code", ExitCode()}};
    ReportExposure(start, card_id, element, params);
  }
}

// Serves the clicks of each message box, not just the quit box; source_card_id names the card that
// was on show beneath it.
void ReportQuitCardClick(std::string_view card_id, std::string_view source_card_id,
                         std::string_view element_id, ReportParamMap& params) {
  params["source_card_id"] = std::string(source_card_id);
  params["error_code"] = ExitCode();
  // Only confirming the quit box ends the install, so only that click carries how long it ran.
  if (card_id == installer_card::kQuitInstall && element_id == installer_element::kConfirm)
    params["duration_time"] = DurationMs();
  ReportClick(card_id, element_id, params);
}

// Reports the failure page as part of the installing card and without an element id. The details
// are taken in one copy, so the fields below come from the same record.
void ReportErrorPage(ReportParamMap& params) {
  const FailureDetails failure = g_global_config->GetFailureDetails();
  params["page_id"] = std::string(PageId());
  params["card_id"] = std::string(installer_card::kInstalling);
  params["current_component"] = failure.current_component;
  params["error_code"] = ExitCode();
  // Codes are numbered from 0: the list {5, 12} gives detail_code_0 = "5" and detail_code_1 =
  // "12", and an empty list adds no key.
  for (size_t i = 0; i < failure.detail_codes.size(); ++i)
    params[fmt::format("detail_code_{}", i)] = fmt::format("{}", failure.detail_codes[i]);
  params["error_message"] = failure.error_message;
  params["error_message_1"] = failure.error_message_1;
  params["error_message_2"] = failure.error_message_2;
  params["duration_time"] = DurationMs();
  AddInstallerCommonParams(params);
  Send(InstallerEventCodes::kError, params);
}

void ReportDownloadComplete() { ReportResult(InstallerEventCodes::kDownloadComplete, "0"); }

void ReportInstallComplete() { ReportResult(InstallerEventCodes::kInstallComplete, "0"); }

// The state is the stage the task was in when it failed; it only chooses the event, while "-1"
// marks the failure.
void ReportStageFailed(int32_t state) { ReportResult(StageEvent(state), "-1"); }

void ReportStageCancelled(int32_t state) { ReportResult(StageEvent(state), "-2"); }

void ReportLaunchStore(bool ok, const std::string& protocol) {
  // Here "1" means success and "0" failure, the reverse of the stage results, where "0" is
  // success.
  ReportParamMap params{{"result", Flag(ok)}, {"protocol", protocol}};
  AddInstallerCommonParams(params);
  Send(InstallerEventCodes::kLaunchStore, params);
}

void ReportEngineInstallFailed(const std::string& message) {
  ReportParamMap params;
  AddInstallerCommonParams(params);
  params["msg"] = message;
  Send(InstallerEventCodes::kEngineInstallFailed, params);
}

void ReportInstallerUpdate(int32_t update_step, bool ok) {
  // Uses the same "1" for success as the store launch; update_step tells which step the result
  // belongs to.
  ReportParamMap params{{"update_step", fmt::format("{}", update_step)}, {"result", Flag(ok)}};
  AddInstallerCommonParams(params);
  Send(InstallerEventCodes::kInstallerUpdate, params);
}
