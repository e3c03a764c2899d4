// The SDK across processes: a restart delivers what an earlier run kept, a
// killed run loses no stored event, and the SDK log of the debug mode.
#include "collector_control.h"
#include "sdk_test_support.h"
#include "support/named_event.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <sstream>

namespace {

// The five positional arguments come in the order the helper reads them, with `flags` last so that
// callers can append more. Program and folder are quoted because paths may contain blanks; the app
// key is not, so it must have none.
std::wstring HelperCommand(const std::filesystem::path& exe, const std::string& app_key,
                           const std::filesystem::path& db, int port, int count, int wait_ms,
                           const std::wstring& flags = L"") {
  return L"\"" + exe.wstring() + L"\" " + std::wstring(app_key.begin(), app_key.end()) + L" \"" +
         db.wstring() + L"\" " + std::to_wstring(port) + L" " + std::to_wstring(count) + L" " +
         std::to_wstring(wait_ms) + L" " + flags;
}

std::filesystem::path Helper() { return testsupport::ProgramDir() / "vantor_report_helper.exe"; }

// Looks at the first event of each record and skips records without events. The set hides repeats,
// so an event uploaded twice still counts as delivered once.
std::set<std::string> DeliveredNumbers(const nlohmann::json& records) {
  std::set<std::string> numbers;
  for (const auto& record : records)
    if (record.contains("events")) numbers.insert(record["events"][0]["params"]["n"].get<std::string>());
  return numbers;
}

// getline removes the line feed but leaves the carriage return, which is why the log checks below
// expect "\r" at the end.
std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::istringstream in(testsupport::ReadFile(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Widens character by character, which is right for ASCII names only.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Runs a reporter (`command`, whose wait is its bound) until the collector
// got `uploads` requests from it, then lets it stop with its store drained;
// its exit code.
int RunUntilUploaded(const std::wstring& command, int port, size_t uploads) {
  // Must exist before the reporter starts: the helper opens the event by name and exits with 4 if
  // it is not there.
  NamedEvent quit;
  testsupport::ChildProcess reporter(command + L" drain quit=" + Wide(quit.name()));
  const size_t got = collector::WaitForRecords(port, uploads, std::chrono::seconds(45)).size();
  EXPECT_GE(got, uploads) << "uploads the collector got";
  // Set even when too few uploads came, so that the reporter ends instead of sitting out its wait.
  quit.Set();
  // Draining gets a deadline of its own once the event is set, with the callers here 45 seconds,
  // so 60 seconds leave room for it and the shutdown.
  return reporter.Wait(60000);
}

class ReportProcessTest : public ::testing::Test {
 protected:
  std::filesystem::path Database() const { return sdktest::DatabasePath(db.path(), app_key); }
  // The default "1" is an SQL condition that holds for every row, so Rows() counts the whole
  // store.
  int64_t Rows(const std::string& where = "1") {
    return sdktest::QueryInt(Database(),
                             "SELECT COUNT(*) FROM vantor_events WHERE " + where);
  }
  testsupport::TempDir db;
  std::string app_key = testsupport::UniqueName("P");
};

}  // namespace

TEST_F(ReportProcessTest, EventsKeptWhileTheCollectorRefusedAreDeliveredAfterARestart) {
  const int port = collector::Listen("refuse");
  ASSERT_NE(port, 0);
  // No "drain" here, as a refused store would not empty. The 4000 ms must be enough for
  // report_count to reach 3 and running to return to 0 on all five rows.
  ASSERT_EQ(testsupport::RunProcess(HelperCommand(Helper(), app_key, db.path(), port, 5, 4000)), 0);
  EXPECT_EQ(Rows(), 5);
  EXPECT_EQ(Rows("report_count = 3 AND running = 0"), 5);

  collector::SetMode(port, "ok");
  // The count of 0 reports nothing new, so each number delivered in this run comes from the store
  // of the first.
  ASSERT_EQ(testsupport::RunProcess(HelperCommand(Helper(), app_key, db.path(), port, 0, 45000, L"drain")), 0);
  EXPECT_EQ(DeliveredNumbers(collector::Records(port)),
            (std::set<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(Rows(), 0);
}

TEST_F(ReportProcessTest, KillingTheReportingProcessLosesNoStoredEvent) {
  const int port = collector::Listen("hang");
  ASSERT_NE(port, 0);
  // The store is read only once the reporter's SDK is up: a read while the
  // SDK sets the store up makes it go on without one.
  NamedEvent up;
  // With "stay" the helper sleeps without end after reporting, so it cannot stop the SDK in an
  // orderly way; only the kill ends it.
  testsupport::ChildProcess reporter(
      HelperCommand(Helper(), app_key, db.path(), port, 8, 0, L"stay up=" + Wide(up.name())));
  ASSERT_TRUE(reporter.started());
  const auto ended = [&] { return reporter.Ended(); };
  // WaitUntil also returns when the reporter has ended, to save the rest of the 20 seconds, so the
  // condition itself is asked again. This needs the event to stay set after a successful wait.
  const bool sdk_up =
      sdktest::WaitUntil([&] { return up.Wait(0) || ended(); }, std::chrono::seconds(20)) &&
      up.Wait(0);
  // Killed once every event is stored and uploads are in the air.
  const bool stored =
      sdk_up &&
      sdktest::WaitUntil([&] { return Rows() == 8 || ended(); }, std::chrono::seconds(20)) &&
      Rows() == 8;
  // Read before the kill, which would replace the reporter's own code; 259 (STILL_ACTIVE) means it
  // was still running.
  DWORD exit_code = 0;
  ::GetExitCodeProcess(reporter.handle(), &exit_code);
  // A failed ASSERT leaves the test at once, so the reporter has to be killed first; the same goes
  // for in_flight below.
  if (!stored) reporter.Kill(9);
  ASSERT_TRUE(stored) << "the SDK up " << sdk_up << ", rows " << Rows()
                      << ", the reporter's exit code " << exit_code;
  const bool in_flight = collector::WaitForRecords(port, 2).size() >= 2;
  reporter.Kill(9);
  ASSERT_TRUE(in_flight);

  collector::SetMode(port, "ok");
  ASSERT_EQ(testsupport::RunProcess(HelperCommand(Helper(), app_key, db.path(), port, 0, 45000, L"drain")), 0);
  std::set<std::string> expected;
  for (int i = 0; i < 8; ++i) expected.insert(std::to_string(i));
  // Includes the events whose uploads hung when the reporter was killed: they must still be in the
  // store to be sent again.
  EXPECT_EQ(DeliveredNumbers(collector::Records(port)), expected);
  EXPECT_EQ(Rows(), 0);
}

TEST_F(ReportProcessTest, DebugModeWritesTheSdkLogNextToTheProgram) {
  const int port = collector::Listen("ok");
  testsupport::TempDir program_dir;
  const auto exe = program_dir / "reporter.exe";
  // The log is written next to the program, so a copy in a temporary folder gives the test a log
  // of its own.
  std::filesystem::copy_file(Helper(), exe);

  ASSERT_EQ(testsupport::RunProcess(HelperCommand(exe, app_key, db.path(), port, 1, 300)), 0);
  EXPECT_FALSE(std::filesystem::exists(program_dir / "vantor_report.log"));

  // "big" adds an event with 90000 characters of noise, more than the 65535 a 16-bit length can
  // count. It is reported before helper_event, so the later upload also shows that the dropped
  // event does not block the next.
  ASSERT_EQ(RunUntilUploaded(HelperCommand(exe, app_key, db.path(), port, 1, 45000, L"debug big"), port, 1), 0);
  const auto lines = Lines(program_dir / "vantor_report.log");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines.front().find("][Info][log.cpp:Vantor::Logger::Start@:"), std::string::npos)
      << lines.front();
  EXPECT_NE(lines.front().find("] Start...\r"), std::string::npos) << lines.front();
  EXPECT_EQ(lines.front().find(" [tid="), 23u);  // "YYYY-MM-DD hh:mm:ss:mmm"
  // The closing line has no "[tid=" part: after the 23 characters of time comes the text itself.
  EXPECT_EQ(lines.back().substr(23), " End...\r");
  // Collected over all lines, since the test does not fix the order in which they appear.
  bool init_line = false, sent_line = false, dropped_line = false;
  for (const auto& line : lines) {
    // An event too large for the frame's 16-bit length is dropped, not sent garbled.
    dropped_line |= line.find("][Error][vantor_client.cpp:VantorClient::Report@:") != std::string::npos &&
                    line.find("MakeVantorRequest FAILED. event_code: big_event") != std::string::npos;
    init_line |= line.find("[vantor_client.cpp:VantorClient::InitSDK@:") != std::string::npos &&
                 line.find("sdk init debug:true, db path:" + db.path().string()) != std::string::npos;
    sent_line |= line.find("Request_Succeed, event_code=helper_event, log_id=") != std::string::npos;
  }
  EXPECT_TRUE(init_line);
  EXPECT_TRUE(sent_line);
  EXPECT_TRUE(dropped_line);
  for (const auto& record : collector::Records(port)) {
    EXPECT_FALSE(record.contains("error")) << record.dump().substr(0, 200);
    if (record.contains("events")) {
      EXPECT_EQ(record["events"][0]["event_code"], "helper_event");
    }
  }
  // The debug key names the database.
  EXPECT_TRUE(std::filesystem::exists(db / "bc_ZXCVBRTPLMW93847_0e.db"));
}

TEST_F(ReportProcessTest, AnOversizedLogIsMovedAsideAfterTheFirstBatch) {
  const int port = collector::Listen("ok");
  testsupport::TempDir program_dir;
  const auto exe = program_dir / "reporter.exe";
  std::filesystem::copy_file(Helper(), exe);
  // Nine megabytes are over the size at which the log is moved aside. The old backup below must be
  // replaced by it, not kept or added to.
  const std::string filler(9 * 1024 * 1024, 'x');
  testsupport::WriteFile(program_dir / "vantor_report.log", filler);
  testsupport::WriteFile(program_dir / "vantor_report.log.bak", "old backup");

  ASSERT_EQ(RunUntilUploaded(HelperCommand(exe, app_key, db.path(), port, 1, 45000, L"debug"), port, 1), 0);
  const std::string backup = testsupport::ReadFile(program_dir / "vantor_report.log.bak");
  EXPECT_EQ(backup.substr(0, 16), filler.substr(0, 16));
  // The start line was appended to the oversized log before the move, so it ends up in the backup,
  // while the end line goes to the new, small file. Together they show that the move happens
  // during the run.
  EXPECT_NE(backup.find("Start..."), std::string::npos);
  const std::string current = testsupport::ReadFile(program_dir / "vantor_report.log");
  EXPECT_LT(current.size(), 100000u);
  EXPECT_NE(current.find(" End..."), std::string::npos);
}
