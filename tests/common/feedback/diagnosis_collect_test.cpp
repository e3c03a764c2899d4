/*
 * Checks which logs are gathered for a diagnosis bundle and under which names. The collectors
 * search different sources but write into one output folder, where a tag in front of the file name
 * tells the source and keeps equal names apart. The tests build small folder trees, run the
 * collectors and compare the names that arrive. The last tests cover the generated diagnosis.log
 * and the export of event logs, whose content depends on the machine and is checked only where it
 * is fixed.
 */
#include "common/feedback/diagnosis_collect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#include "diagnosis_test_env.h"
#include "platform/file_tree.h"
#include "support/test_support.h"
#include "support/unix_link.h"

namespace fs = std::filesystem;
using testsupport::WriteFile;

namespace {

// Lists one level only, folders included, so a subfolder that should have been flattened would
// show up. The set makes the order of the listing irrelevant.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(WideToUtf8(entry.path().filename().wstring()));
  return names;
}

}  // namespace

TEST(DiagnosisCollect, LogFileFilterAndVersionFolderNames) {
  // The comparison is case-sensitive, and ".log" has to be the end of the name, so "a.log.bak" is
  // refused. Some names are taken without a log extension.
  const std::pair<const char*, bool> files[] = {
      {"a.log", true},         {"a.xlog", true},        {"logcatd.1", true},
      {"tombstone_00", true},  {"context_menu", true},  {"crash.txt", false},
      {"A.LOG", false},        {"a.log.bak", false},    {"Tombstone_00", false},
  };
  for (const auto& [name, wanted] : files) EXPECT_EQ(IsLogFileName(name), wanted) << name;

  // Exactly four groups of digits with single dots between them; an empty group as in "1..3.4"
  // does not count.
  const std::pair<const char*, bool> folders[] = {
      {"1.2.3.4", true},  {"5.2.1.1234", true}, {"1.2.3", false},   {"v1.2.3.4", false},
      {"1.2.3.4.5", false}, {"1.2.3.4a", false}, {"1..3.4", false}, {"", false},
  };
  for (const auto& [name, wanted] : folders) EXPECT_EQ(IsVersionFolderName(name), wanted) << name;
  EXPECT_FALSE(IsVersionFolderName(std::string(20000, '1')));  // long names stay safe
}

TEST(DiagnosisCollect, SystemCpuUsageComparesWithThePreviousSample) {
  // Hold the previous sample between calls and are updated by each, so the three calls below
  // depend on their order.
  uint64_t idle = 0, total = 0;
  // Idle, kernel and user time, where kernel time includes the idle time: 800 + 200 = 1000 in
  // total with 250 idle leaves 75 percent busy.
  EXPECT_EQ(SystemCpuUsageFrom(250, 800, 200, idle, total), 75);  // since boot
  EXPECT_EQ(SystemCpuUsageFrom(350, 1000, 400, idle, total), 75);  // 100 idle of 400
  // The same sample again gives a difference of 0, which cannot be divided by; the result is then
  // 100.
  EXPECT_EQ(SystemCpuUsageFrom(350, 1000, 400, idle, total), 100);  // no time passed
}

TEST(DiagnosisCollect, CopiesTaggedLogsIntoOneFlatFolder) {
  DiagnosisTestEnv env;
  const fs::path out = env.temp() / L"out";
  fs::create_directories(out);
  const fs::path app = env.temp() / L"app";
  WriteFile(app / L"1.2.3.4" / L"logs" / L"client.log", "a");
  // Subfolders are searched, but their names are lost: the file lands directly in the output
  // folder with the version as its tag.
  WriteFile(app / L"1.2.3.4" / L"logs" / L"sub" / L"tombstone_00", "b");
  WriteFile(app / L"1.2.3.4" / L"logs" / L"crash.txt", "c");
  // This folder and the next are not four-part versions, so their logs are left out although the
  // file names would do.
  WriteFile(app / L"1.2.3" / L"logs" / L"old.log", "d");
  WriteFile(app / L"v1.2.3.4" / L"logs" / L"old.log", "e");
  CollectProductLogs(app.wstring(), out.wstring());

  WriteFile(env.product_temp() / L"launcher.log", "f");
  // The general filter refuses a name ending in ".bak", but this one is expected in the output:
  // logs in the temporary folder are chosen by a rule of their own.
  WriteFile(env.product_temp() / L"QuorvexAiAssistant.log.bak", "g");
  CollectTempLogs(out.wstring());

  // Setup folders of the same name: the first copy stays.
  WriteFile(env.data_root() / L"Component" / L"x" / L"logs" / L"setup.log", "h");
  // The tag is the folder directly above "logs", which is "x" here as well, so both files want the
  // name "[setup-x]setup.log".
  WriteFile(env.data_root() / L"Component" / L"y" / L"x" / L"logs" / L"setup.log", "i");
  CollectSetupLogs(out.wstring());

  // A source folder that does not exist adds nothing and is no error.
  CollectLogs("[none]", (env.temp() / L"absent").wstring(), out.wstring());

  EXPECT_EQ(Names(out), (std::set<std::string>{
                            "[quorvex-1.2.3.4]client.log",
                            "[quorvex-1.2.3.4]tombstone_00",
                            "[temp-launcher]launcher.log",
                            "[temp-aiassistant]QuorvexAiAssistant.log.bak",
                            "[setup-x]setup.log",
                        }));
  const std::string setup = testsupport::ReadFile(out / L"[setup-x]setup.log");
  // Which of the two comes first depends on the order of the folder listing, so either content is
  // right.
  EXPECT_TRUE(setup == "h" || setup == "i");
}

TEST(DiagnosisCollect, FolderNamedLikeALogComesWithTheFilesDirectlyInIt) {
  DiagnosisTestEnv env;
  const fs::path out = env.temp() / L"out";
  fs::create_directories(out);
  const fs::path logs = env.temp() / L"logs";
  WriteFile(logs / L"dump.log" / L"a.txt", "a");
  WriteFile(logs / L"dump.log" / L"b.bin", "b");
  // The matching folder is taken with its direct files whatever their names, but not with its
  // subfolders. This log deeper down is found by its own name and lands flat beside the folder.
  WriteFile(logs / L"dump.log" / L"deep" / L"c.log", "c");
  CollectLogs("[aow]", logs.wstring(), out.wstring());

  EXPECT_EQ(Names(out), (std::set<std::string>{"[aow]dump.log", "[aow]c.log"}));
  EXPECT_EQ(Names(out / L"[aow]dump.log"), (std::set<std::string>{"a.txt", "b.bin"}));
  EXPECT_EQ(testsupport::ReadFile(out / L"[aow]dump.log" / L"b.bin"), "b");
  EXPECT_EQ(testsupport::ReadFile(out / L"[aow]c.log"), "c");
}

TEST(DiagnosisCollect, SetupTagsKeepTheFolderNameAsItIs) {
  DiagnosisTestEnv env;
  const fs::path out = env.temp() / L"out";
  fs::create_directories(out);
  // An accented Latin letter, two Chinese characters and plain ASCII: a conversion through the
  // system's code page could damage the first two. Each file holds its folder's name, so its
  // content tells where it came from.
  for (const char* name : {"Comp\xc3\xa9", "\xe7\xbb\x84\xe4\xbb\xb6", "Plain"}) {
    WriteFile(env.data_root() / L"Component" / Utf8ToWide(name) / L"logs" / L"setup.log", name);
  }
  CollectSetupLogs(out.wstring());

  EXPECT_EQ(Names(out), (std::set<std::string>{"[setup-Comp\xc3\xa9]setup.log",
                                               "[setup-\xe7\xbb\x84\xe4\xbb\xb6]setup.log",
                                               "[setup-Plain]setup.log"}));
  EXPECT_EQ(testsupport::ReadFile(out / Utf8ToWide("[setup-Comp\xc3\xa9]setup.log")), "Comp\xc3\xa9");
}

// The sources lie in folders their users can write. A link planted there,
// to a folder or as the source itself, is neither entered nor copied: the
// bundle is the user's to read, what the link leads to may not be. Wine
// shows links to folders (Unix symbolic links); links to files through the
// probe.
TEST(DiagnosisCollect, LinksInTheSourcesAreNeitherEnteredNorCopied) {
  DiagnosisTestEnv env;
  const fs::path out = env.temp() / L"out";
  fs::create_directories(out);
  const fs::path elsewhere = env.temp() / L"elsewhere";
  // The link target is laid out so that each kind of search would find something there: a log at
  // the top, a "logs" folder as in a version folder, and a component with a setup log.
  WriteFile(elsewhere / L"secret.log", "secret");
  WriteFile(elsewhere / L"logs" / L"client.log", "secret");
  WriteFile(elsewhere / L"x" / L"logs" / L"setup.log", "secret");

  const fs::path logs = env.temp() / L"logs";
  WriteFile(logs / L"own.log", "own");
  WriteFile(logs / L"marked.log", "marked");
  // The four links cover the places where a search could go astray: inside a source, as the source
  // itself, among the components and in place of a version folder.
  const testsupport::UnixLink in_logs(logs / L"planted", elsewhere);
  const testsupport::UnixLink as_source(env.temp() / L"AndroidEmulator", elsewhere);
  fs::create_directories(env.data_root() / L"Component");
  const testsupport::UnixLink in_components(env.data_root() / L"Component" / L"linked", elsewhere);
  const fs::path app = env.temp() / L"app";
  fs::create_directories(app);
  const testsupport::UnixLink as_version(app / L"1.2.3.4", elsewhere);
  WriteFile(env.product_temp() / L"launcher.log", "marked");
  for (const auto* link : {&in_logs, &as_source, &in_components, &as_version})
    ASSERT_TRUE(link->made()) << link->path();
  // These are ordinary files with names the collectors would take. Only the probe calls them
  // links, so leaving them out shows that it was asked.
  const std::set<std::wstring> marked = {(logs / L"marked.log").wstring(),
                                         (env.product_temp() / L"launcher.log").wstring()};
  platform::SetReparsePointProbeForTesting(
      [&](const std::wstring& path) { return marked.count(fs::path(path).wstring()) != 0; });

  CollectLogs("[aow]", logs.wstring(), out.wstring());
  CollectLogs("[render]", as_source.path().wstring(), out.wstring());
  CollectSetupLogs(out.wstring());
  CollectProductLogs(app.wstring(), out.wstring());
  CollectTempLogs(out.wstring());
  // The probe refers to a local set, so it has to be removed before the test ends; a later call
  // would read a destroyed object.
  platform::SetReparsePointProbeForTesting({});

  // The one plain log must arrive, which shows that the collectors worked and did not simply
  // refuse everything.
  EXPECT_EQ(Names(out), (std::set<std::string>{"[aow]own.log"}));
}

TEST(DiagnosisCollect, DiagnosisLogLinesInOrder) {
  DiagnosisTestEnv env;
  BuildDiagnosisLog(env.temp().wstring());
  std::istringstream in(testsupport::ReadFile(env.temp() / L"diagnosis.log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // text mode on Windows
    lines.push_back(line);
  }
  ASSERT_GT(lines.size(), 15u);

  size_t i = 0;
  EXPECT_TRUE(lines[i++].starts_with("CPU: "));
  EXPECT_TRUE(lines[i++].starts_with("windows version: "));
  EXPECT_EQ(lines[i++], "GPU: ");
  std::set<std::string> adapters;
  while (i < lines.size() && !lines[i].starts_with("MainVersion: ")) adapters.insert(lines[i++]);
  EXPECT_FALSE(adapters.empty());
  // Makes sure the lines read by index below exist before they are touched.
  ASSERT_LT(i + 8, lines.size());
  EXPECT_EQ(lines[i++], "MainVersion: 1.0.0.0");
  EXPECT_EQ(lines[i++], "QuorvexVersion: 1.0.0.0");
  EXPECT_EQ(lines[i++], "ImageVersion: 1.0.0.0");
  EXPECT_EQ(lines[i++], "FerrunVersion: 1.0.0.0");
  // The id itself depends on the machine, so only the length of 32 characters after the label is
  // checked.
  EXPECT_EQ(lines[i++].size(), std::string("GUID: ").size() + 32);
  EXPECT_EQ(lines[i++], "ChannelId: 2000");
  EXPECT_EQ(lines[i++], "env detect desc: ");
  // Counted from the end, because the number of lines between the fixed head and these four is
  // left open.
  const size_t tail = lines.size() - 4;
  EXPECT_EQ(lines[tail], "FerrunHeadless.exe cpu:-1 private memory:0");
  EXPECT_EQ(lines[tail + 1], "Quorvex.exe cpu:-1 private memory:0");
  EXPECT_EQ(lines[tail + 2], "QuorvexStore.exe cpu:-1 private memory:0");
  EXPECT_TRUE(lines[tail + 3].starts_with("system cpu usage:"));
}

TEST(DiagnosisCollect, FailedEventLogExportSaysSoOnStandardOutput) {
  DiagnosisTestEnv env;
  testing::internal::CaptureStdout();
  ExportEventLogs(env.temp().wstring());
  // Ends the capture before the checks, so that their own messages reach the console.
  const std::string out = testing::internal::GetCapturedStdout();
  // Wine cannot export event logs; Windows writes both files.
  int failures = 0;
  // A file that is missing counts as a failed export, so the test holds on systems with and
  // without a working export.
  for (const wchar_t* file : {L"Application.evtx", L"System.evtx"}) failures += !fs::exists(env.temp() / file);
  int lines = 0;
  // Counts how often the message occurs, moving on by one character after each hit. One message is
  // expected for each missing file and none for a written one.
  for (size_t at = out.find("EvtExportLog failed for initial export with "); at != std::string::npos;
       at = out.find("EvtExportLog failed for initial export with ", at + 1))
    ++lines;
  EXPECT_EQ(lines, failures) << out;
}
