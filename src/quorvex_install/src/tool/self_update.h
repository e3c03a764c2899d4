#pragma once
// Hand-over to a newer installer before any window exists: ask the
// downloader-policy service, download the installer it names into the
// temporary folder and start it with self update switched off.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

std::string BuildDownloaderPolicyRequest();
// True when the service asks for a newer installer; stores its URL.
bool IsNeedSelfUpdate();
// Downloads the installer at the stored URL, which must be an https URL (a
// test build also takes http from its stand-in), into a new folder of its own
// in the temporary folder; stores its path. From their creation to the start
// the folder is held so that nobody can rename it, and the file so that
// nobody else can write it; the file locked must be the one written.
bool Update();
// Starts the installer the last Update downloaded with
// --disable-self-update "1"; false when that Update failed, or when this
// installer is signed and the new one is not validly signed by the same
// publisher. This installer's own signature is read from its file as it was
// opened when the process started, never by its path.
bool LaunchUpdatedInstaller();

// The start-up step: true when a newer installer was started and this process
// should exit with 0. Does nothing when the option disable-self-update is set.
// The policy check may take kSelfUpdateCheckBound in all.
bool RunSelfUpdateAtStartup();
inline constexpr std::chrono::seconds kSelfUpdateCheckBound{10};

// The running installer's own file, whose signature names our publisher. A
// running program's file can be renamed and another put under its name, so
// it is opened once, as the process starts, and read through this handle
// only; invalid when it could not be opened.
HANDLE RunningInstallerFile();

// The two process-wide values, for the start-up log and tests.
std::string SelfUpdateUrl();
std::wstring UpdatedInstallerPath();

// Tests: the file that stands for the running installer in the signature
// check (empty: the process's own), opened now as the process's own is at
// start-up, and a call made after the download's write handle is closed and
// before the file is locked.
void SetRunningInstallerForTesting(const std::wstring& path);
void SetBetweenDownloadAndLockForTesting(std::function<void(const std::wstring&)> hook);
