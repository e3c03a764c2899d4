#pragma once
// A private product for one test process: its own registry key, temp
// folder (TMP) and data root, removed afterwards.
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "support/test_support.h"

class DiagnosisTestEnv {
 public:
  DiagnosisTestEnv() {
    product_ = Utf8ToWide(testsupport::UniqueName("QvxDiag"));
    const std::wstring tmp = temp_.path().wstring() + L"\\";
    ::SetEnvironmentVariableW(L"TMP", tmp.c_str());
    ::SetEnvironmentVariableW(L"TEMP", tmp.c_str());
    ClientPaths::Instance().Init(product_);
    RegWriteString(HKEY_LOCAL_MACHINE, key(), L"QuorvexData", data_root().wstring());
    RegWriteString(HKEY_LOCAL_MACHINE, key(), L"InstallPath", (temp_ / L"install").wstring());
  }
  ~DiagnosisTestEnv() {
    RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, key());
    RegDeleteTreeRecursive(HKEY_CURRENT_USER, key());
  }
  std::wstring key() const { return L"SOFTWARE\\Morvath\\" + product_; }
  std::filesystem::path temp() const { return temp_.path(); }
  std::filesystem::path product_temp() const { return temp_ / L"Morvath" / L"Quorvex"; }
  std::filesystem::path data_root() const { return temp_ / L"data"; }

  // The installed client's application component, version 5.2.1.1234, with
  // the 7-Zip library in its version folder: the copy a bundle packs with.
  void InstallClientArchiveLibrary() const {
    RegWriteString(HKEY_CURRENT_USER, key() + L"\\Quorvex", L"Version", L"5.2.1.1234");
    const std::filesystem::path folder = temp_ / L"install" / L"Application" / L"5.2.1.1234";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(testsupport::ProgramDir() / L"7za.dll", folder / L"7za.dll",
                               std::filesystem::copy_options::overwrite_existing);
  }

 private:
  testsupport::TempDir temp_;
  std::wstring product_;
};
