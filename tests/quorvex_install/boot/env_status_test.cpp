// The environment-status report of start-up: each virtualisation key says
// what its own source says, whatever the others say.
#include "boot/initialize.h"

#include "fake_virtualization_probe.h"
#include "platform/system_probe.h"
#include "recording_sdk_client.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using FakeProbe = telemetry_test::FakeVirtualizationProbe;

// Feeds the report a fake probe per case and compares the event that reaches the recording client.
// The fake's hyperv field drives hyperv_state, firmware drives vt_state, cpu drives vt_support and
// slat drives ept_state.
TEST(EnvStatusReport, EachVirtualisationKeyComesFromItsOwnSource) {
  telemetry_test::RecordingSdkClient sdk;
  struct Case {
    const char* what;
    FakeProbe probe;
    const char* hyperv_state;
    const char* vt_state;
    const char* vt_support;
    const char* ept_state;
  };
  // The last two arguments are easy to swap: the third sets firmware, the fourth slat.
  const auto probe = [](int32_t hyperv, int32_t cpu, bool feature_21, bool feature_20) {
    FakeProbe p;
    p.hyperv = hyperv;
    p.cpu = cpu;
    p.firmware = feature_21;
    p.slat = feature_20;
    return p;
  };
  // One source at a time: a key read from another source shows.
  const Case cases[] = {
      {"nothing", probe(0, 0, false, false), "0", "0", "0", "0"},
      {"a Hyper-V hypervisor", probe(1, 0, false, false), "1", "0", "0", "0"},
      {"virtualisation on in the firmware", probe(0, 0, true, false), "0", "1", "0", "0"},
      {"a processor that can virtualise", probe(0, 1, false, false), "0", "0", "1", "0"},
      {"second-level address translation", probe(0, 0, false, true), "0", "0", "0", "1"},
      {"a processor neither Intel nor AMD", probe(0, -1, false, false), "0", "0", "-1", "0"},
      {"everything", probe(1, 1, true, true), "1", "1", "1", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One recorder serves all cases and its events pile up, so the count taken here shows that the
    // call adds exactly one and that back() belongs to this case.
    const size_t before = sdk.events().size();
    ReportEnvStatus("QuorvexInstaller.exe", c.probe);
    const auto events = sdk.events();
    ASSERT_EQ(events.size(), before + 1);
    EXPECT_EQ(events.back().code, "env_status");
    // The whole map is compared, so a surplus key fails as well as a wrong value. The board vendor
    // is not part of the fake: it is read from the machine through BaseBoardManufacturerText.
    const StringMap expected{{"source", "QuorvexInstaller.exe"},
                             {"hyperv_state", c.hyperv_state},
                             {"vt_state", c.vt_state},
                             {"vt_support", c.vt_support},
                             {"ept_state", c.ept_state},
                             {"base_board_vendor", BaseBoardManufacturerText()}};
    EXPECT_EQ(events.back().params, expected);
  }
}

}  // namespace
