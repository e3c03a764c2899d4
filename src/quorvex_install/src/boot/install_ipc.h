#pragma once
// The install flow on the client IPC: this installer's endpoint, the
// install-control handlers of its front end, and the senders of install-state
// documents, store links and the switch-to-normal-mode notices.
#include "ipc/client_type.h"

#include <cstdint>
#include <memory>
#include <optional>

class IInstallNotify;

// InstallerDownloader for a download-only run (install action 1), else Installer.
ipc::ClientType InstallerClientType(int32_t install_action);

// Connects the install flow's IPC seams, then starts the endpoint. The
// handler registrar must be in place before the front end is constructed.
void StartInstallerIpc(int32_t install_action);
// Stops the endpoint (waiting up to 4 s for the receiver); once per process.
void StopInstallerIpc();

// Hands the finished front end to the install-control handlers. Messages that
// arrive while it is still being constructed wait for it (bounded); handlers
// keep it alive while they run, and find nothing once it is destroyed.
void ConnectInstallControl(const std::shared_ptr<IInstallNotify>& front_end);

// Asks a download-only installer of the channel to stop its download and
// waits for the answer (at most about 6 s; an absent installer fails at once).
void QueryStopDownloadOverIpc(std::optional<uint64_t> channel_id);
