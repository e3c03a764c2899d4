/*
 * Checks what telemetry attaches to its events: static parameters filled in at initialisation,
 * getters that are called again for each event, and the SDK configuration. Fakes replace the
 * device inspection, the virtualisation probe and the processor query, and registry values under a
 * key private to the test steer much of the rest. One test follows an event through reporter and
 * worker into the recording client, another follows the background detection that param::Init
 * starts, and the others call the functions directly. Detection writes to the registry, so a test
 * that starts it has to wait for it before the key is removed.
 */
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "telemetry/param_init.h"
#include "telemetry/reporter.h"
#include "telemetry/static_params.h"
#include "telemetry/volatile_params.h"

#include "fake_device_inspection.h"
#include "fake_virtualization_probe.h"
#include "recording_sdk_client.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>

using telemetry_test::FakeDeviceInspection;
using telemetry_test::RecordingSdkClient;

namespace {

// Compared as an exact set, so adding, renaming or dropping a static parameter needs a change
// here. No key recurs in kGetterKeys; in a merged event the getter's value would replace the
// static one.
const std::set<std::string> kStaticKeys = {
    "architecture",   "biz_id",         "cpu_core_number", "logic_cpu_core_number",
    "windows_manufacturer", "locale",   "system_type",     "system_version",
    "physical_memory", "session_id",    "install_source",  "cpu_vendor",
    "cpu_model",      "laptop",         "ac_status",       "power_strategy",
    "opengl_demo_enable", "image_type"};

// Also an exact set. The spellings vdi_disc_type and vdi_disk_bus_type differ, and both have to
// stay as they are to match.
const std::set<std::string> kGetterKeys = {
    "main_version", "ferrun_version", "applet_version", "quorvex_version", "image_version",
    "client_type", "hyperv_enable", "vt_enable", "media_channel", "dpi", "screen_inch",
    "resolution", "imei", "login_openid", "login_type", "region", "memory_avail_phys",
    "graphics_type", "graphics_vendor", "opengl_version", "graphics_driver_version",
    "graphics_driver_publish_date", "graphics_card_count", "second_graphics_type",
    "second_graphics_vendor", "second_graphics_driver_version",
    "second_graphics_driver_publish_date", "vdi_disc_type", "vdi_disk_bus_type",
    "cpu_special_instruction", "security_software_type", "o36", "guid", "brix40", "brix32",
    "is_system_tray_mode", "image_boot_count", "virtual_engine_type", "wifi"};

// Reads just the key of each entry, so it serves the text map and the getter map alike; the sorted
// set makes the comparison independent of map order.
template <typename Map>
std::set<std::string> Keys(const Map& map) {
  std::set<std::string> keys;
  for (const auto& entry : map) keys.insert(entry.first);
  return keys;
}

// regex_match has to cover the whole text, so the patterns need no anchors: [0-9]+MB takes 512MB
// but not 512MB free.
bool Matches(const std::string& text, const char* pattern) {
  return std::regex_match(text, std::regex(pattern));
}

// Every test works under a product name of its own, so it shares no
// registry value or folder with tests running beside it.
class ParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientPaths::Instance().Init(Utf8ToWide(testsupport::UniqueName("QuorvexParamTest")));
    // Asked for after Init, since the key belongs to the product name set there.
    product_key_ = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
  }
  // Clears both hives, as the tests write machine and user values. Writing under
  // HKEY_LOCAL_MACHINE normally needs an elevated process.
  void TearDown() override {
    RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, product_key_);
    RegDeleteTreeRecursive(HKEY_CURRENT_USER, product_key_);
    std::error_code ignored;
    // This overload reports a failure through the error code instead of throwing, so a missing or
    // busy folder does not fail the test.
    std::filesystem::remove_all(ClientPaths::Instance().appdata_dir(), ignored);
  }

  // RegReadQword answers its default for an absent value, which with a default of 0 looks like a
  // stored 0; this tells the two apart.
  bool MachineValueExists(const wchar_t* name) const {
    return RegQwordExistsHklm(product_key_, name);
  }

  std::wstring product_key_;
};

// at() throws for an unknown key, so a misspelt name fails the test instead of adding an entry.
std::string Call(const param::VolatileParams& getters, const std::string& key) {
  return getters.at(key)();
}

}  // namespace

// Values that depend on the machine are held to a pattern; those set by the fakes, or left to
// their fallback by the empty registry key, are compared exactly.
TEST_F(ParamsTest, CapturedEventCarriesEveryStaticAndGetterKeyInItsFormat) {
  RecordingSdkClient sdk;
  // Neither fake is passed to the code under test: constructing it is what puts it in place, so
  // both must exist before param::Init and outlast the reporting.
  FakeDeviceInspection device;
  device.graphics.renderer = "Radeon RX";
  device.graphics.vendor = "AMD";
  device.graphics.card_count = 2;
  device.power.has_battery = false;
  device.power.ac_line_status = 1;

  param::Init();
  quorvex_report::Reporter::Instance().Report("probe", {{"own", "x"}});
  ASSERT_TRUE(sdk.WaitForArrivals(1));
  // An arrival is counted before the getters run and the event is stored. The test relies on
  // Destroy returning after the worker has finished the event, so events() is read below and not
  // before.
  quorvex_report::ReportWorker::Destroy(quorvex_report::Reporter::Instance().TakeWorker());

  ASSERT_EQ(sdk.configs().size(), 1u);
  const VantorConfig config = sdk.configs()[0];
  EXPECT_EQ(config.app_key, "7QBB1G4WI2RIP6BY");
  EXPECT_EQ(config.uploader_kind, 1);
  EXPECT_FALSE(config.debug);
  EXPECT_EQ(config.db_folder,
            WideToUtf8(ClientPaths::Instance().GetUserDataDir(UserDataDirKind::kDb)));
  EXPECT_TRUE(config.storage_enabled);
  EXPECT_EQ(config.stop_wait_ms, 1000);

  const auto events = sdk.events();
  ASSERT_EQ(events.size(), 1u);
  // The event's own parameters with the common ones and the getters' answers laid over them.
  const StringMap& p = events[0].merged;
  std::set<std::string> expected_keys = kStaticKeys;
  expected_keys.insert(kGetterKeys.begin(), kGetterKeys.end());
  expected_keys.insert("own");
  EXPECT_EQ(Keys(p), expected_keys);

  EXPECT_TRUE(Matches(p.at("session_id"),
                      "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))
      << p.at("session_id");
  // The all-zero id fits the pattern above as well, so it is ruled out separately.
  EXPECT_NE(p.at("session_id"), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(p.at("dpi"), "1.00");  // the test prefix runs at 96 dpi
  EXPECT_TRUE(Matches(p.at("memory_avail_phys"), "[0-9]+MB")) << p.at("memory_avail_phys");
  EXPECT_TRUE(Matches(p.at("resolution"), "[0-9]+x[0-9]+")) << p.at("resolution");
  EXPECT_TRUE(Matches(p.at("screen_inch"), "[0-9]+\\.[0-9]|-1")) << p.at("screen_inch");
  EXPECT_TRUE(Matches(p.at("physical_memory"), "[1-9][0-9]*")) << p.at("physical_memory");
  EXPECT_TRUE(Matches(p.at("locale"), "[A-Za-z_]+-[A-Za-z_]+")) << p.at("locale");
  EXPECT_TRUE(Matches(p.at("system_version"), "[0-9]+\\.[0-9]+\\.[0-9]+"));
  // Four feature digits printed as a number, so leading zeros drop out: 0100 appears as 100.
  EXPECT_TRUE(Matches(p.at("cpu_special_instruction"), "[01]?[01]?[01]?[01]"));
  EXPECT_TRUE(Matches(p.at("cpu_core_number"), "[1-9][0-9]*"));
  EXPECT_TRUE(Matches(p.at("logic_cpu_core_number"), "[1-9][0-9]*"));
  EXPECT_TRUE(Matches(p.at("image_type"), "-?[0-9]+"));
  EXPECT_TRUE(Matches(p.at("vdi_disk_bus_type"), "-?[0-9]+"));
  EXPECT_TRUE(Matches(p.at("cpu_vendor"), "Intel|AMD|Other|Unknown"));
  EXPECT_EQ(p.at("architecture"), "x64");
  EXPECT_EQ(p.at("biz_id"), "Quorvex");
  EXPECT_EQ(p.at("system_type"), "windows");
  EXPECT_EQ(p.at("region"), "CN");
  // These must be present though empty, since at() throws on a missing key.
  for (const char* key : {"imei", "login_openid", "login_type", "o36", "brix40", "brix32"})
    EXPECT_EQ(p.at(key), "") << key;
  // The id belongs to the SDK client, so the recorder has to be in place when this getter runs.
  EXPECT_EQ(p.at("guid"), sdk.device_id);
  // What a machine without the client reports.
  EXPECT_EQ(p.at("install_source"), "");
  EXPECT_EQ(p.at("main_version"), "1.0.0.0");
  EXPECT_EQ(p.at("quorvex_version"), "1.0.0.0");
  EXPECT_EQ(p.at("client_type"), "");
  EXPECT_EQ(p.at("media_channel"), "2000");
  EXPECT_EQ(p.at("is_system_tray_mode"), "-1");
  EXPECT_EQ(p.at("image_boot_count"), "0");
  EXPECT_EQ(p.at("virtual_engine_type"), "0");
  EXPECT_TRUE(Matches(p.at("vdi_disc_type"), "[01]"));  // its probe runs in the background
  // The device inspection's values, as it gives them.
  EXPECT_EQ(p.at("laptop"), "0");
  EXPECT_EQ(p.at("ac_status"), "1");
  EXPECT_EQ(p.at("power_strategy"), "0");
  EXPECT_EQ(p.at("opengl_demo_enable"), "-10240");
  EXPECT_EQ(p.at("graphics_type"), "Radeon RX");
  EXPECT_EQ(p.at("graphics_vendor"), "AMD");
  EXPECT_EQ(p.at("opengl_version"), "0.0.0");
  EXPECT_EQ(p.at("graphics_card_count"), "2");
  EXPECT_EQ(p.at("second_graphics_type"), "");
  EXPECT_EQ(p.at("security_software_type"), "0");
  EXPECT_EQ(p.at("wifi"), "lab");
  EXPECT_EQ(p.at("own"), "x");
  // Let the detection thread finish its registry writes before the key goes.
  testsupport::WaitUntil([&] { return device.opengl_fetches.load() != 0; });
}

// Two initialisations in one process play two runs: the key set stays the same while the session
// id differs.
TEST_F(ParamsTest, StaticParamsAreEighteenAndTheSessionIdIsNewForEachRun) {
  FakeDeviceInspection device;
  device.power.has_battery = true;
  device.power.ac_line_status = 0;
  device.opengl_demo = 3;
  // Has to be stored before InitStaticParams, which reads it once; the JSON text is passed on
  // unchanged.
  RegWriteString(HKEY_LOCAL_MACHINE, product_key_, L"InstallSource", L"{\"channel_id\":9}");
  param::StaticParams first;
  param::InitStaticParams(first);
  // Starts with a session id in the map: the call must overwrite it, where an insert or emplace
  // would keep the old one.
  param::StaticParams second{{"session_id", "old"}};
  param::InitStaticParams(second);
  EXPECT_EQ(Keys(first), kStaticKeys);
  EXPECT_EQ(first.at("laptop"), "1");
  EXPECT_EQ(first.at("ac_status"), "0");
  EXPECT_EQ(first.at("opengl_demo_enable"), "3");
  EXPECT_EQ(first.at("install_source"), "{\"channel_id\":9}");
  EXPECT_NE(first.at("session_id"), second.at("session_id"));
  EXPECT_NE(second.at("session_id"), "old");
}

// The same getter is called before and after a value is written, so one that cached its first
// answer would fail.
TEST_F(ParamsTest, GettersFollowTheRegistryAndFallBackWhenValuesAreAbsent) {
  FakeDeviceInspection device;
  param::VolatileParams getters;
  param::InitVolatileParams(getters);
  EXPECT_EQ(Keys(getters), kGetterKeys);

  ClientPaths& paths = ClientPaths::Instance();
  const std::wstring client_key = paths.GetRegistryKey(ComponentKind::kApplication);
  struct Case {
    const char* key;
    std::string absent;
    std::function<void()> write;
    std::string present;
  };
  const std::vector<Case> cases = {
      {"client_type", "", [&] { RegWriteQword(HKEY_LOCAL_MACHINE, product_key_, L"ClientType", 3); }, "3"},
      {"hyperv_enable", "", [&] { RegWriteQword(HKEY_LOCAL_MACHINE, product_key_, L"HyperVState", 1); }, "1"},
      {"vt_enable", "", [&] { RegWriteQword(HKEY_LOCAL_MACHINE, product_key_, L"VtState", -1); }, "-1"},
      {"media_channel", "2000", [&] { RegWriteQword(HKEY_LOCAL_MACHINE, product_key_, L"ChannelId", 2107); }, "2107"},
      {"main_version", "1.0.0.0", [&] { RegWriteString(HKEY_LOCAL_MACHINE, product_key_, L"Version", L"5.1.0.3"); }, "5.1.0.3"},
      {"quorvex_version", "1.0.0.0", [&] { RegWriteString(HKEY_CURRENT_USER, client_key, L"Version", L"5.2.0.1"); }, "5.2.0.1"},
      {"dpi", "1.00", [&] { RegWriteString(HKEY_CURRENT_USER, client_key, L"CurrentDpi", L"1.5"); }, "1.5"},
      {"is_system_tray_mode", "-1", [&] { RegWriteQword(HKEY_CURRENT_USER, client_key, L"is_system_tray_mode", 1); }, "1"},
      {"image_boot_count", "0", [&] { RegWriteQword(HKEY_CURRENT_USER, paths.GetEnvKey(), L"ImageBootCount", 12); }, "12"},
      {"virtual_engine_type", "0", [&] { RegWriteQword(HKEY_CURRENT_USER, client_key, L"VirtualEngineType", 2); }, "2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(getters, c.key), c.absent) << c.key << " absent";
    c.write();
    EXPECT_EQ(Call(getters, c.key), c.present) << c.key << " present";
  }

  // Values of the device inspection are read at the moment of each event.
  EXPECT_EQ(Call(getters, "security_software_type"), "0");
  device.security = 10;
  EXPECT_EQ(Call(getters, "security_software_type"), "10");
}

// An empty answer means no id yet and is not cached; the first non-empty one, here 36 characters
// long, is kept.
TEST_F(ParamsTest, OstraIdIsAskedForUntilTheLibraryGivesOneThenKept) {
  FakeDeviceInspection device;
  device.ostra_answers = {"", "", "0123456789abcdef0123456789abcdef0123", "other"};
  param::VolatileParams getters;
  param::InitVolatileParams(getters);
  EXPECT_EQ(Call(getters, "o36"), "");
  EXPECT_EQ(Call(getters, "o36"), "");
  EXPECT_EQ(Call(getters, "o36"), "0123456789abcdef0123456789abcdef0123");
  EXPECT_EQ(Call(getters, "o36"), "0123456789abcdef0123456789abcdef0123");
  // Four calls but three asks: the last came from the cache, or it would have returned `other`.
  EXPECT_EQ(device.ostra_asks, 3);
}

TEST_F(ParamsTest, DebugIsOnOnlyForExactlyOne) {
  struct Case {
    std::optional<int64_t> value;
    bool debug;
  };
  // nullopt has to come first: nothing deletes the value between passes, so a later absent case
  // would read what the pass before it wrote.
  for (const Case& c : {Case{std::nullopt, false}, Case{0, false}, Case{1, true}, Case{2, false},
                        Case{-1, false}}) {
    if (c.value) RegWriteQword(HKEY_LOCAL_MACHINE, product_key_, L"DEV_enable_vantor_debug", *c.value);
    VantorConfig config;
    param::InitVantorConfig(config);
    // -999 merely labels the absent case in a failure message.
    EXPECT_EQ(config.debug, c.debug) << (c.value ? *c.value : -999);
    EXPECT_EQ(config.app_key, "7QBB1G4WI2RIP6BY");
  }
}

// Needs to be the process's first param::Init (ctest runs each test alone).
TEST_F(ParamsTest, InitRecordsHyperVStateShortlyAndStartsOneDetectionThread) {
  RecordingSdkClient sdk;
  FakeDeviceInspection device;
  param::Init();
  EXPECT_FALSE(MachineValueExists(L"HyperVState"));  // not before half a second
  // The OpenGL fetch follows the registry writes in the detection thread, so once the count moves,
  // the values checked below are in place.
  testsupport::WaitUntil([&] { return device.opengl_fetches.load() != 0; });
  ASSERT_EQ(device.opengl_fetches.load(), 1);
  // Requires a machine the probe does not take for Windows 7, where neither value is recorded.
  ASSERT_TRUE(MachineValueExists(L"HyperVState"));
  // The default -5 is outside the accepted values, so a missing value can't pass for a recorded
  // state.
  const int64_t hyperv = RegReadQword(HKEY_LOCAL_MACHINE, product_key_, L"HyperVState", -5);
  EXPECT_TRUE(hyperv == 0 || hyperv == 1) << hyperv;
  // Asks the real processor, so the expectation follows the host: active Hyper-V implies VtState
  // 1, an answer of -1 leaves it unwritten, and otherwise it is 0 or 1.
  const int32_t cpu = CpuSupportsVirtualization();
  if (hyperv == 1) {
    EXPECT_EQ(RegReadQword(HKEY_LOCAL_MACHINE, product_key_, L"VtState", -5), 1);
  } else if (cpu == -1) {
    EXPECT_FALSE(MachineValueExists(L"VtState"));
  } else {
    const int64_t vt = RegReadQword(HKEY_LOCAL_MACHINE, product_key_, L"VtState", -5);
    EXPECT_TRUE(vt == 0 || vt == 1) << vt;
  }

  param::Init();  // re-initialises the reporter, starts no second thread
  ::Sleep(800);
  // The 800 ms wait is longer than the half second before detection writes, giving a second thread
  // time to show up in the count.
  EXPECT_EQ(device.opengl_fetches.load(), 1);
  EXPECT_EQ(sdk.init_count(), 2u);
  // Takes the worker down while the recorder and the fake device still exist; both go when the
  // test returns.
  quorvex_report::ReportWorker::Destroy(quorvex_report::Reporter::Instance().TakeWorker());
}

namespace {

// Second-level address translation is not part of the recorded state: the
// probe leaves it off.
using FakeProbe = telemetry_test::FakeVirtualizationProbe;

}  // namespace

// The probes are ranked. Windows 7 records nothing; otherwise active Hyper-V gives VtState 1 by
// itself; otherwise a cpu answer of -1 leaves VtState out; otherwise it is 1 only if the cpu
// supports virtualisation and the firmware has it on. So hyperv 0, cpu 1, firmware off gives 0 and
// 0.
TEST_F(ParamsTest, VirtualizationStateFollowsTheProbes) {
  struct Case {
    const char* name;
    FakeProbe probe;
    std::optional<int64_t> hyperv_state;
    std::optional<int64_t> vt_state;
  };
  auto probe = [](bool win7, int32_t hyperv, int32_t cpu, bool firmware) {
    FakeProbe p;
    p.windows7 = win7;
    p.hyperv = hyperv;
    p.cpu = cpu;
    p.firmware = firmware;
    return p;
  };
  // Probes further down the ranking are set against the expected outcome: the Windows 7 row has
  // all the others positive, and the Hyper-V row has cpu -1 and firmware off.
  const std::vector<Case> cases = {
      {"windows 7", probe(true, 1, 1, true), std::nullopt, std::nullopt},
      {"neither intel nor amd", probe(false, 0, -1, true), 0, std::nullopt},
      {"hyper-v whatever the cpu says", probe(false, 1, -1, false), 1, 1},
      {"supported and enabled", probe(false, 0, 1, true), 0, 1},
      {"supported, off in firmware", probe(false, 0, 1, false), 0, 0},
      {"not supported", probe(false, 0, 0, true), 0, 0},
  };
  for (const Case& c : cases) {
    // Without this, a row that expects no value would find the one left by the row before.
    RegDeleteTreeRecursive(HKEY_LOCAL_MACHINE, product_key_);
    RecordVirtualizationState(c.probe);
    auto read = [&](const wchar_t* name) -> std::optional<int64_t> {
      if (!MachineValueExists(name)) return std::nullopt;
      return RegReadQword(HKEY_LOCAL_MACHINE, product_key_, name, 0);
    };
    EXPECT_EQ(read(L"HyperVState"), c.hyperv_state) << c.name;
    EXPECT_EQ(read(L"VtState"), c.vt_state) << c.name;
  }
}

namespace {

// Answers processor queries from a table in the order eax, ebx, ecx, edx. A leaf that is not
// listed gives four zeros, which reads as no feature.
class TableCpuid : public CpuidSource {
 public:
  std::map<uint32_t, std::array<uint32_t, 4>> leaves;
  std::array<uint32_t, 4> Query(uint32_t leaf) const override {
    auto it = leaves.find(leaf);
    return it != leaves.end() ? it->second : std::array<uint32_t, 4>{};
  }
};

}  // namespace

TEST(ParamFormats, MemoryDpiScreenAndProcessorFeatures) {
  constexpr uint64_t kGib = 1ull << 30;
  // The first argument is in KiB: 16 << 20 KiB are 16 GiB. If it is absent or 0, the byte count in
  // the second is used and rounded up, so 15.9 GiB gives 16 and 8 GiB plus one byte gives 9.
  EXPECT_EQ(param::PhysicalMemoryGib(16ull << 20, 0), 16);
  EXPECT_EQ(param::PhysicalMemoryGib(std::nullopt, static_cast<uint64_t>(15.9 * kGib)), 16);
  EXPECT_EQ(param::PhysicalMemoryGib(0, 8 * kGib), 8);
  EXPECT_EQ(param::PhysicalMemoryGib(0, 8 * kGib + 1), 9);

  EXPECT_EQ(param::FormatDpiScale(1.0f), "1.00");
  EXPECT_EQ(param::FormatDpiScale(144.0f / 96.0f), "1.50");
  EXPECT_EQ(param::FormatDpiScale(120.0f / 96.0f), "1.25");
  // The diagonal of a size in millimetres: sqrt(344^2 + 194^2) = 394.9 mm, and divided by 25.4
  // that is 15.55 inches, shown as 15.5.
  EXPECT_EQ(param::FormatScreenInch(344, 194), "15.5");
  EXPECT_EQ(param::FormatScreenInch(527, 296), "23.8");

  TableCpuid all;
  all.leaves[0] = {7, 0, 0, 0};
  // Bits 28, 25 and 22 of ecx in leaf 1 are AVX, AES and MOVBE; bit 5 of ebx in leaf 7 is AVX2.
  // The result is a decimal number with one digit per feature, so all four give 1111.
  all.leaves[1] = {0, 0, (1u << 28) | (1u << 25) | (1u << 22), 0};
  all.leaves[7] = {0, 1u << 5, 0, 0};
  EXPECT_EQ(param::ComputeCpuSpecialInstruction(all), 1111u);
  TableCpuid aes_only;
  aes_only.leaves[0] = {13, 0, 0, 0};
  aes_only.leaves[1] = {0, 0, 1u << 25, 0};
  // AES alone fills the hundreds digit; leaf 7 is within the maximum of 13 but unlisted, so it
  // adds nothing.
  EXPECT_EQ(param::ComputeCpuSpecialInstruction(aes_only), 100u);
  // The leaf 7 entry stays in the table, but eax of leaf 0 now names 1 as the highest leaf, so
  // AVX2 must not be read and the tens digit falls to 0.
  TableCpuid no_leaf7 = all;
  no_leaf7.leaves[0] = {1, 0, 0, 0};  // leaf 7 would answer with another leaf's data
  EXPECT_EQ(param::ComputeCpuSpecialInstruction(no_leaf7), 1101u);
  EXPECT_EQ(param::ComputeCpuSpecialInstruction(TableCpuid{}), 0u);
}

namespace {

// Three of the inspection's calls fail and the rest answer as in the base class. Ostra36 counts
// before it throws, so a failed attempt still shows in ostra_asks.
class ThrowingDeviceInspection : public FakeDeviceInspection {
 public:
  param::GraphicsFacts Graphics() override { throw std::runtime_error("detector"); }
  std::string WifiSsid() override { throw std::runtime_error("wlan"); }
  std::string Ostra36() override {
    ++ostra_asks;
    throw std::runtime_error("library");
  }
};

}  // namespace

// Getters run while an event is being put together, so an exception from the inspection must end
// as a fallback value and not escape to the caller.
TEST_F(ParamsTest, GettersAnswerTheirFallbackWhenTheInspectionThrows) {
  ThrowingDeviceInspection device;
  param::VolatileParams getters;
  param::InitVolatileParams(getters);
  EXPECT_EQ(Call(getters, "graphics_type"), "");
  EXPECT_EQ(Call(getters, "opengl_version"), "0.0.0");
  EXPECT_EQ(Call(getters, "graphics_card_count"), "0");
  EXPECT_EQ(Call(getters, "wifi"), "");
  EXPECT_EQ(Call(getters, "o36"), "");
  EXPECT_EQ(Call(getters, "o36"), "");
  // A failed attempt is not cached either: the second call asks again.
  EXPECT_EQ(device.ostra_asks, 2);
}
