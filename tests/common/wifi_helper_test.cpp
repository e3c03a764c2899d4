/*
 * Tests how SSID bytes become UTF-8 and how the connected network's name is found through the WLAN
 * functions. The lookup runs once against the system's own WLAN service and then against a table
 * of fake functions that serve the interfaces in g_fake. The fakes count allocations, frees and
 * closes, so each case also checks that nothing leaks. Log lines of all cases go into one install
 * log, which is read and compared after the last case.
 */
#include "common/wifi_helper.h"

#include "platform/install_logger.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

TEST(WifiSsid, SsidBytes) {
  const uint8_t plain[] = {'H', 'o', 'm', 'e'};
  EXPECT_EQ(SsidToUtf8(plain, sizeof(plain)), "Home");
  EXPECT_EQ(SsidToUtf8(plain, 0), "");

  const uint8_t chinese[] = {0xE5, 0xAE, 0xB6};  // 家
  EXPECT_EQ(SsidToUtf8(chinese, sizeof(chinese)), "\xE5\xAE\xB6");

  // Every invalid sequence becomes U+FFFD.
  uint8_t invalid[40];
  // 0xFF can never occur in UTF-8, so each byte is an invalid sequence of its own. Of the 40 bytes
  // 32 count, which gives 32 replacement characters or 96 bytes of output.
  for (uint8_t& b : invalid) b = 0xFF;
  const std::string repaired = SsidToUtf8(invalid, sizeof(invalid));
  std::string expected;
  for (int i = 0; i < 32; ++i) expected += "\xEF\xBF\xBD";  // only 32 bytes count
  EXPECT_EQ(repaired, expected);
}

TEST(WifiSsid, NoWirelessInterface) {
  const std::string log_name = testsupport::UniqueName("inspect_wifi");
  InstallLogger::Instance().Start(log_name, std::ios::out | std::ios::trunc);
  // Wine's WLAN service lists no interface.
  {
    WifiSsidResult result = WifiSsid();
    EXPECT_EQ(result.ssid(), "");
  }
  const std::wstring path = InstallLogger::Instance().path();
  InstallLogger::Instance().Stop();
  const std::string log = testsupport::ReadFile(path);
  EXPECT_EQ(log.find("Wlan"), std::string::npos) << log;
  std::filesystem::remove(path);
}

namespace {

// A WLAN client with interfaces the test describes; counts what it hands out.
struct FakeInterface {
  WLAN_INTERFACE_STATE state;
  DWORD query_error;
  std::string ssid;
};
// The first three members describe the client's behaviour and are set by a case; the counters
// start at zero and are raised by the fakes.
struct FakeWlan {
  DWORD open_error = 0;
  DWORD enum_error = 0;
  std::vector<FakeInterface> interfaces;
  int allocated = 0;
  int freed = 0;
  int closed = 0;
};
FakeWlan g_fake;
int g_handle = 0;

// A failed open leaves the outputs untouched and hands out no handle, so no close is expected for
// it.
DWORD WINAPI FakeOpen(DWORD, PVOID, PDWORD version, PHANDLE handle) {
  if (g_fake.open_error) return g_fake.open_error;
  *version = 2;
  *handle = &g_handle;
  return 0;
}
DWORD WINAPI FakeClose(HANDLE, PVOID) {
  ++g_fake.closed;
  return 0;
}
DWORD WINAPI FakeEnum(HANDLE, PVOID, PWLAN_INTERFACE_INFO_LIST* list) {
  if (g_fake.enum_error) return g_fake.enum_error;
  const size_t count = g_fake.interfaces.size();
  // The list type already contains one entry, so this leaves room for one more than needed and is
  // valid for a count of zero.
  auto* result = static_cast<WLAN_INTERFACE_INFO_LIST*>(
      calloc(1, sizeof(WLAN_INTERFACE_INFO_LIST) + count * sizeof(WLAN_INTERFACE_INFO)));
  result->dwNumberOfItems = static_cast<DWORD>(count);
  for (size_t i = 0; i < count; ++i) {
    // The GUID carries the interface's index, which FakeQuery uses to find the same entry again.
    result->InterfaceInfo[i].InterfaceGuid.Data1 = static_cast<unsigned long>(i);
    result->InterfaceInfo[i].isState = g_fake.interfaces[i].state;
  }
  ++g_fake.allocated;
  *list = result;
  return 0;
}
DWORD WINAPI FakeQuery(HANDLE, const GUID* id, WLAN_INTF_OPCODE, PVOID, PDWORD size, PVOID* data,
                       PWLAN_OPCODE_VALUE_TYPE) {
  const FakeInterface& item = g_fake.interfaces[id->Data1];
  // Returns before allocating, so a failed query adds nothing that the caller would have to free.
  if (item.query_error) return item.query_error;
  auto* attributes = static_cast<WLAN_CONNECTION_ATTRIBUTES*>(calloc(1, sizeof(WLAN_CONNECTION_ATTRIBUTES)));
  DOT11_SSID& ssid = attributes->wlanAssociationAttributes.dot11Ssid;
  ssid.uSSIDLength = static_cast<ULONG>(item.ssid.size());
  memcpy(ssid.ucSSID, item.ssid.data(), std::min<size_t>(item.ssid.size(), 32));
  ++g_fake.allocated;
  *size = sizeof(WLAN_CONNECTION_ATTRIBUTES);
  *data = attributes;
  return 0;
}
// Counts every call, even one with a null pointer, so a needless free would also upset the
// balance.
VOID WINAPI FakeFree(PVOID memory) {
  ++g_fake.freed;
  free(memory);
}
const WlanFunctions kFakeWlan = {&FakeOpen, &FakeClose, &FakeEnum, &FakeQuery, &FakeFree};

struct WifiCase {
  const char* what;
  FakeWlan wlan;
  std::string ssid;
  std::vector<std::string> log_lines;
};

}  // namespace

TEST(WifiSsid, InterfacesAndFailures) {
  const std::string log_name = testsupport::UniqueName("inspect_wifi_cases");
  InstallLogger::Instance().Start(log_name, std::ios::out | std::ios::trunc);
  SetWlanFunctions(&kFakeWlan);
  const auto connected = wlan_interface_state_connected;
  const auto disconnected = wlan_interface_state_disconnected;
  // The brace lists fill open_error, enum_error and the interfaces, in that order. In "failed
  // query goes on" the second interface logs error 5, the name found before it is kept, and the
  // third is passed over because it is not connected.
  const WifiCase cases[] = {
      {"no interface", {}, "", {}},
      {"none connected", {0, 0, {{disconnected, 0, "Home"}}}, "", {}},
      {"two connected: the later one", {0, 0, {{connected, 0, "First"}, {connected, 0, "Second"}}},
       "Second", {}},
      {"failed query goes on",
       {0, 0, {{connected, 0, "First"}, {connected, 5, ""}, {disconnected, 0, "Third"}}},
       "First", {"WlanQueryInterface failed, error: 5"}},
      {"hidden network", {0, 0, {{connected, 0, ""}}}, "", {}},
      {"client not opened", {1062, 0, {}}, "", {"WlanOpenHandle failed, error: 1062"}},
      {"interfaces not listed", {0, 50, {}}, "", {"WlanEnumInterfaces failed, error: 50"}},
  };
  for (const WifiCase& c : cases) {
    // Copying the case also sets the three counters back to zero.
    g_fake = c.wlan;
    {
      // The result is destroyed at the end of this block, so whatever its destructor frees is
      // counted before the checks below.
      WifiSsidResult result = WifiSsid();
      EXPECT_EQ(result.ssid(), c.ssid) << c.what;
    }
    EXPECT_EQ(g_fake.freed, g_fake.allocated) << c.what;
    // One close for each successful open, even when listing the interfaces fails afterwards.
    EXPECT_EQ(g_fake.closed, c.wlan.open_error ? 0 : 1) << c.what;
  }
  // Takes the fake table out again, so that a test running later does not use it.
  SetWlanFunctions(nullptr);
  const std::wstring path = InstallLogger::Instance().path();
  InstallLogger::Instance().Stop();

  std::vector<std::string> expected;
  for (const WifiCase& c : cases)
    expected.insert(expected.end(), c.log_lines.begin(), c.log_lines.end());
  std::vector<std::string> logged;
  std::istringstream log(testsupport::ReadFile(path));
  for (std::string line; std::getline(log, line);) {
    const size_t at = line.find("[WifiSsid]: ");
    // The tag is 12 characters long; what stands before it on the line is dropped, and lines
    // without it are ignored.
    if (at != std::string::npos) logged.push_back(line.substr(at + 12));
  }
  EXPECT_EQ(logged, expected);
  std::filesystem::remove(path);
}
