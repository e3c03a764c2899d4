// Builds one diagnosis bundle for the listing check:
//   diagnosis_bundle_tool <temp folder> <7za.dll> <archive>
// The temp folder stands in for the user's; its product log folder gets a
// launcher log so the bundle holds a tagged copy.
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "common/feedback/diagnosis_bundle.h"
#include "platform/client_paths.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  namespace fs = std::filesystem;
  const std::wstring temp = std::wstring(argv[1]) + L"\\";
  ::SetEnvironmentVariableW(L"TMP", temp.c_str());
  ::SetEnvironmentVariableW(L"TEMP", temp.c_str());
  ClientPaths::Instance().Init(L"QuorvexBundleTool");
  const fs::path product_temp(ClientPaths::GetTempDir(TempDirKind::kRoot));
  std::ofstream(product_temp / L"launcher.log") << "launcher line\n";
  const fs::path library = fs::path(ClientPaths::GetTempDir(TempDirKind::kInstallResources)) / L"7za.dll";
  std::error_code ec;
  fs::copy_file(argv[2], library, fs::copy_options::overwrite_existing, ec);
  return BuildDiagnosisBundle(argv[3], {}) ? 0 : 1;
}
