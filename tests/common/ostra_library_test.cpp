/*
 * Exercises the parameter text builder, OstraLibrary and the free id getters against a test copy
 * of ostra.dll, which is steered by OSTRA_STANDIN_ environment variables and logs its calls. A
 * test makes a folder, loads or starts the library from it, reads ids, and then checks the logged
 * lines to see which calls reached the library and with what arguments. The environment variables
 * belong to the whole process, so they have to be set before the call they are meant to influence.
 * The Ostra36 tests reach the library through a fake host that supplies the elevation state and
 * the folders.
 */
#include "common/ostra36.h"
#include "common/ostra_library.h"

#include "fake_inspect_host.h"
#include "support/planted_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A folder holding a copy of the stand-in library, and its call log.
class OstraFolder {
 public:
  // With false the folder stays without a library, for the cases that need it absent. The log path
  // is set either way and is process-wide, so a later OstraFolder replaces the path of an earlier
  // one.
  explicit OstraFolder(bool with_library = true) {
    if (with_library)
      fs::copy_file(testsupport::ProgramDir() / "standins" / "ostra.dll", dir_ / "ostra.dll");
    ::SetEnvironmentVariableW(L"OSTRA_STANDIN_LOG", (dir_ / "calls.log").c_str());
  }
  std::wstring folder() const { return dir_.path().wstring(); }
  // Reads the log afresh on each call, so a test can count before and after a step. Lines keep the
  // order in which they were written.
  std::vector<std::string> Calls(const char* prefix) const {
    std::vector<std::string> calls;
    std::istringstream log(testsupport::ReadFile(dir_ / "calls.log"));
    // Searching back from position 0 matches a prefix at the start of the line only, so the same
    // text inside an argument is not counted.
    for (std::string line; std::getline(log, line);)
      if (line.rfind(prefix, 0) == 0) calls.push_back(line);
    return calls;
  }

 private:
  testsupport::TempDir dir_;
};

}  // namespace

TEST(OstraLibrary, ParameterText) {
  using Params = std::map<std::string, std::string>;
  const std::pair<Params, std::string> cases[] = {
      {{}, ""},
      {{{"GUID", "0123456789abcdef0123456789abcdef"}},
       R"({"GUID":"0123456789abcdef0123456789abcdef"})"},
      {{{"b", "2"}, {"a", "1"}}, R"({"a":"1","b":"2"})"},
      {{{"k", "tab\there"}}, R"({"k":"tab\there"})"},
      {{{"k", "q\"b\\n\nr\rf\fb\b"}}, R"({"k":"q\"b\\n\nr\rf\fb\b"})"},
      {{{"k", std::string("\x01\x1f", 2)}}, R"({"k":"\u0001\u001F"})"},
      {{{"k", std::string("a\tb\0c\td", 7)}}, R"({"k":"a\tb"})"},
      {{{"k", std::string("plain\0rest", 10)}}, "{\"k\":\"" + std::string("plain\0rest", 10) + "\"}"},
  };
  for (const auto& [params, expected] : cases) EXPECT_EQ(BuildOstraParamText(params), expected);
}

TEST(OstraLibrary, LoadErrors) {
  // The failing cases have to come before the good folder: once a module is loaded, Load returns
  // it whatever folder is given.
  OstraFolder empty(false);
  OstraLibrary library;
  // No expected result is tested against this start value, so the first check shows that Load
  // wrote the code itself.
  int error = -1;
  EXPECT_EQ(library.Load(error, nullptr), nullptr);
  EXPECT_EQ(error, kOstraNoFolder);
  EXPECT_EQ(library.Load(error, empty.folder().c_str()), nullptr);
  EXPECT_EQ(error, kOstraMissing);
  EXPECT_EQ(library.Load(error, L""), nullptr);  // the test program's folder has none either
  EXPECT_EQ(error, kOstraMissing);
  EXPECT_EQ(library.InitWithKey(kOstraAppKey, {}, true, empty.folder().c_str()), kOstraMissing);

  // A file of the right name that is no library must be told apart from an absent one: the first
  // gives kOstraLoadFailed, the second kOstraMissing.
  testsupport::WriteFile(fs::path(empty.folder()) / "ostra.dll", "not a library");
  EXPECT_EQ(library.Load(error, empty.folder().c_str()), nullptr);
  EXPECT_EQ(error, kOstraLoadFailed);
  // Without a started library the record is an empty string, not a null pointer, so callers can
  // look at its first character.
  EXPECT_EQ(library.ReadIdRecord()[0], '\0');

  // The same object is used on purpose: the failed loads before must not keep it from loading now.
  OstraFolder good;
  HMODULE module = library.Load(error, good.folder().c_str());
  EXPECT_NE(module, nullptr);
  EXPECT_EQ(error, kOstraOk);
  EXPECT_EQ(library.Load(error, nullptr), module);  // loaded before: no folder needed
  EXPECT_EQ(error, kOstraOk);
}

TEST(OstraLibrary, LibraryWithoutStartExport) {
  testsupport::TempDir dir;
  wchar_t system[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  // The system's version.dll loads normally but has no start export, so loading passes and
  // InitWithKey gets as far as looking the export up.
  fs::copy_file(fs::path(system) / "version.dll", dir / "ostra.dll");
  OstraLibrary library;
  EXPECT_EQ(library.InitWithKey(kOstraAppKey, {}, true, dir.path().c_str()), kOstraNoStartExport);
}

TEST(OstraLibrary, StartRetriesOnlyTheStartCall) {
  OstraFolder folder;
  ::SetEnvironmentVariableW(L"OSTRA_STANDIN_A1_FAILS", L"1");
  // One object lives through a failed start, a successful one and a repeated one, so the log shows
  // which state is kept between them.
  OstraLibrary library;
  EXPECT_EQ(library.InitWithKey(kOstraAppKey, {{"GUID", "abc"}}, true, folder.folder().c_str()),
            kOstraStartFailed);
  // A read after a failed start stays empty and does not reach the library: the count of "b|"
  // lines at the end allows for one read only.
  EXPECT_EQ(library.ReadIdRecord()[0], '\0');
  // The program's folder has no library, but the one loaded before is used.
  EXPECT_EQ(library.InitWithKey(kOstraAppKey, {}, false, L""), kOstraOk);
  // The other key never shows up in the log, because a started library answers kOstraOk without
  // calling the start export again.
  EXPECT_EQ(library.InitWithKey("other", {}, true, nullptr), kOstraOk);  // already started

  const std::vector<std::string> starts = folder.Calls("a1|");
  // Three InitWithKey calls leave two lines: the failed start and its retry.
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], R"(a1|7QKD2M9XW4TRB1LZ|null||{"GUID":"abc"}||true)");
  // An empty parameter map is passed as empty text, not as {}, and the last field follows the bool
  // argument.
  EXPECT_EQ(starts[1], "a1|7QKD2M9XW4TRB1LZ|null||||false");

  EXPECT_STREQ(library.ReadIdRecord(), "0f8e2c4a-1b3d-4e5f-9a7b-6c5d4e3f2a1b");
  // One record holds two ids. The first ends in a NUL of its own, so the second has to be read at
  // its fixed offset.
  EXPECT_STREQ(library.ReadIdRecord() + kOstraSecondIdOffset, "5d41402abc4b2a76b9719d911017c592");
  // Both reads above are served by one library call, since a filled record is kept.
  EXPECT_EQ(folder.Calls("b|"), std::vector<std::string>{"b|7QKD2M9XW4TRB1LZ|70"});
}

TEST(OstraLibrary, FailedOrEmptyReadIsAskedAgain) {
  OstraFolder folder;
  OstraLibrary library;
  ASSERT_EQ(library.InitWithKey(kOstraAppKey, {}, true, folder.folder().c_str()), kOstraOk);
  ::SetEnvironmentVariableW(L"OSTRA_STANDIN_B_RESULT", L"5");
  // A failed read leaves the record empty and is not remembered as the answer, so the next call
  // asks again.
  EXPECT_EQ(library.ReadIdRecord()[0], '\0');
  ::SetEnvironmentVariableW(L"OSTRA_STANDIN_B_RESULT", L"0");
  ::SetEnvironmentVariableW(L"OSTRA_STANDIN_DELAY_MS", L"600000");
  EXPECT_EQ(library.ReadIdRecord()[0], '\0');  // answered, but empty
  ::SetEnvironmentVariableW(L"OSTRA_STANDIN_DELAY_MS", L"0");
  EXPECT_STREQ(library.ReadIdRecord(), "0f8e2c4a-1b3d-4e5f-9a7b-6c5d4e3f2a1b");
  library.ReadIdRecord();
  // The three calls are the failed one, the empty one and the filled one; the fourth read is
  // served from the kept record.
  EXPECT_EQ(folder.Calls("b|").size(), 3u);
}

TEST(Ostra36, LibraryThatAnswersLate) {
  OstraFolder folder;
  ::SetEnvironmentVariableW(L"OSTRA_STANDIN_DELAY_MS", L"1500");
  // GetOstra36 takes no arguments, so the fake host has to be set up before the first call to
  // decide where the library is looked for.
  testsupport::FakeInspectHost host;
  host.elevated = false;
  host.module_dir = folder.folder();

  // The first call starts the library and returns at once with nothing, rather than waiting out
  // the delay of 1.5 seconds.
  EXPECT_EQ(GetOstra36(), "");
  std::string id;
  testsupport::WaitUntil([&] { return !(id = GetOstra36()).empty(); }, std::chrono::seconds(20),
                         std::chrono::milliseconds(100));
  EXPECT_EQ(id, "0f8e2c4a-1b3d-4e5f-9a7b-6c5d4e3f2a1b");
  // How many reads the polling made depends on timing, so the count is taken here and only
  // compared for growth.
  const size_t reads = folder.Calls("b|").size();
  EXPECT_EQ(GetOstra36(), id);
  EXPECT_EQ(GetEnvOstraId(), id);
  EXPECT_EQ(folder.Calls("b|").size(), reads);  // a filled id is not asked for again

  const std::vector<std::string> starts = folder.Calls("a1|");
  // Polling repeats the read but never the start.
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0],
            R"(a1|7QKD2M9XW4TRB1LZ|null||{"GUID":"0123456789abcdef0123456789abcdef"}||true)");
  EXPECT_EQ(GetEnvGuid(), host.device_id);
  EXPECT_EQ(GetGuidParam(), host.device_id);
}

TEST(Ostra36, MissingLibrary) {
  OstraFolder folder(false);
  testsupport::FakeInspectHost host;
  host.elevated = false;
  host.module_dir = folder.folder();
  // The failed attempt must not be remembered, or the library copied in below would never be
  // picked up.
  EXPECT_FALSE(EnsureOstra36Init());
  EXPECT_EQ(GetOstra36(), "");
  // A library that appears later is found by the next call.
  fs::copy_file(testsupport::ProgramDir() / "standins" / "ostra.dll",
                fs::path(folder.folder()) / "ostra.dll");
  EXPECT_EQ(GetOstra36(), "0f8e2c4a-1b3d-4e5f-9a7b-6c5d4e3f2a1b");
}

// Elevated, the folder of the running program is its user's (Downloads):
// the library comes only from the client's installed version folder, which
// only administrators can change, in both starts.
TEST(Ostra36, ElevatedTakesTheLibraryOnlyFromTheClientsVersionFolder) {
  OstraFolder beside(false);
  // The planted file sits in the program's own folder, where an elevated start must not look.
  const fs::path planted = testsupport::Plant(beside.folder(), L"ostra.dll");
  // Made after the other folder so that the log path points here, where the start calls are looked
  // up below.
  OstraFolder version;
  testsupport::FakeInspectHost host;
  host.elevated = true;
  host.module_dir = beside.folder();
  host.version_dir = version.folder();

  EXPECT_EQ(GetOstra36(), "0f8e2c4a-1b3d-4e5f-9a7b-6c5d4e3f2a1b");
  EXPECT_FALSE(testsupport::PlantedWasUsed(planted));
  const std::vector<std::string> starts = version.Calls("a1|");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0],
            R"(a1|7QKD2M9XW4TRB1LZ|null||{"GUID":"0123456789abcdef0123456789abcdef"}||true)");
}

TEST(Ostra36, ElevatedWithoutTheLibraryInTheVersionFolder) {
  OstraFolder beside(false);
  const fs::path planted = testsupport::Plant(beside.folder(), L"ostra.dll");
  OstraFolder version(false);
  testsupport::FakeInspectHost host;
  host.elevated = true;
  host.module_dir = beside.folder();
  host.version_dir = version.folder();
  // With the version folder empty the start fails; it does not fall back to the file next to the
  // program.
  EXPECT_FALSE(EnsureOstra36Init());
  EXPECT_EQ(GetOstra36(), "");
  EXPECT_FALSE(testsupport::PlantedWasUsed(planted));
}
