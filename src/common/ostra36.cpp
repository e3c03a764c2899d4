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
  const std::wstring module_dir = host.CurrentModuleDir();
  // First with the analytics id beside the running code; a library that
  // refuses that is tried once more in the program's folder without it.
  int result = library_.InitWithKey(kOstraAppKey, {{"GUID", host.DeviceId()}}, true,
                                    module_dir.c_str());
  if (result != kOstraOk) result = library_.InitWithKey(kOstraAppKey, {}, false, L"");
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
