#pragma once
// Asks the update service which component archives make up the client for
// the configured channel. Failures are recorded in GlobalConfig (exit code 1,
// 6 or 104 and the detail codes) for the install flow to report.
#include "common/remote/client_update_info.h"

#include <optional>
#include <string>

// The compact request body: env_info, guid, oem_type, scene, supply_channel.
std::string BuildClientUpdateRequest();
// Engaged only on full success. Blocks for up to 15 libcurl attempts and one
// WinHttp attempt.
std::optional<data::ClientUpdateInfo> RequestClientUpdateInfo();

// The pause after each failed libcurl attempt (2000 ms); tests shorten it.
void SetUpdateRetryIntervalForTesting(int milliseconds);
