#pragma once
// The machine's WinHTTP proxy setting ("netsh winhttp set proxy"), written
// for a while through the system's own call and put back byte for byte when
// the guard ends. It is machine-wide: every test program that writes it holds
// the ctest lock "machine_proxy", and the bypass list it is given should keep
// 127.0.0.1 direct, so that the other programs' loopback requests, made
// meanwhile, go where they always go.
#include <optional>
#include <string>

namespace testsupport {

class ScopedMachineProxySetting {
 public:
  // A named proxy ("host:port") with its bypass list; an empty proxy is
  // direct access ("netsh winhttp reset proxy").
  ScopedMachineProxySetting(const std::wstring& proxy, const std::wstring& bypass);
  ~ScopedMachineProxySetting();
  ScopedMachineProxySetting(const ScopedMachineProxySetting&) = delete;
  ScopedMachineProxySetting& operator=(const ScopedMachineProxySetting&) = delete;
  bool ok() const { return ok_; }

 private:
  std::optional<std::string> saved_;  // the registry value's bytes; none: absent
  bool ok_ = false;
};

}  // namespace testsupport
