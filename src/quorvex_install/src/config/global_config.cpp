/*
 * Merges the install JSON, the computed folders and the command line into one process-wide
 * configuration, and keeps the run state of an install. Construction registers and parses the
 * options; Init then loads the JSON, computes the folders and lays the options over both, so
 * readers of the merged values must come after it. The installed and brand code answers are worked
 * out once and cached. The experiment id and the failure details each have their own mutex.
 */
#include "config/global_config.h"

#include "config/install_drive.h"
#include "platform/client_paths.h"
#include "platform/encoding.h"
#include "platform/install_logger.h"
#include "platform/registry.h"

#include <windows.h>
#include <shellapi.h>

#include <string_view>

// Initialisation order between source files is not fixed, so a static initialiser elsewhere has to
// call Instance() instead of reading this pointer.
GlobalConfig* g_global_config = &GlobalConfig::Instance();

namespace {

// The strings are copied because LocalFree releases the whole argv block at once. If the split
// fails the list is empty, without even the program name.
std::vector<std::wstring> ProcessArguments() {
  std::vector<std::wstring> args;
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr) return args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  ::LocalFree(argv);
  return args;
}

// Options in the order they are registered; a text option has no default.
enum class OptionType { kInt, kUint64, kText };
struct OptionSpec {
  const wchar_t* name;
  OptionType type;
};
// A new option needs a row here and a reader: ParseCmd for most, InitInstallConfig for
// from-source, which is needed before ParseCmd runs.
constexpr OptionSpec kOptions[] = {
    {L"force-channel", OptionType::kUint64},
    {L"mode", OptionType::kInt},
    {L"pullup-type", OptionType::kInt},
    {L"show-install-tips", OptionType::kInt},
    {L"disable-self-update", OptionType::kInt},
    {L"full-install", OptionType::kInt},
    {L"auto-start-market", OptionType::kInt},
    {L"client-type", OptionType::kInt},
    {L"create-desktop-link", OptionType::kInt},
    {L"create-start-menu-link", OptionType::kInt},
    {L"show-tray-icon", OptionType::kInt},
    {L"engine-type", OptionType::kInt},
    {L"install-action", OptionType::kInt},
    {L"install-ui", OptionType::kInt},
    {L"app-install-mode", OptionType::kInt},
    {L"auto-authorize", OptionType::kInt},
    {L"app-id", OptionType::kText},
    {L"from-source", OptionType::kText},
    {L"download-directory", OptionType::kText},
    {L"pseudo-protocol", OptionType::kText},
    {L"sdk-product", OptionType::kText},
    {L"window-config", OptionType::kText},
};

constexpr std::string_view kSdkAppIdPrefix = "com.vezozive.install.";

}  // namespace

GlobalConfig& GlobalConfig::Instance() {
  static GlobalConfig config;
  return config;
}

GlobalConfig::GlobalConfig() {
  RegisterOptions();
  Parse(ProcessArguments());
}

GlobalConfig::GlobalConfig(const std::vector<std::wstring>& args) {
  RegisterOptions();
  Parse(args);
}

// The type registered here is the one the readers name in option_value: int, unsigned long long or
// std::wstring. Change both sides together.
void GlobalConfig::RegisterOptions() {
  for (const auto& option : kOptions) {
    switch (option.type) {
      case OptionType::kInt:
        options_parser.add_option<int>(option.name, L"");
        break;
      case OptionType::kUint64:
        options_parser.add_option<unsigned long long>(option.name, L"");
        break;
      case OptionType::kText:
        options_parser.add_option<std::wstring>(option.name, L"", L"");
        break;
    }
  }
}

void GlobalConfig::Parse(const std::vector<std::wstring>& args) {
  // Every option is registered as required, so a normal command line always
  // leaves messages; each option is asked with is_present instead.
  std::vector<const wchar_t*> argv;
  // These pointers borrow the strings of `args`, which must stay alive and unchanged until
  // parse_arguments returns.
  for (const auto& arg : args) argv.push_back(arg.c_str());
  options_parser.parse_arguments(static_cast<int>(argv.size()), argv.data());
}

// The order of the steps decides who wins. ParseCmd follows the JSON and the folder choice so that
// its options override both, and ParsePseudoProtocol comes last because pseudo-protocol may have
// replaced the link it reads.
void GlobalConfig::Init(InstallDriveProbes* probes) {
  InitInstallConfig();
  ComputeInstallPaths(*this, probes != nullptr ? *probes : PlatformInstallDriveProbes());
  ParseCmd();
  ParsePseudoProtocol();
  INSTALL_LOG("install version: {}", install_config.version.value_or(""));
  // Written on a first install only; a machine that already has the client keeps its recorded
  // channel and source.
  if (!IsInstalled()) {
    const uint64_t channel = install_config.channel_id.value_or(0);
    INSTALL_LOG("set channel id: {}", channel);
    const std::wstring key = ClientPaths::Instance().GetRegistryKey(ComponentKind::kData);
    // Only the low 32 bits of the channel are stored: 0x1000007D0 is written as 0x7D0, which is
    // 2000. The configuration in memory keeps the full value.
    RegWriteQword(HKEY_LOCAL_MACHINE, key, L"ChannelId",
                  static_cast<int64_t>(channel & 0xFFFFFFFFull));
    RegWriteString(HKEY_LOCAL_MACHINE, key, L"InstallSource", Utf8ToWide(install_json_text));
  }
}

// Each field is touched only if its option was given, otherwise the value from the JSON or the
// default stands. Without the is_present tests, an absent option would overwrite its field with 0
// or an empty text.
void GlobalConfig::ParseCmd() {
  auto& p = options_parser;
  // An option that is present but yields no value reads as 0, and a text option as an empty
  // string.
  auto int_option = [&](const wchar_t* name) { return p.option_value<int>(name).value_or(0); };
  auto text_option = [&](const wchar_t* name) {
    return p.option_value<std::wstring>(name).value_or(std::wstring());
  };

  // Logged before the assignment, while the channel from the JSON is still there to show.
  if (p.is_present(L"force-channel")) {
    const uint64_t forced = p.option_value<unsigned long long>(L"force-channel").value_or(0);
    INSTALL_LOG("[ForceChannel][Origin]:{} [Force]: {}", install_config.channel_id.value_or(0),
                forced);
    install_config.channel_id = forced;
  }
  if (p.is_present(L"pullup-type")) install_config.pullup_type = int_option(L"pullup-type");
  if (p.is_present(L"mode")) install_config.install_mode = int_option(L"mode");
  // Any nonzero number switches these flags on, so 2 counts as true; the switches in
  // install_config keep the number itself.
  if (p.is_present(L"show-install-tips"))
    show_install_tips = int_option(L"show-install-tips") != 0;
  if (p.is_present(L"disable-self-update"))
    disable_self_update = int_option(L"disable-self-update") != 0;
  if (p.is_present(L"full-install")) full_install = int_option(L"full-install") != 0;
  if (p.is_present(L"auto-start-market"))
    install_config.auto_start_market = int_option(L"auto-start-market");
  if (p.is_present(L"client-type")) install_config.client_type = int_option(L"client-type");
  if (p.is_present(L"create-desktop-link"))
    install_config.create_desktop_link = int_option(L"create-desktop-link");
  if (p.is_present(L"create-start-menu-link"))
    install_config.create_start_menu_link = int_option(L"create-start-menu-link");
  if (p.is_present(L"show-tray-icon"))
    install_config.show_tray_icon = int_option(L"show-tray-icon");
  if (p.is_present(L"app-id")) install_config.app_id = WideToUtf8(text_option(L"app-id"));
  // This option sets install_priority; install_mode comes from the separate option `mode`.
  if (p.is_present(L"app-install-mode"))
    install_config.install_priority = int_option(L"app-install-mode");
  if (p.is_present(L"pseudo-protocol"))
    install_config.client_pseudo_protocol = WideToUtf8(text_option(L"pseudo-protocol"));
  if (p.is_present(L"auto-authorize"))
    install_config.auto_authorize = int_option(L"auto-authorize");
  // Replaces only the download folder chosen by ComputeInstallPaths; data_dir and install_dir stay
  // as computed.
  if (p.is_present(L"download-directory")) component_dir = text_option(L"download-directory");
  if (p.is_present(L"engine-type")) engine_type = int_option(L"engine-type");
  if (p.is_present(L"install-action")) install_action = int_option(L"install-action");
  if (p.is_present(L"install-ui")) install_ui = int_option(L"install-ui");
  if (p.is_present(L"sdk-product")) sdk_product = WideToUtf8(text_option(L"sdk-product"));
  if (p.is_present(L"window-config")) window_config = WideToUtf8(text_option(L"window-config"));

  INSTALL_LOG("[PullupType]: {} [InstallMode]: {}", install_config.pullup_type.value_or(0),
              install_config.install_mode.value_or(0));
}

// The first call fixes the answer for the life of the process, so a client installed later in this
// run does not turn it to true. call_once also makes concurrent first calls wait for the one
// result.
bool GlobalConfig::IsInstalled() {
  std::call_once(installed_once_,
                 [this] { installed_ = ClientPaths::Instance().IsClientInstalled(); });
  return installed_;
}

// False without an installed client. With one, it is false only when the brand code is 10 and the
// store UI DLL is missing. Cached like IsInstalled, whose own once_flag lets it be called from
// inside this one without a deadlock.
bool GlobalConfig::ReadBrandCodeFlag() {
  std::call_once(brand_code_once_, [this] {
    if (!IsInstalled()) {
      brand_code_flag_ = false;
      return;
    }
    const int64_t brand_code =
        RegReadQword(HKEY_CURRENT_USER,
                     ClientPaths::Instance().GetRegistryKey(ComponentKind::kApplication),
                     L"BrandCode", 0);
    // Compares the low 32 bits only. A missing value reads as the default 0, which is not 10, and
    // so gives true without looking at the disk.
    brand_code_flag_ =
        static_cast<int32_t>(brand_code) == 10 ? PathExists(GetStoreUiDllPath()) : true;
  });
  return brand_code_flag_;
}

// True just for an installed client with brand code 10 whose store UI DLL is absent; IsInstalled
// goes first because the flag is also false on a machine with no client.
bool GlobalConfig::IsReinstall() { return IsInstalled() && !ReadBrandCodeFlag(); }

std::wstring GlobalConfig::GetStoreUiDllPath() const {
  return ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication) +
         L"\\store_ui_dll.dll";
}

bool GlobalConfig::ShouldPullUpApp() const {
  const std::string app_id = install_config.app_id.value_or("");
  // rfind with position 0 can match only at the start, which makes it a prefix test:
  // "com.vezozive.install.abc" gives false here, while an id holding the prefix further in goes on
  // to the next test.
  if (app_id.empty() || app_id.rfind(kSdkAppIdPrefix, 0) == 0) return false;
  // Only the value 2 turns the start of the app off; an unset type counts as 0 and allows it.
  return install_config.app_pullup_type.value_or(0) != 2;
}

bool GlobalConfig::IsSdkSource() const {
  // The comparison is exact, including upper and lower case.
  return install_config.source_trace.value_or("") == "VezozIve";
}

// Returns a copy made under the lock, so the caller's string is unaffected by a later
// SetExperimentId.
std::string GlobalConfig::GetExperimentId() const {
  std::lock_guard lock(experiment_id_mutex_);
  return experiment_id_;
}

void GlobalConfig::SetExperimentId(const std::string& id) {
  std::lock_guard lock(experiment_id_mutex_);
  experiment_id_ = id;
}

void GlobalConfig::SetDetailCode(size_t index, int32_t code) {
  std::lock_guard lock(failure_mutex_);
  // There are four slots, so indexes 0 to 3 are stored and 4 or above is dropped silently.
  if (index < failure_.detail_codes.size()) failure_.detail_codes[index] = code;
}

// Index 0 is the main message, 1 and 2 the extra ones; any other index changes nothing.
void GlobalConfig::SetErrorMessage(size_t index, const std::string& text) {
  std::lock_guard lock(failure_mutex_);
  switch (index) {
    case 0:
      failure_.error_message = text;
      break;
    case 1:
      failure_.error_message_1 = text;
      break;
    case 2:
      failure_.error_message_2 = text;
      break;
    default:
      break;
  }
}

void GlobalConfig::SetCurrentComponent(const std::string& name) {
  std::lock_guard lock(failure_mutex_);
  failure_.current_component = name;
}

// One lock covers the whole copy, so no field is caught half written. Setters lock separately, so
// a copy taken between two of them can hold a new code with the earlier message.
FailureDetails GlobalConfig::GetFailureDetails() const {
  std::lock_guard lock(failure_mutex_);
  return failure_;
}
