#include "common/nvidia_profile.h"

#include "support/planted_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sstream>
#include <thread>

namespace {

std::vector<std::string> ReadLog(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream log(testsupport::ReadFile(path));
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// The limit lies between 5 and 6 threads: up to 5 the value is 2, from 6 on it is 0.
TEST(NvidiaProfile, ThreadControlValue) {
  EXPECT_EQ(OglThreadControlValue(1), 2u);
  EXPECT_EQ(OglThreadControlValue(4), 2u);
  EXPECT_EQ(OglThreadControlValue(5), 2u);
  EXPECT_EQ(OglThreadControlValue(6), 0u);
  EXPECT_EQ(OglThreadControlValue(16), 0u);
}

TEST(NvidiaProfile, WithoutTheDriver) {
  EXPECT_FALSE(SetNvidiaProfile(L"C:\\Client\\QuorvexAssistant.exe"));
}

// A library of the right name in a planted search folder must be neither used nor loaded, so the
// call fails as if there were no driver.
TEST(NvidiaProfile, DriverLibraryComesFromTheSystemFolderOnly) {
  testsupport::PlantedSearchFolder planted;
  planted.Plant(L"nvapi64.dll");
  EXPECT_FALSE(SetNvidiaProfile(L"C:\\Client\\QuorvexAssistant.exe"));
  EXPECT_FALSE(planted.Loaded(L"nvapi64.dll"));
}

TEST(NvidiaProfile, DriverSettingsCalls) {
  const std::wstring standin =
      (testsupport::ProgramDir() / "standins" / "nvapi" / "nvapi64.dll").wstring();
  SetNvapiLibraryForTesting(standin.c_str());
  testsupport::TempDir dir;
  const std::filesystem::path log = dir / "nvapi.log";
  ::SetEnvironmentVariableW(L"NVAPI_STANDIN_LOG", log.c_str());

  // The first setting depends on the machine running the test: 4 threads expect "2/2" and 8
  // threads expect "0/0".
  const unsigned threads = std::thread::hardware_concurrency();
  const std::vector<std::string> settings = {
      fmt::format("set_setting 77856 0x20C1221E type 0 {0}/{0}", threads < 6 ? 2 : 0),
      "set_setting 77856 0x10F9DC80 type 0 1/1",
      "set_setting 77856 0x10F9DC81 type 0 1/1",
      "set_setting 77856 0x10F9DC84 type 0 0/0",
  };
  const std::vector<std::string> opening = {"initialize", "create_session", "load_settings",
                                            "find_profile QuorvexAssistant Nvidia Profile"};
  const std::vector<std::string> creation = {
      "create_profile 69652 QuorvexAssistant Nvidia Profile",
      "create_application 282636 QuorvexAssistant.exe|QuorvexAssistant"};
  auto join = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };

  struct Case {
    const char* what;
    const char* fail;
    bool exists;
    bool saved;
    std::vector<std::string> calls;
  };
  // A refusal ends the sequence at once and undoes only what was reached: the session is destroyed
  // if it was created, and the library is unloaded once it was initialised. Success ends without
  // an unload. An existing profile skips both creation calls.
  const Case cases[] = {
      {"new profile", "", false, true,
       join({opening, creation, settings, {"save_settings", "destroy_session"}})},
      {"existing profile", "", true, true,
       join({opening, settings, {"save_settings", "destroy_session"}})},
      {"save refused", "save_settings", true, false,
       join({opening, settings, {"save_settings", "destroy_session", "unload"}})},
      {"profile refused", "create_profile", false, false,
       join({opening, {creation[0], "destroy_session", "unload"}})},
      {"application refused", "create_application", false, false,
       join({opening, creation, {"destroy_session", "unload"}})},
      {"settings not loaded", "load_settings", false, false,
       {"initialize", "create_session", "load_settings", "destroy_session", "unload"}},
      {"no session", "create_session", false, false, {"initialize", "create_session", "unload"}},
      {"not initialised", "initialize", false, false, {"initialize"}},
  };
  for (const Case& c : cases) {
    // Without this the log would still hold the calls of the previous case.
    std::filesystem::remove(log);
    ::SetEnvironmentVariableA("NVAPI_STANDIN_FAIL", c.fail);
    ::SetEnvironmentVariableA("NVAPI_STANDIN_PROFILE_EXISTS", c.exists ? "1" : "0");
    EXPECT_EQ(SetNvidiaProfile(L"C:\\Client\\QuorvexAssistant.exe"), c.saved) << c.what;
    EXPECT_EQ(ReadLog(log), c.calls) << c.what;
  }
  SetNvapiLibraryForTesting(nullptr);
}
