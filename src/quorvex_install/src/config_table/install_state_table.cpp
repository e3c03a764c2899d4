/*
 * Keeps one row per package with its latest install state as JSON text. Both constructors open the
 * file through config_table::OpenDatabase, and when that fails each SetInstallState call returns
 * false.
 */
#include "config_table/install_state_table.h"

#include "config_table/config_table.h"
#include "platform/client_paths.h"

#include <SQLiteCpp/Statement.h>

namespace {

// The unique package_name is what lets REPLACE overwrite a package's row; without it each report
// would add another.
constexpr char kCreateInstallStates[] =
    "CREATE TABLE IF NOT EXISTS install_states(id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "package_name varchar(256) unique,install_state TEXT)";

}  // namespace

InstallStateTable::InstallStateTable()
    : InstallStateTable(ClientPaths::Instance().GetUserDataDir(UserDataDirKind::kDb) +
                        L"\\install_states.db") {}

InstallStateTable::InstallStateTable(const std::wstring& path) {
  config_table::OpenDatabase(database_, path, kCreateInstallStates);
}

bool InstallStateTable::SetInstallState(const InstallStateReport& report) {
  if (!database_) return false;
  try {
    nlohmann::json json;
    InstallStateReportToJson(json, report);
    // Serialised before the statement exists, so a throw here returns false and leaves the
    // package's earlier row untouched.
    const std::string text = json.dump();  // throws on a text that is not UTF-8
    SQLite::Statement statement(
        *database_, "REPLACE INTO install_states (package_name,install_state) VALUES (?,?)");
    statement.bind(1, report.pkgname);
    statement.bind(2, text);
    statement.exec();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
