#include "common/ostra36.h"

#include "common/inspect_host.h"
#include "common/ostra_brix.h"
#include "common/ostra_library.h"

#include <cstring>

namespace {

Ostra36Source& ProcessSource() {
  static Ostra36Source source(OstraLibrary::Instance());
  return source;
}

}  // namespace

bool Ostra36Source::EnsureInit() {
  std::lock_guard lock(start_mutex_);
  if (started_) return true;
  inspect::InspectHost& host = inspect::Host();
  // First with the analytics id beside the running code; a library that
  // refuses that is tried once more in the program's folder without it.
  // Elevated, both folders are the user's (the installer starts from
  // Downloads): both starts take the library from the client's version
  // folder instead, and none is made without one (an empty folder text would
  // mean the program's).
  const bool elevated = host.ProcessElevated();
  const std::wstring first_folder = elevated ? host.ClientVersionDir() : host.CurrentModuleDir();
  const std::wstring second_folder = elevated ? first_folder : std::wstring();
  if (elevated && first_folder.empty()) return false;
  int result = library_.InitWithKey(kOstraAppKey, {{"GUID", host.DeviceId()}}, true,
                                    first_folder.c_str());
  if (result != kOstraOk)
    result = library_.InitWithKey(kOstraAppKey, {}, false, second_folder.c_str());
  started_ = result == kOstraOk;
  return started_;
}

std::string Ostra36Source::Get() {
  {
    std::lock_guard lock(read_mutex_);
    if (!ostra36_.empty()) return ostra36_;
  }
  if (!EnsureInit()) return {};
  std::lock_guard lock(read_mutex_);
  const char* record = library_.ReadIdRecord();
  ostra36_.assign(record, strnlen(record, kOstraSecondIdOffset));
  return ostra36_;
}

bool EnsureOstra36Init() { return ProcessSource().EnsureInit(); }

std::string GetOstra36() { return ProcessSource().Get(); }

std::string GetEnvOstraId() {
  ostra_brix::OstraBrix::isBrix();
  return GetOstra36();
}

std::string GetEnvGuid() {
  ostra_brix::OstraBrix::isBrix();
  return inspect::Host().DeviceId();
}

std::string GetGuidParam() { return inspect::Host().DeviceId(); }
