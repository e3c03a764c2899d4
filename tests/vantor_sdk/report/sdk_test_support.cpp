/*
 * Finds the user's application data folder and reads single numbers from an event database, where
 * an SQL error and an empty result both come back as -1.
 */
#include "sdk_test_support.h"

#include <windows.h>
#include <shlobj.h>

namespace sdktest {

std::filesystem::path AppDataFolder() {
  wchar_t path[MAX_PATH] = {};
  ::SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path);
  return path;
}

int64_t QueryInt(const std::filesystem::path& db, const std::string& sql) {
  try {
    SQLite::Database database(db.string(), SQLite::OPEN_READONLY, 2000);
    SQLite::Statement query(database, sql);
    if (!query.executeStep()) return -1;
    return query.getColumn(0).getInt64();
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace sdktest
