#pragma once
// From downloaded component archives to an installed client: the 7-Zip
// library written from the installer's resources, then per component
// extraction, a check of the key files and a run of its own setup program.
#include "impl/install_component.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class InstallImpl;

bool ReleaseUnzipTool(InstallImpl& impl);
bool InstallComps(InstallImpl& impl);
bool UnzipComponent(InstallImpl& impl, const flow::Component& component,
                    const std::wstring& folder);
bool CheckComponentFiles(const flow::Component& component, const std::wstring& folder);
bool ExecuteSetup(const std::wstring& folder);
bool WaitForFileLanded(const std::vector<std::wstring>& files);

// The command line given to a component's setup program.
std::wstring BuildSetupCommandLine();

// Two hex digests compared without regard to case.
bool SameDigest(const std::string& a, const std::string& b);
// The failure of an archive whose digest is not the expected one: its log
// line, exit code 7, detail code 0 (1 when the file exists) and the two
// error texts (url, computed digest).
void FailDigestMismatch(const flow::Component& component, const std::string& digest,
                        bool file_exists);

// Where the archive and the unpacked folder of a component lie.
std::wstring ComponentArchivePath(const flow::Component& component);
std::wstring ComponentFolderPath(const flow::Component& component);

// Called at the start of every extraction attempt, inside its error
// handling (an arc::ArcException thrown there fails the attempt); tests only.
void SetExtractAttemptHookForTesting(std::function<void(const flow::Component&, int)> hook);
// The data folder's "Component" folder, which holds the unpacked components
// (and, unless download-directory names another, their archives).
std::wstring ComponentRootPath();
// Creates the download folder when missing and holds it against renaming
// for the run. The data folder's Component folder, and a download folder
// made here, get the protected ACL. False only when the data folder or its
// Component folder is refused or cannot be made (see install_folders.h: exit
// code 5); a named download folder that cannot be made is only logged.
bool PrepareDownloadFolder(InstallImpl& impl);

// Opens the component's archive held against writers, keeps it in
// `held_archives` and returns its digest read through that handle ("null"
// when it cannot be held).
std::string HoldAndDigestArchive(InstallImpl& impl, const flow::Component& component);
// After a download whose streamed digest matched: holds the archive. In a
// download folder that only Administrators could write while it downloaded
// (`download_folder_trusted`) the streamed digest stands; elsewhere the
// digest is made again through the held handle. Returns the digest that counts ("null" when the archive
// cannot be held, because someone has it open for writing, say).
std::string HoldDownloadedArchive(InstallImpl& impl, const flow::Component& component,
                                  const std::string& streamed_digest);

// Called on the install task thread with the archive's path once it is held
// and its digest checked, just before it is unpacked (for tests).
using ExtractionObserver = std::function<void(const std::wstring& archive)>;
void SetExtractionObserver(ExtractionObserver observer);
