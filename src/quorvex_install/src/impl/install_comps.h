#pragma once
// From downloaded component archives to an installed client: the 7-Zip
// library written from the installer's resources, then per component
// extraction, a check of the key files and a run of its own setup program.
#include "impl/install_component.h"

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

// Where the archive and the unpacked folder of a component lie.
std::wstring ComponentArchivePath(const flow::Component& component);
std::wstring ComponentFolderPath(const flow::Component& component);

// Called at the start of every extraction attempt, inside its error
// handling (an arc::ArcException thrown there fails the attempt); tests only.
void SetExtractAttemptHookForTesting(std::function<void(const flow::Component&, int)> hook);
