// The installer program exports the analytics client's ten operations: a
// second module maps the built program, reads its export directory and
// resolves every name.
#include "support/test_support.h"

#include <windows.h>

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// "VantorClient::InitSDK" for "_ZN12VantorClient7InitSDKERK12VantorConfig":
// the qualified name without its arguments and ABI tags.
std::string QualifiedName(const char* mangled) {
  int status = 0;
  char* text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (status != 0 || !text) return mangled;
  std::string name(text);
  std::free(text);
  name = name.substr(0, name.find('('));
  for (size_t at; (at = name.find("[abi:")) != std::string::npos;)
    name.erase(at, name.find(']', at) + 1 - at);
  return name;
}

std::vector<std::string> ExportedNames(HMODULE module) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::vector<std::string> names;
  if (entry.VirtualAddress == 0 || entry.Size == 0) return names;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  const auto* name_rvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    names.emplace_back(reinterpret_cast<const char*>(base + name_rvas[i]));
  return names;
}

struct ModuleCloser {
  void operator()(HMODULE module) const { ::FreeLibrary(module); }
};

TEST(InstallerExports, EveryClientOperationIsExportedAndResolves) {
  const std::wstring program = (testsupport::BuildDir() / "bin" / "quorvex_install.exe").wstring();
  // Mapped only: neither its imports nor its start-up code run.
  std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser> module(
      ::LoadLibraryExW(program.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
  ASSERT_TRUE(module) << ::GetLastError();
  const auto* base = reinterpret_cast<const BYTE*>(module.get());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const BYTE* end = base + nt->OptionalHeader.SizeOfImage;

  std::multiset<std::string> operations;
  for (const std::string& name : ExportedNames(module.get())) {
    operations.insert(QualifiedName(name.c_str()));
    const auto address = reinterpret_cast<const BYTE*>(::GetProcAddress(module.get(), name.c_str()));
    EXPECT_TRUE(address >= base && address < end) << name;
  }
  EXPECT_EQ(operations, (std::multiset<std::string>{
                            "VantorClient::InitSDK",
                            "VantorClient::UninitSDK",
                            "VantorClient::Report",
                            "VantorClient::PrepareParams",
                            "VantorClient::VantorDeviceId",
                            "VantorClient::set_common_params",
                            "VantorClient::common_params",
                            "VantorClient::set_common_param_getters",
                            "VantorClient::common_param_getters",
                            "VantorClient::config",
                        }));
}

}  // namespace
