#pragma once
// Hand-over to a newer installer before any window exists: ask the
// downloader-policy service, download the installer it names into the
// temporary folder and start it with self update switched off.
#include <string>

std::string BuildDownloaderPolicyRequest();
// True when the service asks for a newer installer; stores its URL.
bool IsNeedSelfUpdate();
// Downloads the installer at the stored URL, which must be an http or https
// URL, into a file of its own; stores its path.
bool Update();
// Starts the installer the last Update downloaded with
// --disable-self-update "1"; false when that Update failed.
bool LaunchUpdatedInstaller();

// The start-up step: true when a newer installer was started and this process
// should exit with 0. Does nothing when the option disable-self-update is set.
bool RunSelfUpdateAtStartup();

// The two process-wide values, for the start-up log and tests.
std::string SelfUpdateUrl();
std::wstring UpdatedInstallerPath();
