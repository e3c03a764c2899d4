#pragma once
// The installer's own analytics events: page exposure, clicks, the error
// page, and the download, install, store-launch, engine and self-update
// results. Each operation fills the caller's map (its keys replace the
// caller's), adds the installer's common parameters and reports once per
// element. They keep no state and may run on any thread.
#include "telemetry/installer_event_codes.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

using ReportParamMap = std::map<std::string, std::string>;

void AddInstallerCommonParams(ReportParamMap& params);

void ReportExposure(bool start, std::string_view card_id, std::string_view element_id,
                    ReportParamMap& params);
void ReportExposureLegacy(bool start, std::string_view card_id, std::string_view element_id,
                          bool legacy, ReportParamMap& params);
void ReportClick(std::string_view card_id, std::string_view element_id, ReportParamMap& params);
void ReportClickLegacy(std::string_view card_id, std::string_view element_id, bool legacy,
                       ReportParamMap& params);

void ReportTitleButtonsExposure(bool start, std::string_view card_id, bool legacy);
void ReportStartCardExposure(bool start, bool legacy);
void ReportCustomCardExposure(bool start);
void ReportInstallingCardExposure(bool start);
void ReportCompleteCardExposure(bool start, bool legacy);
void ReportSdkStartCardExposure(bool start, bool legacy);
void ReportSdkInstallingCardExposure(bool start);
// Ends the exposure of the card being left, on the page shown now; a card
// that page does not have reports nothing.
void ReportCardExposureEnd(std::string_view card_id, bool legacy);
void ReportFeedbackTipCardExposure(bool start, std::string_view card_id,
                                   std::string_view source_card_id);
void ReportQuitCardClick(std::string_view card_id, std::string_view source_card_id,
                         std::string_view element_id, ReportParamMap& params);

void ReportErrorPage(ReportParamMap& params);

void ReportDownloadComplete();
void ReportInstallComplete();
// `state` is the install task's state; 2, 3 and 4 are its download states.
void ReportStageFailed(int32_t state);
void ReportStageCancelled(int32_t state);
void ReportLaunchStore(bool ok, const std::string& protocol);
void ReportEngineInstallFailed(const std::string& message);
void ReportInstallerUpdate(int32_t update_step, bool ok);
