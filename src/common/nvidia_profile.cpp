/*
 * Finds or creates one program's profile in the NVIDIA driver's settings store, sets four values
 * in it and saves it. SetNvidiaProfile loads the driver's library, asks its query export for each
 * function by number, then works in a fixed order: initialise, open a session, load the stored
 * settings, change them, save. The record structs go to the driver as raw memory, so their layout,
 * the size checks and the version constants must change together.
 */
#include "common/nvidia_profile.h"

#include "platform/system_library.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <filesystem>
#include <thread>

namespace {

// Holds the caller's pointer, not a copy of the text, so the string must live until
// SetNvidiaProfile has used it.
const wchar_t* g_library_for_testing = nullptr;

// The driver-settings interface as the NVIDIA driver documents it; only what
// the profile needs is declared.
using NvStatus = int32_t;
using NvSession = void*;
using NvProfile = void*;
using NvUnicodeString = uint16_t[2048];

struct NvProfileRecord {  // NVDRS_PROFILE, version 1
  uint32_t version;
  NvUnicodeString profile_name;
  uint32_t gpu_support;
  uint32_t is_predefined;
  uint32_t num_of_apps;
  uint32_t num_of_settings;
};
static_assert(sizeof(NvProfileRecord) == 0x1014);

struct NvApplicationRecord {  // NVDRS_APPLICATION, version 4
  uint32_t version;
  uint32_t is_predefined;
  NvUnicodeString app_name;
  NvUnicodeString user_friendly_name;
  NvUnicodeString launcher;
  NvUnicodeString file_in_folder;
  uint32_t flags;
  NvUnicodeString command_line;
};
static_assert(sizeof(NvApplicationRecord) == 0x500C);

struct NvBinarySetting {
  uint32_t value_length;
  uint8_t value_data[4096];
};
// The largest member sets the size: 4 + 4096 = 4100 bytes. The two values in NvSettingRecord
// therefore take 8200 of its 0x3020 bytes, even for a 32-bit number.
union NvSettingValue {
  uint32_t u32;
  NvBinarySetting binary;
  NvUnicodeString text;
};
struct NvSettingRecord {  // NVDRS_SETTING, version 1
  uint32_t version;
  NvUnicodeString setting_name;
  uint32_t setting_id;
  uint32_t setting_type;  // 0: 32-bit number
  uint32_t setting_location;
  uint32_t is_current_predefined;
  uint32_t is_predefined_valid;
  NvSettingValue predefined;
  NvSettingValue current;
};
static_assert(sizeof(NvSettingRecord) == 0x3020);

// Each constant is the record's version number shifted left by 16 bits plus the record's size: 1
// and 0x1014 give 0x11014, 4 and 0x500C give 0x4500C.
constexpr uint32_t kProfileVersion = 0x11014;
constexpr uint32_t kApplicationVersion = 0x4500C;
constexpr uint32_t kSettingVersion = 0x13020;

using QueryInterfaceFn = void*(__cdecl*)(uint32_t);
using InitializeFn = NvStatus(__cdecl*)();
using UnloadFn = NvStatus(__cdecl*)();
using CreateSessionFn = NvStatus(__cdecl*)(NvSession*);
using DestroySessionFn = NvStatus(__cdecl*)(NvSession);
using LoadSettingsFn = NvStatus(__cdecl*)(NvSession);
using SaveSettingsFn = NvStatus(__cdecl*)(NvSession);
using CreateProfileFn = NvStatus(__cdecl*)(NvSession, NvProfileRecord*, NvProfile*);
using CreateApplicationFn = NvStatus(__cdecl*)(NvSession, NvProfile, NvApplicationRecord*);
using SetSettingFn = NvStatus(__cdecl*)(NvSession, NvProfile, NvSettingRecord*);
using FindProfileByNameFn = NvStatus(__cdecl*)(NvSession, uint16_t*, NvProfile*);

// The target must have room for 2048 units, as NvUnicodeString has. A longer name is cut to 2047
// units so that the closing zero still fits.
void CopyName(uint16_t* target, const std::wstring& name) {
  const size_t count = std::min<size_t>(name.size(), 2047);
  for (size_t i = 0; i < count; ++i) target[i] = static_cast<uint16_t>(name[i]);
  target[count] = 0;
}

// The compiler cannot check Fn against the function behind the id; a wrong pair still builds and
// then calls through the wrong signature.
template <typename Fn>
Fn Resolve(QueryInterfaceFn query, uint32_t id) {
  return reinterpret_cast<Fn>(query(id));
}

}  // namespace

// A count of 0, which the standard library reports when it cannot tell, also gives 2. So 4 threads
// give 2, while 6 give 0.
uint32_t OglThreadControlValue(unsigned hardware_threads) {
  return hardware_threads < 6 ? 2 : 0;
}

void SetNvapiLibraryForTesting(const wchar_t* path) { g_library_for_testing = path; }

bool SetNvidiaProfile(const std::wstring& assistant_path) {
  // The driver's library stays loaded: the driver keeps state for the process.
  HMODULE library = platform::LoadSystemLibrary(
      g_library_for_testing != nullptr ? g_library_for_testing : L"nvapi64.dll");
  if (!library) return false;
  auto query = reinterpret_cast<QueryInterfaceFn>(
      reinterpret_cast<void*>(::GetProcAddress(library, "nvapi_QueryInterface")));
  if (!query) return false;

  auto initialize = Resolve<InitializeFn>(query, 0x0150E828);
  auto create_session = Resolve<CreateSessionFn>(query, 0x0694D52E);
  auto destroy_session = Resolve<DestroySessionFn>(query, 0xDAD9CFF8);
  auto unload = Resolve<UnloadFn>(query, 0xD22BDD7E);
  auto load_settings = Resolve<LoadSettingsFn>(query, 0x375DBD6B);
  auto create_profile = Resolve<CreateProfileFn>(query, 0xCC176068);
  auto create_application = Resolve<CreateApplicationFn>(query, 0x4347A9DE);
  auto save_settings = Resolve<SaveSettingsFn>(query, 0xFCBC7E14);
  auto set_setting = Resolve<SetSettingFn>(query, 0x577DD202);
  auto find_profile = Resolve<FindProfileByNameFn>(query, 0x7E4A9A0B);
  // Checked before initialize runs, so that leaving here has nothing to undo.
  if (!initialize || !create_session || !destroy_session || !unload || !load_settings ||
      !create_profile || !create_application || !save_settings || !set_setting || !find_profile)
    return false;
  if (initialize() != 0) return false;

  NvSession session = nullptr;
  if (create_session(&session) != 0) {
    unload();
    return false;
  }
  // Undoes the two steps done so far in reverse order: the session has to go before the interface
  // it belongs to is unloaded.
  auto give_up = [&] {
    destroy_session(session);
    unload();
    return false;
  };
  // The new session holds nothing until this fills it from the driver's store; the search by name
  // below depends on it.
  if (load_settings(session) != 0) return give_up();

  // A path ending in "QuorvexAssistant.exe" gives that as the application name, "QuorvexAssistant"
  // as the friendly name and "QuorvexAssistant Nvidia Profile" as the profile name.
  const std::filesystem::path path(assistant_path);
  const std::wstring app_name = path.filename().wstring();
  const std::wstring friendly_name = path.stem().wstring();
  const std::wstring profile_name = friendly_name + L" Nvidia Profile";

  NvUnicodeString wanted = {};
  CopyName(wanted, profile_name);
  NvProfile profile = nullptr;
  // Any non-zero status is taken as "no such profile". A profile that is found is used as it
  // stands, without adding the application again; just the settings below are written anew, so
  // repeated calls do not pile up profiles.
  if (find_profile(session, wanted, &profile) != 0) {
    auto record = std::make_unique<NvProfileRecord>();
    std::memset(record.get(), 0, sizeof(NvProfileRecord));
    record->version = kProfileVersion;
    CopyName(record->profile_name, profile_name);
    if (create_profile(session, record.get(), &profile) != 0) return give_up();

    auto application = std::make_unique<NvApplicationRecord>();
    std::memset(application.get(), 0, sizeof(NvApplicationRecord));
    application->version = kApplicationVersion;
    CopyName(application->app_name, app_name);
    CopyName(application->user_friendly_name, friendly_name);
    if (create_application(session, profile, application.get()) != 0) return give_up();
  }

  const std::pair<uint32_t, uint32_t> settings[] = {
      {0x20C1221E, OglThreadControlValue(std::thread::hardware_concurrency())},
      {0x10F9DC80, 1},
      {0x10F9DC81, 1},
      {0x10F9DC84, 0},
  };
  // Each setting gets its own zeroed record, on the heap because one takes 12,320 bytes.
  for (const auto& [id, value] : settings) {
    auto setting = std::make_unique<NvSettingRecord>();
    std::memset(setting.get(), 0, sizeof(NvSettingRecord));
    setting->version = kSettingVersion;
    setting->setting_id = id;
    setting->setting_type = 0;
    setting->predefined.u32 = value;
    setting->current.u32 = value;
    set_setting(session, profile, setting.get());
  }

  // The changes live in the session until this call stores them, so it has to come before
  // destroy_session.
  const NvStatus saved = save_settings(session);
  destroy_session(session);
  if (saved != 0) {
    unload();
    return false;
  }
  return true;
}
