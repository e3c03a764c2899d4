#pragma once
// The SQLite event store: every accepted event stays here until the
// collector has taken it, with the bookkeeping of its upload attempts.
#include "report/vantor_config.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace SQLite {
class Database;
}
class VantorRequest;

// The folder of the database: db_folder, else "<appdata>\Morvath\vantor".
std::string StorageFolder(const VantorConfig& config);
// "<folder>\bc_<app key>_0e.db"
std::string StorageFilePath(const std::string& folder, const VantorConfig& config);
// The condition under which a failed event may be tried again.
std::string BackoffCondition(uint32_t now_seconds);

class RequestStorage {
 public:
  RequestStorage();
  ~RequestStorage();

  bool Init(const std::string& folder, const VantorConfig& config);
  bool RecordRequest(const VantorRequest& request, bool running, int64_t& row_id);
  bool DeleteRequest(int64_t row_id);
  bool UpdateRequest(const VantorRequest& request);
  bool UpdateFailedRequest(const VantorRequest& request);
  std::list<std::shared_ptr<VantorRequest>>& LoadPendingRequests(
      std::list<std::shared_ptr<VantorRequest>>& out);

 private:
  bool CreateTableIfNotExist();
  bool UpdateRequestState(const VantorConfig& config);
  bool Update(const VantorRequest& request, bool clear_running, const char* function);

  std::shared_ptr<SQLite::Database> db_;
};
