/*
 * Stores config records in an SQLite table, encrypting the JSON on its way in and decrypting it on
 * its way out. OpenDatabase prepares the connection, and a failed opening leaves it empty, which
 * Set, Get and Delete each check first. Set asks the key source for a key before it writes an
 * encrypted row, and ReadRow asks again when it reads one, so both calls must yield the same key.
 */
#include "config_table/config_table.h"

#include "platform/encoding.h"
#include "platform/link_free_files.h"
#include "platform/xxtea.h"

#include <SQLiteCpp/Exception.h>

#include <filesystem>
#include <system_error>

namespace config_table {

namespace {

constexpr char kCreateConfigs[] =
    "CREATE TABLE IF NOT EXISTS configs(id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "key varchar(256) unique,value TEXT,encrypt int,json_data TEXT)";

}  // namespace

void OpenDatabase(std::shared_ptr<SQLite::Database>& database, const std::wstring& path,
                  const char* create_statement) {
  std::error_code ec;
  // The error code only keeps this call from throwing; if the folder is still missing, the opening
  // below fails and leaves the database empty.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // SQLite opens its files by name: what an elevated installer opens there
  // must not lead through a link that the folder's user planted.
  std::vector<platform::ScopedHandle> held;
  // The handles in `held` live until the function returns, so they cover the opening and the
  // statements run after it.
  if (!platform::HoldDatabaseFilesWithoutLinks(path, held)) {
    database.reset();
    return;
  }
  try {
    database = std::make_shared<SQLite::Database>(WideToUtf8(path),
                                                  SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    database->exec(create_statement);
    database->exec("PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;");
  } catch (...) {
    // The connection may already exist when one of the statements throws, so it is dropped here
    // rather than left half set up.
    database.reset();
  }
}

ConfigTable::ConfigTable(const std::wstring& path, EncryptionKeySource key_source)
    : key_source_(std::move(key_source)) {
  OpenDatabase(database_, path, kCreateConfigs);
}

bool ConfigTable::Set(const ConfigRecord& record) {
  if (!database_) return false;
  try {
    std::string json_data = record.json_data;
    if (record.encrypt) {
      const std::string key = key_source_ ? key_source_() : std::string();
      // Without the key (or with nothing to encrypt) the plain text must not
      // be stored in place of the encrypted one.
      if (key.empty()) return false;
      json_data = XxteaEncryptBase64(key, record.json_data);
      // An empty result counts as a failure only when there was text to encrypt; a record with
      // empty JSON is still stored.
      if (json_data.empty() && !record.json_data.empty()) return false;
    }
    // REPLACE relies on the unique key column: it deletes the old row and inserts a new one, so
    // the row's id changes.
    SQLite::Statement statement(
        *database_, "REPLACE INTO configs (key,value,encrypt,json_data) VALUES (?,?,?,?)");
    statement.bind(1, record.key);
    statement.bind(2, record.value);
    statement.bind(3, record.encrypt ? 1 : 0);
    statement.bind(4, json_data);
    statement.exec();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<ConfigRecord> ConfigTable::Get(const std::string& key) {
  if (!database_ || key.empty()) return std::nullopt;
  try {
    SQLite::Statement statement(*database_, "SELECT * FROM configs where key=?");
    statement.bind(1, key);
    if (!statement.executeStep()) return std::nullopt;
    return ReadRow(statement);
  } catch (...) {
    return std::nullopt;
  }
}

void ConfigTable::Delete(const std::string& key) {
  if (!database_ || key.empty()) return;
  try {
    SQLite::Statement statement(*database_, "DELETE FROM configs where key=?");
    statement.bind(1, key);
    statement.executeStep();
  } catch (...) {
  }
}

ConfigRecord ConfigTable::ReadRow(SQLite::Statement& statement) {
  ConfigRecord record;
  // The indices follow the column order of kCreateConfigs, where 0 is the id; SELECT * in Get ties
  // the two together.
  record.key = statement.getColumn(1).getString();
  record.value = statement.getColumn(2).getString();
  record.encrypt = statement.getColumn(3).getInt() != 0;
  record.json_data = statement.getColumn(4).getString();
  if (record.encrypt) {
    const std::string key = key_source_ ? key_source_() : std::string();
    // Without a key the record still comes back with its key and value, but with empty JSON
    // instead of the stored cipher text.
    record.json_data = key.empty() ? std::string() : Base64DecodeXxteaDecrypt(key, record.json_data);
  }
  return record;
}

}  // namespace config_table
