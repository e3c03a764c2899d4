#include "common/feedback/diagnosis_bundle.h"
#include "common/feedback/diagnosis_remote_path.h"
#include "common/feedback/diagnosis_upload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include <fmt/xchar.h>

#include "diagnosis_test_env.h"
#include "diagnosis_upload_standin.h"
#include "platform/client_paths.h"
#include "platform/install_logger.h"
#include "platform/windows_helpers.h"
#include "platform/work_folder.h"
#include "support/test_support.h"
#include "support/unix_link.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Keeps the two times apart so that a test can move one without the other: ticks go into the
// names, the monotonic time decides whether the minute is over.
class FakeClock : public DiagnosisClock {
 public:
  int64_t NowTicks() const override { return ticks; }
  std::chrono::steady_clock::time_point Monotonic() const override { return monotonic; }
  // Counted in steps of 100 nanoseconds since 1970: divided by 10,000,000 this is 1,714,500,000
  // seconds, 18:00 UTC on that day.
  int64_t ticks = 17'145'000'000'000'000;  // 2024-04-30
  std::chrono::steady_clock::time_point monotonic{};
};


// Where a copy of the 7-Zip library can lie: where the install stage of an
// elevated installer writes it (its own working folder), in the installed
// client, and where an installer without elevation writes it (the user's
// temporary folder).
enum class LibraryPlace { kWorkFolder, kInstalledClient, kUserTemp };

// A failed ASSERT in here leaves only this helper, not the test that called it. copy_file throws
// if the library is already there, so each place must start without one.
void CopyArchiveLibrary(const DiagnosisTestEnv& env, LibraryPlace place) {
  fs::path folder;
  switch (place) {
    case LibraryPlace::kWorkFolder:
      folder = platform::WorkFolder();
      break;
    case LibraryPlace::kInstalledClient:
      folder = ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication);
      break;
    case LibraryPlace::kUserTemp:
      folder = env.product_temp() / L"install-resources";
      break;
  }
  ASSERT_FALSE(folder.empty());
  fs::create_directories(folder);
  fs::copy_file(testsupport::ProgramDir() / L"7za.dll", folder / L"7za.dll");
}

}  // namespace

TEST(DiagnosisRemotePath, OneBundlePerMinuteAndItsPathWithinTheMinute) {
  DiagnosisTestEnv env;
  FakeClock clock;
  std::vector<DiagnosisUploadJob> jobs;
  const std::string device(32, 'a');
  {
    // The job is copied because the callback owns it and destroys it on return. The vector has no
    // lock: it is read only after the packer is gone, and packs do not overlap.
    DiagnosisPacker packer(clock, [&](std::unique_ptr<DiagnosisUploadJob> job) { jobs.push_back(*job); },
                           device);
    const std::string first = packer.MakeDiagnosisRemotePath();
    const std::regex form(R"(quorvex/diagnosis/\d{4}/\d\d/\d\d/a{32}/(\d+)\.7z)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(first, m, form)) << first;
    EXPECT_EQ(m[1].str(), std::to_string(clock.ticks));
    // Date and file name both come from the same tick value, so the path can be rebuilt from the
    // clock.
    EXPECT_EQ(first, FormatDiagnosisRemotePath(FormatDiagnosisDate(clock.ticks), device, clock.ticks));

    // Within the minute the user gets the path of the bundle that is on its way,
    // even when the wall clock jumps.
    clock.monotonic += 30s;
    clock.ticks += 300'000'000;
    EXPECT_EQ(packer.MakeDiagnosisRemotePath(), first);
    clock.monotonic += 29s;
    // Sets the wall clock back by 90,000 seconds, which is 25 hours. The path still may not
    // change, as only the monotonic time counts.
    clock.ticks -= 900'000'000'000;
    EXPECT_EQ(packer.MakeDiagnosisRemotePath(), first);

    // Makes 30 + 29 + 1 = 60 seconds since the first path. At 59 the old path was still given; at
    // exactly 60 a new one is due.
    clock.monotonic += 1s;
    const std::string second = packer.MakeDiagnosisRemotePath();
    EXPECT_NE(second, first);
    EXPECT_TRUE(second.ends_with("/" + std::to_string(clock.ticks) + ".7z"));
    EXPECT_TRUE(packer.WaitForPacks(5s));
  }
  // The two packs run one after the other, in either order.
  ASSERT_EQ(jobs.size(), 2u);
  std::set<std::wstring> archives;
  std::set<std::string> paths;
  for (const auto& job : jobs) {
    archives.insert(job.archive_path);
    paths.insert(job.remote_path);
  }
  // Written out in full because clock.ticks has moved on since the first path. The local archive
  // carries the same tick value as its remote path.
  EXPECT_EQ(archives.count((env.product_temp() / L"QuorvexDiagnosis-17145000000000000.7z").wstring()), 1u);
  EXPECT_EQ(archives.count(
                (env.product_temp() / fmt::format(L"QuorvexDiagnosis-{}.7z", clock.ticks)).wstring()),
            1u);
  EXPECT_EQ(paths.size(), 2u);
}

TEST(DiagnosisRemotePath, PacksRunOneAtATimeAndShutDownWaitsForThem) {
  FakeClock clock;
  std::atomic<int> running{0}, overlap{0}, done{0};
  DiagnosisPacker packer(
      clock,
      [&](std::unique_ptr<DiagnosisUploadJob>) {
        // Counts each pack that starts while another is still running. The counters are atomic
        // because the callback does not run on the test's thread.
        if (++running > 1) ++overlap;
        // Long enough for packs to meet if they ran side by side, as the calls below come almost
        // at once. One after the other they take about 450 ms, well within the five seconds of
        // waiting.
        std::this_thread::sleep_for(150ms);
        --running;
        ++done;
      },
      std::string(32, 'b'));
  for (int i = 0; i < 3; ++i) {
    packer.MakeDiagnosisRemotePath();
    // Without a full minute between them the later calls would return the first path and start no
    // pack. The ticks move along by the same 60 seconds to give each pack its own name.
    clock.monotonic += 60s;
    clock.ticks += 600'000'000;
  }
  EXPECT_TRUE(packer.WaitForPacks(5s));
  EXPECT_EQ(done.load(), 3);
  EXPECT_EQ(overlap.load(), 0);
}

TEST(DiagnosisBundle, StagingFolderIsJoinedAsAPath) {
  // The number is not part of the staging folder's name, so archives in the same folder share one
  // staging folder. That is why packs must not run side by side.
  EXPECT_EQ(StagingFolderFor(L"C:\\t\\Morvath\\Quorvex\\QuorvexDiagnosis-1.7z"),
            L"C:\\t\\Morvath\\Quorvex\\QuorvexDiagnosis");
  // A doubled separator is reduced to one, while forward slashes in the given path are kept and
  // only the joint is a backslash.
  EXPECT_EQ(StagingFolderFor(L"C:\\t\\\\QuorvexDiagnosis-1.7z"), L"C:\\t\\QuorvexDiagnosis");
  EXPECT_EQ(StagingFolderFor(L"C:/t/QuorvexDiagnosis-1.7z"), L"C:/t\\QuorvexDiagnosis");
}

TEST(DiagnosisBundle, ExtraFilesBelowFiftyMebibytes) {
  testsupport::TempDir temp;
  const auto sized = [&](const wchar_t* name, uintmax_t size) {
    const fs::path path = temp / name;
    testsupport::WriteFile(path, "");
    // Gives the file its size without writing the content. The limit is 50 * 1024 * 1024 =
    // 52,428,800 bytes and is itself refused.
    fs::resize_file(path, size);
    return path.wstring();
  };
  EXPECT_FALSE(IsAcceptedExtraFile(sized(L"limit", 52'428'800)));
  EXPECT_TRUE(IsAcceptedExtraFile(sized(L"below", 52'428'799)));
  EXPECT_FALSE(IsAcceptedExtraFile((temp / L"absent").wstring()));
  // A folder is refused too, even though it exists.
  EXPECT_FALSE(IsAcceptedExtraFile(temp.path().wstring()));
}

// With the installer's own copy of the library (this elevated process's
// working folder) or the installed client's.
TEST(DiagnosisBundle, PacksTheStagedFilesAndRemovesTheStagingFolder) {
  for (const LibraryPlace place : {LibraryPlace::kWorkFolder, LibraryPlace::kInstalledClient}) {
    SCOPED_TRACE(static_cast<int>(place));
    DiagnosisTestEnv env;
    CopyArchiveLibrary(env, place);
    testsupport::WriteFile(env.product_temp() / L"launcher.log", "launcher");
    testsupport::WriteFile(env.temp() / L"extra.txt", "extra");
    const std::wstring archive = (env.product_temp() / L"QuorvexDiagnosis-1.7z").wstring();
    // An old file at the target must not stop the pack or survive it; the signature check below
    // shows that it was replaced.
    testsupport::WriteFile(archive, "stale");

    ASSERT_TRUE(BuildDiagnosisBundle(archive, {(env.temp() / L"extra.txt").wstring()}));
    EXPECT_FALSE(fs::exists(env.product_temp() / L"QuorvexDiagnosis"));
    const std::string bytes = testsupport::ReadFile(archive);
    // The start header of a 7z file takes 32 bytes, so a larger file has something behind it. Its
    // first six bytes are the format's signature.
    ASSERT_GT(bytes.size(), 32u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("7z\xBC\xAF\x27\x1C", 6));
    // Removes the library along with the folder. Otherwise the second round could use this copy
    // and say nothing about the installed client's.
    platform::RemoveWorkFolder();
  }
}

// The user's temporary folder is the user's to write: an elevated process
// never loads a library from there, whoever put it there.
TEST(DiagnosisBundle, ElevatedPackNeverLoadsALibraryFromTheUsersTemporaryFolder) {
  DiagnosisTestEnv env;
  // This is the only copy provided, so a failed pack means that it was passed over. The next test
  // shows that the same copy is good enough without elevation.
  CopyArchiveLibrary(env, LibraryPlace::kUserTemp);
  const std::wstring archive = (env.product_temp() / L"QuorvexDiagnosis-4.7z").wstring();
  EXPECT_FALSE(BuildDiagnosisBundle(archive, {}));
  EXPECT_FALSE(fs::exists(archive));
}

// Without elevation the library is read where such an installer writes it.
TEST(DiagnosisBundle, UnelevatedPackUsesTheLibraryInTheUsersTemporaryFolder) {
  DiagnosisTestEnv env;
  CopyArchiveLibrary(env, LibraryPlace::kUserTemp);
  SetProcessElevatedForTesting(false);
  const std::wstring archive = (env.product_temp() / L"QuorvexDiagnosis-5.7z").wstring();
  // The result is kept and the elevation reset before anything is checked, because the setting
  // would otherwise reach later tests.
  const bool built = BuildDiagnosisBundle(archive, {});
  SetProcessElevatedForTesting(std::nullopt);
  EXPECT_TRUE(built);
  EXPECT_TRUE(fs::exists(archive));
}

// The staging folder and the archive lie in the user's temporary folder:
// what is there before a pack goes, but never what a link there leads to.
TEST(DiagnosisBundle, WhatIsInTheWayGoesWithoutWhatALinkThereLeadsTo) {
  DiagnosisTestEnv env;
  testsupport::WriteFile(env.temp() / L"elsewhere" / L"keep.log", "keep");
  testsupport::WriteFile(env.temp() / L"other" / L"keep.log", "keep");
  testsupport::WriteFile(env.product_temp() / L"QuorvexDiagnosis" / L"stale.log", "stale");
  const testsupport::UnixLink in_staging(env.product_temp() / L"QuorvexDiagnosis" / L"planted",
                                         env.temp() / L"elsewhere");
  const std::wstring archive = (env.product_temp() / L"QuorvexDiagnosis-3.7z").wstring();
  // Here the archive's own path is a link to a folder, so clearing the way for the archive must
  // remove the link and leave the folder's content.
  const testsupport::UnixLink as_archive(archive, env.temp() / L"other");
  // If a link could not be made the files would survive anyway and the test would prove nothing.
  ASSERT_TRUE(in_staging.made());
  ASSERT_TRUE(as_archive.made());

  // The result is not looked at, as no library was provided; what counts is that the files behind
  // the links are still there.
  BuildDiagnosisBundle(archive, {});
  EXPECT_EQ(testsupport::ReadFile(env.temp() / L"elsewhere" / L"keep.log"), "keep");
  EXPECT_EQ(testsupport::ReadFile(env.temp() / L"other" / L"keep.log"), "keep");
}

TEST(DiagnosisBundle, NoArchiveLibraryMeansNoArchiveAndNoUpload) {
  DiagnosisTestEnv env;
  const std::wstring archive = (env.product_temp() / L"QuorvexDiagnosis-2.7z").wstring();
  EXPECT_FALSE(BuildDiagnosisBundle(archive, {}));
  EXPECT_FALSE(fs::exists(archive));
  int calls = 0;
  // Counts the calls only. An upload of an archive that does not exist has to fail before the
  // transport is reached.
  SetDiagnosisUploadTransport([&](const std::string&, const std::wstring&) {
    ++calls;
    return DiagnosisUploadResponse{};
  });
  EXPECT_FALSE(Upload("quorvex/diagnosis/x.7z", archive));
  EXPECT_EQ(calls, 0);
}

TEST(DiagnosisUpload, DebugModeChoosesTheTestEndpoint) {
  DiagnosisTestEnv env;
  SetDiagnosisUploadOrigins("https://prod.example", "https://test.example");
  EXPECT_EQ(DiagnosisUploadUrl("quorvex/diagnosis/2024/05/01/d/1.7z"),
            "https://prod.example/upload/callback_log?remote_path=quorvex/diagnosis/2024/05/01/d/1.7z");
  RegWriteQword(HKEY_CURRENT_USER, env.key(), L"api_debug_mode", 1);
  EXPECT_EQ(DiagnosisUploadUrl("p"), "https://test.example/upload/callback_log?remote_path=p");
  // Debug mode is still on here: with an empty test origin the upload goes to the production one.
  SetDiagnosisUploadOrigins("https://prod.example", "");
  EXPECT_EQ(DiagnosisUploadUrl("p"), "https://prod.example/upload/callback_log?remote_path=p");
}

TEST(DiagnosisUpload, MultipartRequestAndTheLineFor404) {
  DiagnosisTestEnv env;
  InstallLogger::Instance().Start("diagnosis_upload", std::ios::trunc);
  // Keeps the current origin and empties the test one, so that debug mode could not send the
  // upload elsewhere.
  SetDiagnosisUploadOrigins(DiagnosisUploadOrigin(), "");
  const fs::path file = env.temp() / L"bundle.7z";
  // Six signature bytes and the seven of "payload" make the 13 bytes expected below. The length is
  // given explicitly so that exactly the signature is taken.
  testsupport::WriteFile(file, std::string("7z\xBC\xAF\x27\x1C", 6) + "payload");
  // A path of its own keeps parts received in an earlier run from being mistaken for this upload.
  const std::string remote = "quorvex/diagnosis/2024/05/01/" + testsupport::UniqueName("d") + "/1.7z";

  EXPECT_TRUE(Upload(remote, file.wstring()));
  const std::string parts = ReceivedDiagnosisParts(remote);
  // The file is sent under the fixed name "data", not its own. The two checks below want form
  // fields without a file name, whose names include the colon; they are parts of the body, not
  // headers of the request.
  EXPECT_NE(parts.find(R"({"name": "file", "filename": "data", "size": 13, "head": "377abcaf271c"})"),
            std::string::npos) << parts;
  EXPECT_NE(parts.find(R"({"name": "cache-control:", "filename": null, "size": 8, "text": "no-cache"})"),
            std::string::npos) << parts;
  EXPECT_NE(parts.find(R"("name": "content-type:", "filename": null, "size": 19, "text": "multipart/form-data")"),
            std::string::npos) << parts;

  // The server has no place for this path and answers 404. The error code in the log is 0 because
  // the transfer itself worked.
  EXPECT_FALSE(Upload("quorvex/diagnosis/missing.7z", file.wstring()));
  // Stopped before the file is read, so that the log is complete by then.
  InstallLogger::Instance().Stop();
  const std::string log = testsupport::ReadFile(env.product_temp() / L"diagnosis_upload.log");
  EXPECT_NE(log.find("[Upload]: upload diagnosis fail, error code [0], http code [404]\n"),
            std::string::npos) << log;
}
