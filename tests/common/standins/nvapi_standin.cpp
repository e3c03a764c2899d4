// Test stand-in of the NVIDIA driver interface "nvapi64.dll": answers
// nvapi_QueryInterface for the driver-settings calls and logs each call to
// NVAPI_STANDIN_LOG. NVAPI_STANDIN_PROFILE_EXISTS=1 makes the profile lookup
// succeed; NVAPI_STANDIN_FAIL names one call that answers an error.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using Status = int32_t;
constexpr Status kError = -1;
constexpr Status kProfileNotFound = -163;

// An unset variable and a value that does not fit the buffer both read as an empty string, because
// the API then returns 0 or the size it would need.
std::string Env(const char* name) {
  char buffer[1024] = {};
  const DWORD length = ::GetEnvironmentVariableA(name, buffer, sizeof(buffer));
  return length > 0 && length < sizeof(buffer) ? std::string(buffer, length) : std::string();
}

// Keeps the low byte of each UTF-16 unit, so ASCII names come out unchanged and other characters
// do not. The text must end in a zero unit.
std::string Narrow(const uint16_t* text) {
  std::string narrow;
  for (; *text; ++text) narrow += static_cast<char>(*text);
  return narrow;
}

// Opens, appends and closes on each call, so a line is on disk before the driver call returns. The
// line is written even when the call is then made to fail.
Status Log(const std::string& call, const std::string& detail = "") {
  const std::string path = Env("NVAPI_STANDIN_LOG");
  if (!path.empty()) {
    if (FILE* file = std::fopen(path.c_str(), "ab")) {
      std::fprintf(file, "%s%s%s\n", call.c_str(), detail.empty() ? "" : " ", detail.c_str());
      std::fclose(file);
    }
  }
  // With the variable unset this compares an empty string with the call name, which never matches,
  // so the call succeeds.
  return Env("NVAPI_STANDIN_FAIL") == call ? kError : 0;
}

int g_session = 0;
int g_profile = 0;

Status Initialize() { return Log("initialize"); }
Status Unload() { return Log("unload"); }
Status CreateSession(void** session) {
  *session = &g_session;
  return Log("create_session");
}
Status DestroySession(void*) { return Log("destroy_session"); }
Status LoadSettings(void*) { return Log("load_settings"); }
Status SaveSettings(void*) { return Log("save_settings"); }
Status CreateProfile(void*, uint32_t* record, void** profile) {
  *profile = &g_profile;
  return Log("create_profile", std::to_string(record[0]) + " " +
                                   Narrow(reinterpret_cast<uint16_t*>(record + 1)));
}
Status CreateApplication(void*, void* profile, uint32_t* record) {
  // Two 32-bit fields precede the first name. The second name starts 2048 wide characters later,
  // whatever the length of the first; " ?" in the log marks a profile handle that this DLL did not
  // hand out.
  const uint16_t* names = reinterpret_cast<uint16_t*>(record + 2);
  return Log("create_application", std::to_string(record[0]) + " " + Narrow(names) + "|" +
                                       Narrow(names + 2048) + (profile == &g_profile ? "" : " ?"));
}
Status SetSetting(void*, void* profile, uint32_t* record) {
  // version, name[2048 wide], id, type, location, current predefined, predefined valid, values
  const uint32_t* after_name = record + 1 + 1024;
  const uint32_t predefined = after_name[5];
  // Each value slot spans 1025 32-bit words, so the current value sits at index 1030 after the
  // name.
  const uint32_t current = after_name[5 + 1025];
  char detail[96];
  std::snprintf(detail, sizeof(detail), "%u 0x%08X type %u %u/%u%s", record[0], after_name[0],
                after_name[1], predefined, current, profile == &g_profile ? "" : " ?");
  return Log("set_setting", detail);
}
// An injected failure wins over the lookup result, and the output handle is written only on
// success.
Status FindProfileByName(void*, uint16_t* name, void** profile) {
  const Status status = Log("find_profile", Narrow(name));
  if (status != 0) return status;
  if (Env("NVAPI_STANDIN_PROFILE_EXISTS") != "1") return kProfileNotFound;
  *profile = &g_profile;
  return 0;
}

}  // namespace

// The one export: callers get each function by its id and must cast the pointer back to the
// matching signature. An unknown id gives null.
extern "C" __declspec(dllexport) void* nvapi_QueryInterface(uint32_t id) {
  switch (id) {
    case 0x0150E828: return reinterpret_cast<void*>(&Initialize);
    case 0x0694D52E: return reinterpret_cast<void*>(&CreateSession);
    case 0xDAD9CFF8: return reinterpret_cast<void*>(&DestroySession);
    case 0xD22BDD7E: return reinterpret_cast<void*>(&Unload);
    case 0x375DBD6B: return reinterpret_cast<void*>(&LoadSettings);
    case 0xCC176068: return reinterpret_cast<void*>(&CreateProfile);
    case 0x4347A9DE: return reinterpret_cast<void*>(&CreateApplication);
    case 0xFCBC7E14: return reinterpret_cast<void*>(&SaveSettings);
    case 0x577DD202: return reinterpret_cast<void*>(&SetSetting);
    case 0x7E4A9A0B: return reinterpret_cast<void*>(&FindProfileByName);
    default: return nullptr;
  }
}
