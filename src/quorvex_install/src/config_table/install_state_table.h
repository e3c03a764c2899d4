#pragma once
// The latest install state of each package, kept across installer runs in
// "install_states.db" of the user's "db" folder.
#include "impl/install_state_report.h"

#include <SQLiteCpp/Database.h>

#include <memory>
#include <string>

class InstallStateTable {
 public:
  InstallStateTable();
  explicit InstallStateTable(const std::wstring& path);

  // Stores the report under its package name, replacing that package's row.
  bool SetInstallState(const InstallStateReport& report);

 private:
  std::shared_ptr<SQLite::Database> database_;
};
