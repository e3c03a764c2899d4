#include "ipc/process_info.h"

#include <chrono>

#include "platform/encoding.h"
#include "platform/scoped_handle.h"

namespace ipc {
namespace {

bool QueryElevation() {
  platform::ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return false;
  DWORD elevated = 0;
  DWORD size = 0;
  if (!::GetTokenInformation(token.Get(), TokenElevation, &elevated, sizeof(elevated), &size))
    return false;
  return size == sizeof(elevated) && elevated != 0;
}

struct NullDacl {
  SECURITY_DESCRIPTOR descriptor{};
  SECURITY_ATTRIBUTES attributes{};
  bool ok = false;
  NullDacl() {
    if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)) return;
    if (!::SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE)) return;
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = &descriptor;
    attributes.bInheritHandle = FALSE;
    ok = true;
  }
};

}  // namespace

bool IsProcessElevated() {
  static const bool elevated = QueryElevation();
  return elevated;
}

SECURITY_ATTRIBUTES* GetNullDaclSecurityAttributes() {
  static NullDacl dacl;
  return dacl.ok ? &dacl.attributes : nullptr;
}

std::string CurrentModuleFileName() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring full(path, n);
  const auto slash = full.find_last_of(L"\\/");
  return WideToUtf8(slash == std::wstring::npos ? full : full.substr(slash + 1));
}

uint64_t NowMicroseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

uint64_t NowMilliseconds() { return NowMicroseconds() / 1000; }

}  // namespace ipc
