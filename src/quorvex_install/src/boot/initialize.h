#pragma once
// Start-up and shut-down of the installer process.
#include "boot/single_instance.h"
#include "telemetry/param_init.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

// False when the process is to end now (another installer runs, or a newer
// installer was started); Uninitialize is still called.
bool Initialize(HINSTANCE instance);
void Uninitialize();

void SaveDeviceIdToRegistry(const std::string& device_id);
// The "env_status" event: the source, the board's maker, and each
// virtualisation fact as the probe answers it.
void ReportEnvStatus(const std::string& source,
                     const VirtualizationProbe& probe = RealVirtualizationProbe());
// Runs ReportEnvStatus on a thread of its own; Uninitialize waits for it,
// with the other background work, before it takes down what the report uses.
void StartEnvStatusReport(const std::string& source);
bool IsAnotherInstallerRunning(std::optional<uint64_t> channel_id, int32_t install_action,
                               bool elevated);
void ClearInstallResources();
