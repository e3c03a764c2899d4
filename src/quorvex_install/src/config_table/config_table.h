#pragma once
// Key/value rows in an SQLite file of their own, for cached service answers.
// A row's JSON may be kept encrypted with the device id.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace config_table {

struct ConfigRecord {
  std::string key;
  std::string value;
  bool encrypt = false;
  std::string json_data;  // always the plain JSON text in memory
};

// The text that keys encrypted rows.
using EncryptionKeySource = std::function<std::string()>;
// The analytics device id of this machine.
EncryptionKeySource DeviceIdKeySource();

// Opens or creates the file (with its folders) and runs `create_statement`;
// leaves `database` empty when that fails.
void OpenDatabase(std::shared_ptr<SQLite::Database>& database, const std::wstring& path,
                  const char* create_statement);

class ConfigTable {
 public:
  explicit ConfigTable(const std::wstring& path,
                       EncryptionKeySource key_source = DeviceIdKeySource());
  virtual ~ConfigTable() = default;

  // Inserts or replaces the row of the record's key.
  bool Set(const ConfigRecord& record);
  std::optional<ConfigRecord> Get(const std::string& key);
  void Delete(const std::string& key);

 protected:
  // Builds the record of the row the statement stands on.
  virtual ConfigRecord ReadRow(SQLite::Statement& statement);

  std::shared_ptr<SQLite::Database> database_;

 private:
  EncryptionKeySource key_source_;
};

}  // namespace config_table
