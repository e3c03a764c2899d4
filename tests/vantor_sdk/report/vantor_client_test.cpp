/*
 * Checks how event parameters are put together, how UTF-8 text is tested and repaired, how INI
 * values are cached and written back, and how folders and the worker count are worked out. No
 * event is uploaded: the tests call PrepareParams directly, and the one that calls InitSDK turns
 * storage off and reports nothing. The SDK state and the INI store are shared by the whole
 * process, so tests use unique app keys and temporary folders to keep their entries apart. Common
 * parameters and getters stay set after a test, which matters for expectations about defaults.
 */
#include "report/vantor_client.h"

#include "report/utils/ini_store.h"
#include "report/utils/vantorutils.h"
#include "report/worker_pool.h"

#include "sdk_test_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Nothing here runs in debug mode: no SDK log next to the test programs.
struct SilentSdk : ::testing::Environment {
  // An environment's SetUp runs before the first test, so logging is already off when any SDK code
  // is called from a test.
  void SetUp() override { GetSdkState().log_silenced = true; }
};
// The variable exists only so that its initializer registers the environment before the tests run.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const kSilentSdk = ::testing::AddGlobalTestEnvironment(new SilentSdk);

// PrepareParams is protected: the SDK's own callers reach it through Report.
struct Client : VantorClient {
  using VantorClient::PrepareParams;
};

class PrepareParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The INI paths are fixed by the first use with the key in effect.
    GetSdkState().config.app_key = app_key;
    GetSdkState().log_silenced = true;
  }
  // A new key gives each test a counter INI that does not exist yet, so counting starts afresh.
  std::string app_key = testsupport::UniqueName("C");
};

}  // namespace

TEST_F(PrepareParamsTest, SourcesInTheirOrder) {
  // The keys overlap on purpose: "shared" is also given by the caller and A3 also has a fixed
  // value, so the result shows which source wins.
  VantorClient::set_common_params({{"shared", "common"}, {"A3", "given-id"}});
  // The byte E9 alone opens a three-byte sequence that never follows, so this getter returns
  // invalid UTF-8 and its value must be repaired.
  VantorClient::set_common_param_getters(
      {{"A50", [] { return std::string("from-getter"); }}, {"g", [] { return std::string("\xE9"); }}});
  auto params = Client::PrepareParams(
      "ev", {{"shared", "caller"}, {"platform", "mac"}, {"own", "mine"}}, 1700000000123);
  EXPECT_EQ(params["shared"], "common");  // a common parameter beats the caller
  EXPECT_EQ(params["platform"], "win");   // fixed keys beat both
  EXPECT_EQ(params["own"], "mine");
  EXPECT_EQ(params["A3"], VantorClient::VantorDeviceId());  // fixed, not the common value
  EXPECT_EQ(params["A50"], "from-getter");                  // getters beat everything
  EXPECT_EQ(params["event_time"], "1700000000123");
  EXPECT_EQ(params["A34"], "1700000000123");
  EXPECT_EQ(params["event_code"], "ev");
  EXPECT_EQ(params["log_version"], "1.1.2.3");
  EXPECT_EQ(params["report_count"], "0");
  EXPECT_EQ(params["A99"], "Y");
  EXPECT_EQ(params["A67"], "vantor_client_tests.exe");
  // The shape of a GUID in text form: 32 hex digits and four dashes, the first dash after eight
  // digits.
  EXPECT_EQ(params["log_id"].size(), 36u);
  EXPECT_EQ(params["log_id"][8], '-');
  // The repaired text can depend on the machine's code page, so only its validity and that it is
  // not empty are checked.
  EXPECT_FALSE(params["g"].empty());
  EXPECT_TRUE(utils::IsValidUtf8(params["g"]));
}

TEST_F(PrepareParamsTest, CountersOfAFreshMachine) {
  auto first = Client::PrepareParams("ev", {}, 1);
  auto second = Client::PrepareParams("ev", {}, 2);
  // seq gives out its value before counting up and A100 after, so the same first event has 0 in
  // one and 1 in the other.
  EXPECT_EQ(first["seq"], "0");
  EXPECT_EQ(second["seq"], "1");
  EXPECT_EQ(first["A100"], "1");
  EXPECT_EQ(second["A100"], "2");
  EXPECT_EQ(first["A88"], "0");
  // Without a getter or common parameter for A50, it repeats the device id from A3.
  EXPECT_EQ(first["A50"], first["A3"]);
  EXPECT_EQ(first["A3"].size(), 32u);
  // Reads the file through the Windows API and not through the SDK's cache, which proves that the
  // second value, 2, has reached the disk.
  wchar_t value[64] = {};
  ::GetPrivateProfileStringW(L"vantor_client_tests.exe", L"logid", L"", value, 64,
                             sdktest::CounterIniPath(app_key).c_str());
  EXPECT_STREQ(value, L"2");
}

TEST(CommonParams, MergeRepairAndDeviceId) {
  VantorClient::set_common_params({{"a", "1"}, {"b", "2"}, {"A3", "mine"}});
  // A second call merges into the first: "a" stays and "b" is replaced. The bytes ED A0 80 would
  // encode the surrogate U+D800, which UTF-8 does not allow, so the value must be repaired on its
  // way in.
  VantorClient::set_common_params({{"b", "3"}, {"bad", "\xED\xA0\x80"}});
  const auto& common = VantorClient::common_params();
  EXPECT_EQ(common.at("a"), "1");
  EXPECT_EQ(common.at("b"), "3");
  EXPECT_EQ(common.at("A3"), "mine");  // the caller's value stays
  EXPECT_TRUE(utils::IsValidUtf8(common.at("bad")));
  EXPECT_EQ(&VantorClient::common_params(), &GetSdkState().common_params);
}

TEST(CommonParams, WithoutA3TheDeviceIdIsFilledIn) {
  VantorClient::set_common_params({{"a", "1"}});
  // Holds only while no earlier call has set A3, because set_common_params keeps the keys it
  // already has.
  EXPECT_EQ(VantorClient::common_params().at("A3"), VantorClient::VantorDeviceId());
  VantorClient::set_common_param_getters({{"x", [] { return std::string("1"); }}});
  // Unlike the common parameters, the getters are replaced as a whole, so "x" is gone after this
  // call.
  VantorClient::set_common_param_getters({{"y", [] { return std::string("2"); }}});
  EXPECT_EQ(VantorClient::common_param_getters().size(), 1u);
  EXPECT_EQ(VantorClient::common_param_getters().count("y"), 1u);
}

TEST(Utf8, CheckAndRepair) {
  // The two-byte overlong forms C0 80 and C1 BF are accepted, while the three-byte overlong E0 80
  // 80 is not. The other invalid cases are a surrogate, values above U+10FFFF, sequences cut short
  // and a lone continuation byte.
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"plain", true},           {"\xC3\xA9", true},          {"\xC0\x80", true},
      {"\xC1\xBF", true},        {"\xED\xA0\x80", false},     {"\xE0\x80\x80", false},
      {"\xF0\x90\x80\x80", true}, {"\xF4\x90\x80\x80", false}, {"\xC3", false},
      {"\xE2\x82", false},       {"\x80", false},             {"\xF5\x80\x80\x80", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utils::IsValidUtf8(c.text), c.valid) << c.text;
    const std::string repaired = utils::MakeValidUtf8(c.text);
    EXPECT_TRUE(utils::IsValidUtf8(repaired));
    // Text that is already valid must come back byte for byte, or repairing twice could change it.
    if (c.valid) {
      EXPECT_EQ(repaired, c.text);
    }
  }
  EXPECT_EQ(utils::MakeValidUtf8(""), "");
  // The expected bytes are right only where the ANSI code page maps E9 to e-acute, so machines
  // with another code page skip this check.
  if (::GetACP() == 1252) {
    EXPECT_EQ(utils::MakeValidUtf8("\xE9"), "\xC3\xA9");
  }

  Utf8String text;
  text = std::string("h\xC3\xA9\xF0\x9F\x98\x80");
  // Seven bytes, but one, two and four of them form one character each, which makes three code
  // points.
  EXPECT_EQ(text.code_points(), 3u);
  EXPECT_THROW(text = std::string("\xFF"), std::invalid_argument);
  // The failed assignment must leave the earlier text whole.
  EXPECT_EQ(text.str(), "h\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(IniStore, CachedValuesAndTheirKeys) {
  testsupport::TempDir dir;
  const std::wstring file = (dir / L"store.ini").wstring();
  // The long value exceeds what the store reads at once: of its 300 characters, 258 come back.
  testsupport::WriteFile(dir / "store.ini",
                         "[s]\r\nlogid=7\r\nlong=" + std::string(300, 'v') + "\r\n");
  IniStore& store = IniStore::Instance();
  EXPECT_EQ(store.Get(file, L"s", L"logid", L"0"), L"7");
  EXPECT_EQ(store.Get(file, L"s", L"missing", L"dflt"), L"dflt");
  EXPECT_EQ(store.Get(file, L"s", L"long", L"").size(), 258u);
  // Once read, a value comes from the cache even when the file changes.
  ::WritePrivateProfileStringW(L"s", L"logid", L"99", file.c_str());
  EXPECT_EQ(store.Get(file, L"s", L"logid", L"0"), L"7");
  // A key of another case is an entry of its own (the file's lookup ignores case).
  EXPECT_EQ(store.Get(file, L"s", L"LOGID", L"0"), L"99");
  // Changes the cached entry; the file receives it with Flush.
  store.Set(file, L"s", L"logid", L"8");
  store.Flush();
  wchar_t value[16] = {};
  ::GetPrivateProfileStringW(L"s", L"logid", L"", value, 16, file.c_str());
  EXPECT_STREQ(value, L"8");  // both entries were written, "logid" after "LOGID"
  ::GetPrivateProfileStringW(L"s", L"missing", L"", value, 16, file.c_str());
  // A default handed out by Get is cached like a value that was read, so Flush writes it to the
  // file too.
  EXPECT_STREQ(value, L"dflt");
}

TEST(IniStore, FolderHelpers) {
  testsupport::TempDir dir;
  const std::wstring base = dir.path().wstring();
  EXPECT_TRUE(CreateFolderTree(base + L"\\a\\b"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
  // Forward slashes, doubled separators and a trailing one are all accepted.
  std::wstring messy = base + L"/c//d/";
  EXPECT_TRUE(CreateFolderTree(messy));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "c" / "d"));
  // Network paths, relative paths and the empty string are refused; a tree must start at a drive.
  EXPECT_FALSE(CreateFolderTree(L"\\\\server\\share\\x"));
  EXPECT_FALSE(CreateFolderTree(L"relative"));
  EXPECT_FALSE(CreateFolderTree(L""));
  // The last part is taken as the file name, so only the folders above it are created.
  EXPECT_TRUE(CreateParentFolder(base + L"\\e\\f\\file.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "e" / "f"));
  std::wstring path = L"C:/x//y";
  AddTrailingBackslash(path);
  EXPECT_EQ(path, L"C:\\x\\y\\");
}

TEST(IniStore, InitSdkFixesBothIniFolders) {
  testsupport::TempDir db;
  VantorConfig config;
  config.app_key = testsupport::UniqueName("I");
  config.db_folder = db.path().string();
  // Without storage InitSDK still has to set up both INI folders, which is what this test looks
  // at.
  config.storage_enabled = false;
  VantorClient::InitSDK(config);
  EXPECT_EQ(GetCounterIniPath(), (sdktest::AppDataFolder() / "Morvath" / "VantorConfig" /
                                  (config.app_key + ".ini")).wstring());
  EXPECT_TRUE(std::filesystem::is_directory(sdktest::AppDataFolder() / "Morvath" / "DtConfig"));
  EXPECT_EQ(VantorClient::config().app_key, config.app_key);
  EXPECT_EQ(VantorClient::config().storage_enabled, false);
  VantorClient::UninitSDK();
}

TEST(WorkerPool, WorkerCountFollowsTheHardwareThreads) {
  // The count follows the threads but stays between 2 and 4: 3 gives 3, 16 gives 4. Zero is what
  // the standard library reports when it cannot tell the number of threads, and it gives 2.
  const std::pair<unsigned, uint32_t> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {16, 4}};
  for (const auto& [threads, workers] : cases)
    EXPECT_EQ(VantorWorkerPool::WorkerCountFor(threads), workers) << threads;
}
