/*
 * Tests the SQLite store for events that wait to be uploaded. The fixture opens a store in a
 * temporary folder and a second connection to the same file: tests record and load through the
 * store, then set or inspect columns with plain SQL. Loading marks rows as running, so what one
 * load hands out is gone for the next. The tests outside the fixture prepare the folder or the
 * file themselves before they call Init.
 */
#include "report/storage.h"

#include "report/sdk_state.h"

#include "report/vantor_request.h"

#include "platform/windows_helpers.h"
#include "sdk_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetSdkState().log_silenced = true;  // no SDK log next to the test programs
    config.app_key = app_key;
    // Init has to come first: the connection below opens without OPEN_CREATE and would throw if
    // the file did not exist yet.
    ASSERT_TRUE(storage.Init(dir.path().string(), config));
    db = std::make_unique<SQLite::Database>(sdktest::DatabasePath(dir.path(), app_key).string(),
                                            SQLite::OPEN_READWRITE, 2000);
  }
  int64_t Record(const std::string& code, uint32_t report_count = 0, int32_t priority = 0,
                 bool running = false) {
    VantorRequest request(code, {{"k", code}});
    request.report_count = report_count;
    request.priority = priority;
    request.event_time = 1700000000000;
    int64_t id = 0;
    EXPECT_TRUE(storage.RecordRequest(request, running, id));
    return id;
  }
  // Back-dates the last failure in the table, so that a test need not wait for the back-off to
  // pass.
  void FailedSecondsAgo(int64_t id, uint32_t report_count, int seconds) {
    db->exec("UPDATE vantor_events SET report_count=" + std::to_string(report_count) +
             ", last_upload_failed_time=" + std::to_string(std::time(nullptr) - seconds) +
             " WHERE id=" + std::to_string(id));
  }
  std::vector<int64_t> Load() {
    std::list<std::shared_ptr<VantorRequest>> out;
    storage.LoadPendingRequests(out);
    std::vector<int64_t> ids;
    for (const auto& r : out) ids.push_back(r->row_id);
    return ids;
  }
  int64_t Int(const std::string& sql) {
    SQLite::Statement q(*db, sql);
    return q.executeStep() ? q.getColumn(0).getInt64() : -1;
  }

  // Members are destroyed in reverse order, so db and storage go before dir does; Windows does not
  // delete a file that SQLite still has open.
  testsupport::TempDir dir;
  std::string app_key = testsupport::UniqueName("S");
  VantorConfig config;
  RequestStorage storage;
  std::unique_ptr<SQLite::Database> db;
};

}  // namespace

TEST_F(StorageTest, ANewRowAndItsLifecycle) {
  const int64_t id = Record("ev", 2);
  EXPECT_EQ(Int("SELECT report_count FROM vantor_events WHERE id=" + std::to_string(id)), 2);
  EXPECT_EQ(Int("SELECT last_upload_failed_time FROM vantor_events"), 0);
  EXPECT_EQ(Int("SELECT event_time FROM vantor_events"), 1700000000000);

  VantorRequest loaded("ev", {{"k", "v2"}});
  loaded.row_id = id;
  loaded.report_count = 3;
  // Set by hand, as if the row had been loaded: UpdateRequest must keep the mark while it stamps
  // the failure time, and UpdateFailedRequest must clear it so that the row can be loaded again.
  db->exec("UPDATE vantor_events SET running=1");
  ASSERT_TRUE(storage.UpdateRequest(loaded));
  EXPECT_EQ(Int("SELECT running FROM vantor_events"), 1);  // left as it was
  EXPECT_GT(Int("SELECT last_upload_failed_time FROM vantor_events"), 0);
  ASSERT_TRUE(storage.UpdateFailedRequest(loaded));
  EXPECT_EQ(Int("SELECT running FROM vantor_events"), 0);
  EXPECT_EQ(Int("SELECT report_count FROM vantor_events"), 3);

  EXPECT_TRUE(storage.DeleteRequest(id));
  EXPECT_FALSE(storage.DeleteRequest(id));
  EXPECT_TRUE(Load().empty());  // an empty table
}

TEST_F(StorageTest, BackOffEligibility) {
  // After n attempts the wait is (n - 3 + 1) squared seconds, so 64 for 10 and 100 for 12, while 9
  // attempts are still exempt. The refused cases sit 34 and 10 seconds below these limits, so a
  // slow run does not push them over.
  struct Case {
    uint32_t report_count;
    int failed_seconds_ago;
    bool eligible;
  } cases[] = {
      {9, 1, true},   {10, 30, false}, {10, 70, true},
      {12, 90, false}, {12, 110, true}, {3, 0, true},
  };
  for (const auto& c : cases) {
    db->exec("DELETE FROM vantor_events");
    const int64_t id = Record("ev");
    FailedSecondsAgo(id, c.report_count, c.failed_seconds_ago);
    EXPECT_EQ(Load().size(), c.eligible ? 1u : 0u)
        << c.report_count << " attempts, " << c.failed_seconds_ago << " s ago";
  }
}

TEST_F(StorageTest, OrderLimitAndRunningMarks) {
  std::vector<int64_t> ids;
  // Eleven rows of equal priority: with a limit of ten and urgent in front, ids[0] to ids[8] fit
  // and two are left over. busy has the highest priority but is already running, so it is passed
  // over.
  for (int i = 0; i < 11; ++i) ids.push_back(Record("ev" + std::to_string(i)));
  const int64_t urgent = Record("urgent", 0, 5);
  const int64_t busy = Record("busy", 0, 9, /*running=*/true);
  auto loaded = Load();
  ASSERT_EQ(loaded.size(), 10u);
  EXPECT_EQ(loaded[0], urgent);
  for (size_t i = 1; i < 10; ++i) EXPECT_EQ(loaded[i], ids[i - 1]);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM vantor_events WHERE running=1"), 11);  // ten and busy
  EXPECT_EQ(Int("SELECT running FROM vantor_events WHERE id=" + std::to_string(ids[9])), 0);
  EXPECT_EQ(Int("SELECT running FROM vantor_events WHERE id=" + std::to_string(ids[10])), 0);
  // Running rows are never handed out again.
  auto next = Load();
  EXPECT_EQ(next, (std::vector<int64_t>{ids[9], ids[10]}));
  (void)busy;
}

TEST_F(StorageTest, LoadedRequestsCarryTheirRow) {
  const int64_t id = Record("ev", 4, 2);
  std::list<std::shared_ptr<VantorRequest>> out;
  storage.LoadPendingRequests(out);
  ASSERT_EQ(out.size(), 1u);
  const auto& r = *out.front();
  EXPECT_EQ(r.row_id, id);
  EXPECT_EQ(r.event_code, "ev");
  EXPECT_EQ(r.report_count, 4u);
  EXPECT_EQ(r.priority, 2);
  EXPECT_EQ(r.event_time, 1700000000000);
  EXPECT_EQ(r.content.at("k"), "ev");
  // Record sets no body, yet a loaded request must come with one.
  EXPECT_FALSE(r.body.empty());
}

TEST_F(StorageTest, AnUnreadableRowIsDroppedAndTheOthersStillLoad) {
  const int64_t first = Record("a");
  const int64_t bad = Record("b");
  const int64_t third = Record("c");
  const int64_t not_a_map = Record("d");
  db->exec("UPDATE vantor_events SET event_content='not json' WHERE id=" + std::to_string(bad));
  // Valid JSON, but the value is a list where text is expected; the row is deleted just like the
  // unparsable one.
  db->exec("UPDATE vantor_events SET event_content='{\"k\":[1]}' WHERE id=" +
           std::to_string(not_a_map));
  EXPECT_EQ(Load(), (std::vector<int64_t>{first, third}));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM vantor_events"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM vantor_events WHERE running=1"), 2);
}

TEST_F(StorageTest, ALockedDatabaseHandsOutNothing) {
  Record("a");
  Record("b");
  SQLite::Database other(sdktest::DatabasePath(dir.path(), app_key).string(), SQLite::OPEN_READWRITE);
  // The lock keeps the store from marking rows as running. It must not hand out a row that it
  // cannot mark, or the next load would hand out the same row again.
  other.exec("BEGIN EXCLUSIVE");
  EXPECT_TRUE(Load().empty());
  other.exec("ROLLBACK");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM vantor_events WHERE running=1"), 0);
  EXPECT_EQ(Load().size(), 2u);
}

TEST_F(StorageTest, ContentThatIsNotUtf8IsStoredNotThrown) {
  // These bytes are not valid UTF-8, once in a value and once in a key; a strict JSON writer would
  // reject both.
  VantorRequest request("ev", {{"bad", "\xC0\x80\xFF"}, {"\xFE", "v"}});
  int64_t id = 0;
  ASSERT_TRUE(storage.RecordRequest(request, false, id));
  auto out = Load();
  ASSERT_EQ(out.size(), 1u);
  request.row_id = id;
  EXPECT_TRUE(storage.UpdateRequest(request));
}

TEST(StorageMarks, OnlyTheFirstOpenerClearsTheRunningMarks) {
  GetSdkState().log_silenced = true;
  testsupport::TempDir dir;
  VantorConfig config;
  config.app_key = testsupport::UniqueName("M");
  const auto path = sdktest::DatabasePath(dir.path(), config.app_key);
  {
    // Left behind by a run that ended with an upload in the air.
    SQLite::Database left(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Init has to accept a table that already exists. This connection closes with the block,
    // before the store opens the file.
    left.exec("CREATE TABLE vantor_events(id INTEGER PRIMARY KEY AUTOINCREMENT,event_code TEXT,"
              "priority INTEGER,report_count INTEGER,event_time BIGINT,event_content BLOB,"
              "last_upload_failed_time INTEGER,running INTEGER)");
    left.exec("INSERT INTO vantor_events (event_code, running) VALUES ('x', 1)");
  }
  RequestStorage first;
  ASSERT_TRUE(first.Init(dir.path().string(), config));
  EXPECT_EQ(sdktest::QueryInt(path, "SELECT running FROM vantor_events"), 0);

  // While the first opener runs, later ones leave the marks alone.
  {
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
    db.exec("UPDATE vantor_events SET running=1");
  }
  // first is still open, so a running mark may belong to an upload in progress.
  RequestStorage second;
  ASSERT_TRUE(second.Init(dir.path().string(), config));
  EXPECT_EQ(sdktest::QueryInt(path, "SELECT running FROM vantor_events"), 1);
}

// The event store's folder reached through a link that the user planted (a
// junction on Windows): an elevated process opens no database there. An
// unelevated one only writes where its user may write anyway.
TEST(StorageMarks, AFolderBehindALinkGetsNoDatabaseWhenElevated) {
  GetSdkState().log_silenced = true;
  testsupport::LinkedTempDir linked;
  ASSERT_TRUE(linked.made());
  VantorConfig config;
  config.app_key = testsupport::UniqueName("L");
  RequestStorage elevated;
  EXPECT_FALSE(elevated.Init(linked.path().string(), config));
  // Looks in the link's target, where a database written through the link would end up.
  EXPECT_FALSE(std::filesystem::exists(sdktest::DatabasePath(linked.target(), config.app_key)));

  SetProcessElevatedForTesting(false);
  RequestStorage unelevated;
  EXPECT_TRUE(unelevated.Init(linked.path().string(), config));
  // The override would outlast this test, so it is taken back here. The checks above use EXPECT,
  // which does not end the test, so a failed one still lets this line run.
  SetProcessElevatedForTesting(std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(sdktest::DatabasePath(linked.target(), config.app_key)));
}

TEST(StoragePaths, NamesAndBackOffText) {
  VantorConfig config;
  config.app_key = "KEY";
  // A separator is added only where a folder is given and does not end in one.
  EXPECT_EQ(StorageFilePath("C:\\db", config), "C:\\db\\bc_KEY_0e.db");
  EXPECT_EQ(StorageFilePath("C:\\db\\", config), "C:\\db\\bc_KEY_0e.db");
  EXPECT_EQ(StorageFilePath("", config), "bc_KEY_0e.db");
  config.db_folder = "D:\\here";
  EXPECT_EQ(StorageFolder(config), "D:\\here");
  config.db_folder.clear();
  EXPECT_NE(StorageFolder(config).find("\\Morvath\\vantor"), std::string::npos);
  // 100 is the current time in seconds, the unit in which last_upload_failed_time is stored.
  EXPECT_EQ(BackoffCondition(100),
            " ( 100 - last_upload_failed_time )  >  POWER(  ( report_count - 3 + 1 ) ,  2  ) ");
}
