// Builds one diagnosis bundle for the listing check:
//   diagnosis_bundle_tool <temp folder> <7za.dll> <archive>
// The temp folder stands in for the user's; its product log folder gets a
// launcher log so the bundle holds a tagged copy. The library goes where an
// elevated installer writes its own (its working folder).
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "common/feedback/diagnosis_bundle.h"
#include "platform/client_paths.h"
#include "platform/work_folder.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  namespace fs = std::filesystem;
  const std::wstring temp = std::wstring(argv[1]) + L"\\";
  ::SetEnvironmentVariableW(L"TMP", temp.c_str());
  ::SetEnvironmentVariableW(L"TEMP", temp.c_str());
  ClientPaths::Instance().Init(L"QuorvexBundleTool");
  const fs::path product_temp(ClientPaths::GetTempDir(TempDirKind::kRoot));
  std::ofstream(product_temp / L"launcher.log") << "launcher line\n";
  const std::wstring folder = platform::WorkFolder();
  if (folder.empty()) return 3;
  std::error_code ec;
  fs::copy_file(argv[2], fs::path(folder) / L"7za.dll", ec);
  const bool built = BuildDiagnosisBundle(argv[3], {});
  platform::RemoveWorkFolder();
  return built ? 0 : 1;
}
