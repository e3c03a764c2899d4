// The installer program exports the analytics client's ten operations: the
// test maps the built program and reads its export directory with each
// operation's full signature, calls operations by those names in a program
// that carries the SDK, and reads what a peer module linked against the
// installer's import library imports.
#include "report/vantor_client.h"
#include "support/test_support.h"

#include <windows.h>

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The demangled name with its argument list and without ABI tags, the
// standard library's long spellings written as the SDK's header writes them:
// "VantorClient::InitSDK(VantorConfig const&)".
std::string Signature(const char* mangled) {
  // A name the demangler cannot decode, such as a plain C export, comes back unchanged, so it
  // still shows up in the comparisons instead of vanishing.
  int status = 0;
  char* text = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (status != 0 || !text) return mangled;
  std::string name(text);
  // __cxa_demangle allocates its result with malloc, so the text is copied into the string and
  // released with free, not delete.
  std::free(text);
  // Each pass cuts one tag from its opening bracket through the closing one: in
  // "VantorDeviceId[abi:cxx11]()" the bracket is at 14 and its partner at 24, so 24 + 1 - 14 = 11
  // characters go and "VantorDeviceId()" is left.
  for (size_t at; (at = name.find("[abi:")) != std::string::npos;)
    name.erase(at, name.find(']', at) + 1 - at);
  // The search restarts at the beginning after each replacement, so the new text must not contain
  // the old one, or the loop would never end.
  const auto replace_all = [&name](const std::string& from, const std::string& to) {
    for (size_t at; (at = name.find(from)) != std::string::npos;) name.replace(at, from.size(), to);
  };
  // This has to run first, because the two map patterns below are written with std::string already
  // shortened. The demangler puts a space between closing angle brackets, and that space survives
  // the replacement, which is why those patterns contain "std::string >".
  replace_all("std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
              "std::string");
  replace_all("std::map<std::string, std::string, std::less<std::string >, "
              "std::allocator<std::pair<std::string const, std::string > > >",
              "StringMap");
  replace_all("std::map<std::string, std::function<std::string ()>, std::less<std::string >, "
              "std::allocator<std::pair<std::string const, std::function<std::string ()> > > >",
              "GetterMap");
  return name;
}

// Works on a module mapped as an image: the handle is its base address, and each relative address
// in the headers becomes a pointer by adding that base. Exports that have only an ordinal are not
// in the name table and so are not returned.
std::vector<std::string> ExportedNames(HMODULE module) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::vector<std::string> names;
  // A module without an export directory gives an empty list; going on would read the DOS header
  // as if it were the directory.
  if (entry.VirtualAddress == 0 || entry.Size == 0) return names;
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  const auto* name_rvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  for (DWORD i = 0; i < exports->NumberOfNames; ++i)
    names.emplace_back(reinterpret_cast<const char*>(base + name_rvas[i]));
  return names;
}

// unique_ptr calls its deleter only for a non-null handle, so a failed load never reaches
// FreeLibrary.
struct ModuleCloser {
  void operator()(HMODULE module) const { ::FreeLibrary(module); }
};

// The names a module imports from one other module.
std::vector<std::string> ImportedNames(HMODULE module, const std::string& from) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<std::string> names;
  if (entry.VirtualAddress == 0) return names;
  // The descriptor array carries no count; an entry whose Name is zero ends it.
  for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
       d->Name != 0; ++d) {
    // Module names are compared without regard to case, as Windows treats them.
    if (::_stricmp(reinterpret_cast<const char*>(base + d->Name), from.c_str()) != 0) continue;
    // The original thunks keep the references to names, while the loader overwrites the first
    // thunks with addresses when it binds imports. Falling back to the first thunks works here
    // because the module is mapped with its imports unresolved.
    for (const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA64*>(
             base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
         thunk->u1.AddressOfData != 0; ++thunk) {
      // An import by ordinal has the top bit set and holds a number, not the address of a name, so
      // following it would read unrelated memory.
      if (IMAGE_SNAP_BY_ORDINAL64(thunk->u1.Ordinal)) continue;
      names.emplace_back(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                             base + thunk->u1.AddressOfData)->Name);
    }
  }
  return names;
}

using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;

// Mapped only: neither its imports nor its start-up code run.
Module MapImage(const fs::path& file) {
  return Module(::LoadLibraryExW(file.wstring().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES));
}

TEST(InstallerExports, EveryClientOperationIsExportedWithItsSignature) {
  const fs::path bin = testsupport::BuildDir() / "bin";
  const Module module = MapImage(bin / "quorvex_install.exe");
  ASSERT_TRUE(module) << ::GetLastError();
  const auto* base = reinterpret_cast<const BYTE*>(module.get());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  // One past the last byte of the mapped image, the upper bound for the address check below.
  const BYTE* end = base + nt->OptionalHeader.SizeOfImage;

  // A multiset ignores the export table's order but keeps duplicates, so two mangled names that
  // reduce to the same signature count twice and fail the comparison.
  std::multiset<std::string> operations;
  std::map<std::string, std::string> mangled;
  for (const std::string& name : ExportedNames(module.get())) {
    operations.insert(Signature(name.c_str()));
    mangled[Signature(name.c_str())] = name;
    // The address must lie inside the installer's own image, which an export forwarded to another
    // module would not.
    const auto address = reinterpret_cast<const BYTE*>(::GetProcAddress(module.get(), name.c_str()));
    EXPECT_TRUE(address >= base && address < end) << name;
  }
  // The comparison is exact: an additional named export fails it just as a lost one does.
  EXPECT_EQ(operations, (std::multiset<std::string>{
                            "VantorClient::InitSDK(VantorConfig const&)",
                            "VantorClient::UninitSDK()",
                            "VantorClient::Report(std::string const&, StringMap const&, "
                            "Vantor::RequestPriority)",
                            "VantorClient::PrepareParams(std::string const&, StringMap const&, "
                            "long long)",
                            "VantorClient::VantorDeviceId()",
                            "VantorClient::set_common_params(StringMap const&)",
                            "VantorClient::common_params()",
                            "VantorClient::set_common_param_getters(GetterMap const&)",
                            "VantorClient::common_param_getters()",
                            "VantorClient::config()",
                        }));

  // The same names, resolved in a running program that carries the SDK as
  // the installer does (this one), and called with those signatures: they
  // reach the one process-wide state.
  HMODULE self = ::GetModuleHandleW(nullptr);
  using SetParams = void (*)(const StringMap&);
  using GetParams = const StringMap& (*)();
  using GetConfig = const VantorConfig& (*)();
  // The mangled names come from the installer's table but are looked up in this program. Mangled
  // names of ordinary functions carry no return type, so the return types rest on the aliases
  // above alone.
  const auto set_params = reinterpret_cast<SetParams>(reinterpret_cast<void*>(
      ::GetProcAddress(self, mangled["VantorClient::set_common_params(StringMap const&)"].c_str())));
  const auto get_params = reinterpret_cast<GetParams>(reinterpret_cast<void*>(
      ::GetProcAddress(self, mangled["VantorClient::common_params()"].c_str())));
  const auto get_config = reinterpret_cast<GetConfig>(reinterpret_cast<void*>(
      ::GetProcAddress(self, mangled["VantorClient::config()"].c_str())));
  ASSERT_TRUE(set_params && get_params && get_config);
  set_params({{"peer_key", "peer value"}});
  EXPECT_EQ(get_params().at("peer_key"), "peer value");
  // Comparing addresses, not contents, shows that the exported function and the direct call return
  // the same object, not equal copies.
  EXPECT_EQ(&get_params(), &VantorClient::common_params());
  EXPECT_EQ(&get_config(), &VantorClient::config());
  EXPECT_EQ(get_config().uploader_kind, 1);
}

// The peer is only mapped, so its import table can be read without starting the installer or
// resolving anything. The vector comparison allows exactly one named import from the installer.
TEST(InstallerExports, PeerModulesLinkAgainstTheImportLibrary) {
  const fs::path bin = testsupport::BuildDir() / "bin";
  EXPECT_TRUE(fs::exists(bin / "libquorvex_install.dll.a"));
  const Module peer = MapImage(testsupport::BuildDir() / "tests" / "bin" / "vantor_peer_module.dll");
  ASSERT_TRUE(peer) << ::GetLastError();
  std::vector<std::string> signatures;
  for (const std::string& name : ImportedNames(peer.get(), "quorvex_install.exe"))
    signatures.push_back(Signature(name.c_str()));
  EXPECT_EQ(signatures, std::vector<std::string>{"VantorClient::config()"});
}

}  // namespace
