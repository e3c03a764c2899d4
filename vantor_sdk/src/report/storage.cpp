/*
 * Keeps events in a SQLite table until they are deleted and hands them out in small batches for
 * upload. Init settles the path, opens the file, creates the table and resets old running marks;
 * while db_ is null the other public methods do nothing. The running column says that someone
 * holds the event: RecordRequest may set it, LoadPendingRequests sets it on the rows it hands out,
 * and UpdateFailedRequest clears it so the row can be selected again. Exceptions from the database
 * end here as a log line and a failed result.
 */
#include "report/storage.h"

#include "platform/encoding.h"
#include "platform/link_free_files.h"
#include "report/utils/log/log.h"
#include "report/vantor_request.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <windows.h>
#include <shlobj.h>

#include <cmath>
#include <ctime>

namespace {

uint32_t NowSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

// Backs the SQL function POWER used by BackoffCondition. Returning without setting a result gives
// SQL NULL.
void Power(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 2) return;
  sqlite3_result_double(context,
                        std::pow(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}

// Invalid UTF-8 in a value must not make the serialiser throw: the bytes are
// replaced, the event is kept.
std::string ContentJson(const StringMap& content) {
  // The -1 keeps the JSON compact on one line; LoadPendingRequests parses this text back into a
  // StringMap.
  return nlohmann::json(content).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool MakeFolder(const std::string& path) {
  // CreateDirectoryA makes only the last level of a path, hence one call per level in
  // StorageFolder. A folder that already exists counts as made.
  return ::CreateDirectoryA(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

std::string StorageFolder(const VantorConfig& config) {
  // A configured folder is returned as it is, without being created.
  if (!config.db_folder.empty()) return config.db_folder;
  char path[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path)))
    return config.db_folder;
  std::string folder = std::string(path) + "\\Morvath";
  if (!MakeFolder(folder)) return config.db_folder;
  folder += "\\vantor";
  if (!MakeFolder(folder)) return config.db_folder;
  return folder;
}

std::string StorageFilePath(const std::string& folder, const VantorConfig& config) {
  std::string path = folder;
  // Adds the separator only when it is missing: "C:\data" and "C:\data\" with the key K1 both give
  // "C:\data\bc_K1_0e.db".
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + "bc_" + config.app_key + "_" + "0e" + ".db";
}

// The wait in seconds grows with the square of report_count - 3 + 1. After 10 reports it is 8 * 8
// = 64, so the row qualifies once more than 64 seconds have passed since last_upload_failed_time;
// after 12 it is 100.
std::string BackoffCondition(uint32_t now) {
  return std::string(" ( ") + std::to_string(now) + " - " + "last_upload_failed_time" + " ) " +
         " > " + " POWER( " + " ( " + "report_count" + " - " + "3" + " + 1 )" + " , " + " 2 " +
         " ) ";
}

RequestStorage::RequestStorage() = default;
RequestStorage::~RequestStorage() = default;

bool RequestStorage::Init(const std::string& folder, const VantorConfig& config) {
  VantorConfig effective = config;
  // The folder argument takes the place of the configured one only for this lookup; when it is
  // empty, StorageFolder falls back to the application data folder.
  effective.db_folder = folder;
  const std::string path = StorageFilePath(StorageFolder(effective), config);
  // SQLite opens its files by name: in an elevated installer they must not
  // lead through a link that the folder's user planted (that is logged).
  std::vector<platform::ScopedHandle> held;
  // The vector lives until Init returns, so it spans the open below as well as the switch to WAL
  // in CreateTableIfNotExist.
  if (!platform::HoldDatabaseFilesWithoutLinks(Utf8ToWide(path), held)) {
    VANTOR_LOG(3, "RequestStorage::Init") << "db not opened, its folder leads elsewhere or cannot be opened: "
                                        << path;
    return false;
  }
  try {
    db_ = std::make_shared<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 0);
  } catch (const std::exception& e) {
    VANTOR_LOG(3, "RequestStorage::Init") << "db init error:" << e.what() << ", path: " << path;
    return false;
  }
  if (!CreateTableIfNotExist()) return false;
  return UpdateRequestState(config);
}

bool RequestStorage::CreateTableIfNotExist() {
  try {
    // SQLite registers functions per connection, not in the file, so this is needed after every
    // open.
    sqlite3_create_function(db_->getHandle(), "POWER", 2, SQLITE_UTF8, nullptr, Power, nullptr,
                            nullptr);
    // LoadPendingRequests reads SELECT * by column index, so the order of these columns must stay.
    // A table that already exists is left as it is.
    db_->exec(
        "CREATE TABLE IF NOT EXISTS vantor_events(id INTEGER PRIMARY KEY AUTOINCREMENT,"
        "event_code TEXT,priority INTEGER,report_count INTEGER,event_time BIGINT,"
        "event_content BLOB,last_upload_failed_time INTEGER,running INTEGER)");
    // Throws when POWER cannot be called, so Init fails here rather than each later load.
    db_->exec("SELECT POWER(2, 2)");
    db_->exec("PRAGMA journal_mode=WAL;PRAGMA synchronous=FULL;");
    return true;
  } catch (const std::exception& e) {
    VANTOR_LOG(3, "RequestStorage::CreateTableIfNotExist") << "db query error:" << e.what();
    return false;
  }
}

bool RequestStorage::UpdateRequestState(const VantorConfig& config) {
  try {
    // The name carries the application key, as the database file does, so processes with different
    // keys do not hold back each other's reset.
    const std::string name = "TVantorClient_" + config.app_key;
    // The handle stays open until the process ends: while any process that
    // opened the store runs, later ones leave the running marks alone.
    ::CreateMutexA(nullptr, TRUE, name.c_str());
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return true;
    // The first opener clears marks left by a process that ended while it held events; otherwise
    // those rows would never be selected again.
    db_->exec("UPDATE vantor_events SET running = 0");
    VANTOR_LOG(3, "RequestStorage::UpdateRequestState") << "update db state........";
    return true;
  } catch (const std::exception& e) {
    VANTOR_LOG(3, "RequestStorage::UpdateRequestState") << "db query error:" << e.what();
    return false;
  }
}

bool RequestStorage::RecordRequest(const VantorRequest& request, bool running, int64_t& row_id) {
  if (!db_) return false;
  try {
    SQLite::Statement insert(*db_,
                             "INSERT INTO vantor_events (event_code, priority, report_count, "
                             "event_time, event_content, last_upload_failed_time, running) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, request.event_code);
    insert.bind(2, request.priority);
    insert.bind(3, static_cast<int64_t>(request.report_count));
    insert.bind(4, request.event_time);
    const std::string content = ContentJson(request.content);
    insert.bind(5, content.data(), static_cast<int>(content.size()));
    // No attempt has failed yet, so the failure time starts at 0.
    insert.bind(6, 0);
    insert.bind(7, running ? 1 : 0);
    insert.exec();
  } catch (const std::exception& e) {
    VANTOR_LOG(3, "RequestStorage::RecordRequest") << "db query error:" << e.what();
    return false;
  }
  try {
    // The row id is per connection, so inserts by other processes do not change it. It is handed
    // to the caller for later updates and the delete.
    SQLite::Statement query(*db_, "SELECT last_insert_rowid()");
    if (!query.executeStep()) return false;
    row_id = query.getColumn(0).getInt64();
    return true;
  } catch (const std::exception& e) {
    VANTOR_LOG(3, "RequestStorage::RecordRequest") << "db query error:" << e.what();
    return false;
  }
}

bool RequestStorage::DeleteRequest(int64_t row_id) {
  if (!db_) return false;
  try {
    // exec returns the number of changed rows: deleting an id that is already gone gives 0 and so
    // false.
    return db_->exec("DELETE FROM vantor_events WHERE id=" + std::to_string(row_id)) == 1;
  } catch (const std::exception& e) {
    VANTOR_LOG(3, "RequestStorage::DeleteRequest") << "db query error:" << e.what();
    return false;
  }
}

bool RequestStorage::Update(const VantorRequest& request, bool clear_running,
                            const char* function) {
  if (!db_) return false;
  try {
    std::string sql =
        "UPDATE vantor_events SET event_content = ?, report_count = ?, last_upload_failed_time = ?";
    // The id is written into the text instead of bound, so this optional placeholder is always
    // number 4.
    if (clear_running) sql += ", running = ?";
    sql += " WHERE id=" + std::to_string(request.row_id);
    SQLite::Statement update(*db_, sql);
    const std::string content = ContentJson(request.content);
    update.bind(1, content.data(), static_cast<int>(content.size()));
    update.bind(2, static_cast<int64_t>(request.report_count));
    // Both kinds of update stamp the current time, which restarts the wait in BackoffCondition.
    update.bind(3, static_cast<int64_t>(NowSeconds()));
    if (clear_running) update.bind(4, 0);
    update.exec();
    return true;
  } catch (const std::exception& e) {
    VANTOR_LOG(3, function) << "db query error:" << e.what();
    return false;
  }
}

bool RequestStorage::UpdateRequest(const VantorRequest& request) {
  // The running mark stays as it was, so a held row remains hidden from LoadPendingRequests.
  return Update(request, false, "RequestStorage::UpdateRequest");
}

bool RequestStorage::UpdateFailedRequest(const VantorRequest& request) {
  // Also clears the running mark, which gives the row back to the queue.
  return Update(request, true, "RequestStorage::UpdateFailedRequest");
}

std::list<std::shared_ptr<VantorRequest>>& RequestStorage::LoadPendingRequests(
    std::list<std::shared_ptr<VantorRequest>>& out) {
  if (!db_) return out;
  // Takes at most 10 rows nobody holds. Below 10 reports a row qualifies at once, from 10 on only
  // after its backoff. Higher priority goes first, then the older id.
  const std::string query_text =
      std::string("SELECT * FROM ") + "vantor_events" + " WHERE " + "running" + " = " + "0" +
      " AND " + " ( " + "report_count" + " < " + "10" + " OR " + BackoffCondition(NowSeconds()) +
      " ) " + " ORDER BY " + "priority" + " DESC " + " , " + "id" + " ASC " + " , " +
      "report_count" + " DESC " + " LIMIT " + "10";
  // Rows are handed out only once their mark is committed, so a rolled-back
  // mark never leaves a row both in someone's hands and selectable again.
  std::list<std::shared_ptr<VantorRequest>> loaded;
  std::vector<int64_t> unreadable;
  try {
    // Reading, marking and deleting form one transaction. An exception destroys it uncommitted,
    // which rolls all of it back, and the caller's list stays unchanged.
    SQLite::Transaction transaction(*db_);
    SQLite::Statement query(*db_, query_text);
    while (query.executeStep()) {
      const int64_t row_id = query.getColumn(0).getInt64();
      const std::string code = query.getColumn(1).getString();
      const std::string content_text = query.getColumn(5).getString();
      StringMap content;
      try {
        content = nlohmann::json::parse(content_text).get<StringMap>();
      } catch (const std::exception&) {
        VANTOR_LOG(3, "RequestStorage::LoadPendingRequests") << "LoadPendingRequests json parse error";
        // Only noted here and deleted after the loop, so one bad row does not stop the rest of the
        // batch.
        unreadable.push_back(row_id);
        continue;
      }
      auto request = std::make_shared<VantorRequest>(code, content);
      request->row_id = row_id;
      request->priority = static_cast<int32_t>(query.getColumn(2).getInt64());
      request->report_count = static_cast<uint32_t>(query.getColumn(3).getInt64());
      request->event_time = query.getColumn(4).getInt64();
      loaded.push_back(std::move(request));
      SQLite::Statement mark(*db_, "UPDATE vantor_events SET running=1 WHERE id=?");
      mark.bind(1, row_id);
      mark.exec();
    }
    // A row that can never be read would only block its place in the queue.
    for (int64_t row_id : unreadable)
      db_->exec("DELETE FROM vantor_events WHERE id=" + std::to_string(row_id));
    transaction.commit();
  } catch (const std::exception& e) {
    VANTOR_LOG(3, "RequestStorage::LoadPendingRequests")
        << "LoadPendingRequests db error:" << e.what();
    return out;
  }
  // Moves the list nodes behind whatever the caller already had, without copying.
  out.splice(out.end(), loaded);
  return out;
}
