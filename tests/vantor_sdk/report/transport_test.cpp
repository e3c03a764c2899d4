// The SDK end to end in this process: VantorClient::Report, the event store,
// the transport and the TCP upload, against the loopback test collector.
#include "report/request_packing.h"
#include "report/vantor_request.h"
#include "report/vantor_client.h"

#include "collector_control.h"
#include "sdk_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Each test gets its own app_key and temporary folder, so the store database and the counter INI
// of one test are not seen by another. Start must come before the first Report that is to be
// uploaded, because it picks the collector, sets the endpoint and brings the SDK up.
class TransportTest : public ::testing::Test {
 protected:
  void Start(const std::string& mode, int32_t uploader_kind = 1, bool storage = true) {
    port = collector::Listen(mode);
    ASSERT_NE(port, 0) << "the test collector is not running";
    SetCollectorEndpoint("127.0.0.1", static_cast<uint16_t>(port));
    VantorConfig config;
    config.app_key = app_key;
    config.db_folder = db_dir.path().string();
    config.uploader_kind = uploader_kind;
    config.storage_enabled = storage;
    // The endpoint is already set at this point, so nothing the SDK uploads after its start can go
    // to another address.
    VantorClient::InitSDK(config);  // returns once the store is set up
    if (storage) ASSERT_TRUE(sdktest::StoreIsSetUp(Database())) << "the SDK has no store";
  }
  std::filesystem::path Database() const { return sdktest::DatabasePath(db_dir.path(), app_key); }
  // Counts rows by opening the database file itself, not through the SDK, so it also works after
  // UninitSDK. The text goes into the SQL unchanged, and the default "1" is true for every row.
  int64_t Rows(const std::string& where = "1") {
    return sdktest::QueryInt(Database(),
                             "SELECT COUNT(*) FROM vantor_events WHERE " + where);
  }
  // Runs while db_dir still exists, so the SDK has stopped before the folder object goes away. It
  // also runs after a test that has called UninitSDK itself, so a second stop must do no harm.
  void TearDown() override { VantorClient::UninitSDK(); }

  testsupport::TempDir db_dir;
  std::string app_key = testsupport::UniqueName("T");
  int port = 0;
};

// Takes the first event of each record and puts the events in reporting order, since uploads may
// arrive in any order. seq is text and is compared as a number: as strings "10" would sort before
// "9". A record without events is dropped, so callers check the record count beforehand.
std::vector<nlohmann::json> EventsBySeq(const nlohmann::json& records) {
  std::vector<nlohmann::json> events;
  for (const auto& record : records) {
    EXPECT_FALSE(record.contains("error")) << record.dump();
    if (record.contains("events")) events.push_back(record["events"][0]);
  }
  std::sort(events.begin(), events.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
    return std::stoll(a["params"]["seq"].get<std::string>()) <
           std::stoll(b["params"]["seq"].get<std::string>());
  });
  return events;
}

}  // namespace

TEST_F(TransportTest, ReportedEventsReachTheCollectorAndLeaveTheStore) {
  // The persistent counter continues from what the INI file holds.
  const std::string exe = "vantor_transport_tests.exe";
  // Has to be written before Start, so that the SDK finds 41 when it first reads the counter. The
  // section is named after the running program, which ties this test to its file name.
  testsupport::WriteFile(sdktest::CounterIniPath(app_key), "[" + exe + "]\r\nlogid=41\r\n");
  Start("ok");
  VantorClient::set_common_params({{"channel", "c1"}});
  VantorClient::Report("ev_a", {{"x", "1&2"}, {"line", "a\r\nb"}}, Vantor::RequestPriority::kNormal);
  VantorClient::Report("ev_b", {}, Vantor::RequestPriority::kNormal);
  VantorClient::Report("ev_c", {}, Vantor::RequestPriority::kNormal);

  auto records = collector::WaitForRecords(port, 3);
  ASSERT_EQ(records.size(), 3u);
  const auto events = EventsBySeq(records);
  const nlohmann::json attributes = {{"sdk_platform", "2"}, {"encr_type", "rsapost"},
                                     {"version", "v2"},     {"cmd", "request_v2"},
                                     {"plexo_version", "3.0"}, {"TYPE_COMPRESS", "2"}};
  // These values are the same for every upload, so the records can be checked in order of arrival;
  // only the events need sorting.
  for (const auto& record : records) {
    EXPECT_EQ(record["attributes"], attributes);
    EXPECT_EQ(record["session_key"], GetSessionKey().plain);
    EXPECT_EQ(record["package"]["0"], 2);
    EXPECT_EQ(record["package"]["app_key"], app_key);
    EXPECT_EQ(record["package"]["version"], "1.1.2.3");
    EXPECT_EQ(record["package"]["platform"], "win");
  }
  const char* codes[] = {"ev_a", "ev_b", "ev_c"};
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& params = events[i]["params"];
    EXPECT_EQ(events[i]["event_code"], codes[i]);
    EXPECT_EQ(params["event_code"], codes[i]);
    EXPECT_EQ(params["seq"], std::to_string(i));
    // The stored counter is raised before use: after 41 the events get 42, 43 and 44, while seq
    // starts at 0 and is raised after use.
    EXPECT_EQ(params["A100"], std::to_string(42 + i));
    EXPECT_EQ(params["A3"], VantorClient::VantorDeviceId());
    EXPECT_EQ(params["A50"], params["A3"]);
    EXPECT_EQ(params["A67"], exe);
    EXPECT_EQ(params["report_count"], "0");
    EXPECT_EQ(params["channel"], "c1");
    // The same time travels twice, as a number in the event and as text in its params, and the two
    // must agree.
    EXPECT_EQ(std::to_string(events[i]["event_time"].get<int64_t>()), params["event_time"]);
    EXPECT_EQ(events[i]["field8"], 1);
    EXPECT_EQ(events[i]["field9"], 1);
  }
  // The ampersand becomes %26 between the untouched digits, so "1&2" turns into "1", "%26", "2".
  EXPECT_EQ(events[0]["params"]["x"], "1%262");
  // CR and LF each become one space, which is why two spaces stand between the letters.
  EXPECT_EQ(events[0]["params"]["line"], "a  b");
  // Polls, because the collector may show a record before the SDK has handled the answer and
  // removed the row.
  EXPECT_TRUE(sdktest::WaitUntil([&] { return Rows() == 0; })) << Rows() << " rows left";
}

TEST_F(TransportTest, ARefusedEventIsTriedThreeTimesThenRestsInTheStore) {
  Start("fail");
  VantorClient::Report("ev_refused", {}, Vantor::RequestPriority::kNormal);
  auto records = collector::WaitForRecords(port, 3);
  ASSERT_GE(records.size(), 3u);
  std::vector<std::string> counts;
  // Each attempt carries the number of failures before it, so three attempts give 0, 1 and 2. The
  // counts are sorted because the order of the records is not part of the check.
  for (size_t i = 0; i < 3; ++i) counts.push_back(records[i]["events"][0]["params"]["report_count"]);
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<std::string>{"0", "1", "2"}));
  // (A slow machine may already have seen the store select it again.)
  EXPECT_TRUE(sdktest::WaitUntil([&] { return Rows("report_count >= 3 AND running = 0") == 1; }));
  EXPECT_EQ(Rows("last_upload_failed_time > 0"), 1);
}

TEST_F(TransportTest, AnswersThatDoNotDecodeCountAsAccepted) {
  Start("ok");
  struct Case {
    const char* mode;
    // True when the row must stay in the store after its attempts, false when one delivery must
    // remove it.
    bool kept;
  } cases[] = {{"silent", false}, {"garbage", false}, {"fail", true}, {"refuse", true}};
  for (const auto& c : cases) {
    const int case_port = collector::Listen(c.mode);
    // The endpoint changes while the SDK is running, so each event goes to the collector of its
    // own case.
    SetCollectorEndpoint("127.0.0.1", static_cast<uint16_t>(case_port));
    // A code per case keeps the row counts apart: the rows of the kept cases stay in the same
    // database.
    const std::string code = std::string("ev_") + c.mode;
    VantorClient::Report(code, {}, Vantor::RequestPriority::kNormal);
    const std::string where = "event_code = '" + code + "'";
    if (c.kept) {
      EXPECT_TRUE(sdktest::WaitUntil([&] { return Rows(where + " AND report_count >= 3") == 1; }))
          << c.mode;
    } else {
      // Waiting for the record first proves that the row went because of a delivery and not
      // because the event was never stored.
      EXPECT_EQ(collector::WaitForRecords(case_port, 1).size(), 1u) << c.mode;
      EXPECT_TRUE(sdktest::WaitUntil([&] { return Rows(where) == 0; })) << c.mode;
    }
  }
}

TEST_F(TransportTest, TheHttpUploaderKeepsEveryEventInTheStore) {
  // With this uploader the attempts are counted as failures, up to report_count 3, though the
  // collector is listening and would accept the event.
  Start("ok", /*uploader_kind=*/2);
  VantorClient::Report("ev_http", {}, Vantor::RequestPriority::kNormal);
  EXPECT_TRUE(sdktest::WaitUntil([&] { return Rows("report_count >= 3 AND running = 0") == 1; }));
  // Checked only after the attempts are over, so an upload that did get through would show up
  // here.
  EXPECT_EQ(collector::Records(port).size(), 0u);
}

TEST_F(TransportTest, StopWhileAnUploadHangsEndsInBoundedTime) {
  Start("hang");
  VantorClient::Report("ev_hang", {}, Vantor::RequestPriority::kNormal);
  // The stop must hit an upload that is under way. Once the collector has the record, the request
  // has been sent and the SDK is waiting for an answer that does not come.
  ASSERT_EQ(collector::WaitForRecords(port, 1).size(), 1u);
  const auto start = std::chrono::steady_clock::now();
  VantorClient::UninitSDK();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(10));
  // Its continuation never ran: the row stays marked for the next process.
  EXPECT_EQ(Rows("running = 1"), 1);
  // Events after the stop are not sent.
  VantorClient::Report("ev_late", {}, Vantor::RequestPriority::kNormal);
  // An absence cannot be polled for, so the test gives a late event half a second in which it
  // could wrongly reach the store.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Rows("event_code = 'ev_late'"), 0);
}

TEST_F(TransportTest, WithoutTheStoreEventsAreSentFromMemory) {
  // Start skips its store check here, since no database is expected; the last line of the test
  // confirms that none was created.
  Start("ok", 1, /*storage=*/false);
  VantorClient::Report("ev_memory", {}, Vantor::RequestPriority::kNormal);
  auto records = collector::WaitForRecords(port, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["events"][0]["event_code"], "ev_memory");
  EXPECT_FALSE(std::filesystem::exists(sdktest::DatabasePath(db_dir.path(), app_key)));
}

// Whatever the collector sends, an upload ends: an answer that keeps coming
// in small pieces, each well within the time-out of one read, and one far
// larger than any answer of the collector both fail it; an answer of fair
// size, or none, does not.
TEST(TcpUploaderTest, AnAnswerWithoutEndOrBoundFailsTheUpload) {
  struct Case {
    const char* mode;
    bool sent;
    // Compared only when the upload succeeds; for the failing cases the 0 is a filler and the
    // content of the response is left open.
    size_t answer_size;
  } cases[] = {
      {"silent", true, 0},
      {"flood:60000", true, 60000},
      {"flood:4194304", false, 0},
      {"trickle:100", false, 0},
  };
  for (const auto& c : cases) {
    const int port = collector::Listen(c.mode);
    ASSERT_NE(port, 0) << "the test collector is not running";
    // A new uploader and an empty response for each case, so nothing left from one answer can
    // affect the next.
    TcpUploader uploader;
    std::string response;
    EXPECT_EQ(uploader.Send("127.0.0.1", static_cast<uint16_t>(port), "request", response), c.sent)
        << c.mode;
    if (c.sent) EXPECT_EQ(response.size(), c.answer_size) << c.mode;
  }
}
