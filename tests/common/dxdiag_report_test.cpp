/*
 * Checks how graphics adapters are read from a dxdiag text report, first on stored reports and
 * then through the whole run of the tool. ParseDxdiagReport derives a report name from the running
 * module, has the host start dxdiag with that path and parses the file it finds there.
 * FakeInspectHost takes the place of the tool in the last two tests, so dxdiag itself is never
 * started.
 */
#include "common/dxdiag_report.h"

#include "fake_inspect_host.h"
#include "platform/client_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The check on the open file matters because an unopened stream could pass for a report without
// adapters, which some tests expect. It is an EXPECT since ASSERT cannot be used in a function
// that returns a value.
std::vector<GraphicCardInfo> ParseFixture(const char* name) {
  std::wifstream report{testsupport::FixturesDir() / "dxdiag" / name};
  EXPECT_TRUE(report.is_open()) << name;
  return ParseDxdiagText(report);
}

}  // namespace

TEST(DxdiagReport, ReportFileName) {
  // Each ".exe" becomes "_" and "dxdiag.log" is appended. The match is case-sensitive, so
  // "SETUP.EXE" stays whole, and "a.exe.exe" gets two underscores.
  EXPECT_EQ(DxdiagReportFileName(L"setup.exe"), L"setup_dxdiag.log");
  EXPECT_EQ(DxdiagReportFileName(L"SETUP.EXE"), L"SETUP.EXEdxdiag.log");
  EXPECT_EQ(DxdiagReportFileName(L"a.exe.exe"), L"a__dxdiag.log");
}

TEST(DxdiagReport, AdaptersOfTheDisplaySection) {
  const std::vector<GraphicCardInfo> cards = ParseFixture("intel_then_nvidia.txt");
  ASSERT_EQ(cards.size(), 2u);  // nothing before the section, nothing after "Sound Devices"
  EXPECT_EQ(cards[0].name, " Intel(R) UHD Graphics 630");  // the blank after the colon stays
  EXPECT_EQ(cards[0].manufacturer, " Intel Corporation");
  EXPECT_EQ(cards[0].driver_version, " 31.0.101.2111");
  EXPECT_EQ(cards[0].driver_date, " 7/29/2022 8:00:00 PM");
  EXPECT_EQ(cards[1].name, " NVIDIA GeForce RTX 3060");
  EXPECT_EQ(cards[1].driver_date, " 6/14/2023 8:00:00 PM");
}

TEST(DxdiagReport, RecordCarriesOverAndStrayLines) {
  const std::vector<GraphicCardInfo> cards = ParseFixture("quirks.txt");
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].name, " First");
  EXPECT_EQ(cards[0].manufacturer, " Maker One");  // the stray line before it was ignored
  EXPECT_EQ(cards[0].driver_date, " 3/3/2021");      // no comma: whole value
  EXPECT_EQ(cards[1].name, " Second");
  EXPECT_EQ(cards[1].manufacturer, " Maker One");  // carried over from the block before
  EXPECT_EQ(cards[1].driver_version, " 2.0");
}

TEST(DxdiagReport, ReportsWithoutAdapters) {
  EXPECT_TRUE(ParseFixture("no_section.txt").empty());
  EXPECT_TRUE(ParseFixture("no_date.txt").empty());
}

TEST(DxdiagReport, RunsTheToolIntoTheTemporaryFolder) {
  testsupport::FakeInspectHost host;
  host.module_file = L"C:\\Tools\\setup.exe";
  std::wstring report_path;
  // Plays the tool: the parameters are "/t " and the report path, so dropping three characters
  // leaves the path. The stored report is put there for the parser to find.
  host.run_and_wait = [&](const std::wstring& file, const std::wstring& params) -> uint32_t {
    report_path = params.substr(3);
    testsupport::CopyOver(testsupport::FixturesDir() / "dxdiag" / "nvidia_then_intel.txt",
                               report_path);
    return 0;
  };
  const std::vector<GraphicCardInfo> cards = ParseDxdiagReport();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].name, " NVIDIA GeForce RTX 3060");
  EXPECT_EQ(report_path, ClientPaths::GetTempDir(TempDirKind::kRoot) + L"setup_dxdiag.log");
  const auto runs = host.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].file, L"dxdiag");
  EXPECT_EQ(runs[0].params, L"/t " + report_path);
  EXPECT_EQ(runs[0].timeout_ms, kDxdiagTimeoutMs);  // a hanging dxdiag is not waited for forever
  EXPECT_TRUE(runs[0].end_at_timeout);               // nor left running
  std::filesystem::remove(report_path);
}

TEST(DxdiagReport, FailingTool) {
  testsupport::FakeInspectHost host;
  // The process id makes the report name unique, so that no report left by another test or run
  // lies at that path and gets parsed.
  host.module_file = L"C:\\Tools\\" + std::wstring(L"failing_") +
                     std::to_wstring(::GetCurrentProcessId()) + L".exe";
  // Returns a non-zero code and writes no report; the result has to be an empty list.
  host.run_and_wait = [](const std::wstring&, const std::wstring&) -> uint32_t { return 259; };
  EXPECT_TRUE(ParseDxdiagReport().empty());
}
