/*
 * Reads facts about the processor, Windows and the mainboard. Processor answers come from CPUID
 * through CpuidSource and the board's maker from a wmic run through CommandRunner, so the deciding
 * code also works on supplied answers. The virtualisation answers for the real processor are
 * computed once and kept. The board text is shared state behind a mutex and stays empty until
 * GetBaseBoardManufacturer has stored one.
 */
#include "platform/system_probe.h"

#include "platform/command_line.h"
#include "platform/encoding.h"
#include "platform/scoped_handle.h"

#include <windows.h>

#include <cpuid.h>
#include <fmt/format.h>

#include <cstring>
#include <mutex>

using platform::ScopedHandle;

namespace {

class ProcessorCpuid final : public CpuidSource {
 public:
  // The order EAX, EBX, ECX, EDX is what the indexes 0 to 3 mean in the code below.
  std::array<uint32_t, 4> Query(uint32_t leaf) const override {
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, 0, a, b, c, d);
    return {a, b, c, d};
  }
};

class HiddenConsoleRunner final : public CommandRunner {
 public:
  std::string Run(const std::string& command_line) const override {
    return RunCommandCaptureOutput(command_line);
  }
};

// Compares twelve characters spread over three registers, named by index in text order. The
// processor vendor uses 1, 3, 2 ("Genu", "ineI", "ntel"), the hypervisor vendor 1, 2, 3.
bool RegistersSpell(const std::array<uint32_t, 4>& r, int first, int second, int third,
                    const char* text) {
  char spelled[13] = {};
  std::memcpy(spelled, &r[first], 4);
  std::memcpy(spelled + 4, &r[second], 4);
  std::memcpy(spelled + 8, &r[third], 4);
  return std::strncmp(spelled, text, 12) == 0;
}

CpuVendor VendorOf(const CpuidSource& cpuid) {
  const auto leaf0 = cpuid.Query(0);
  // EAX of leaf 0 is the highest basic leaf; the signed test also turns away values with the top
  // bit set.
  if (static_cast<int32_t>(leaf0[0]) <= 0) return kCpuVendorNone;
  // The vendor text runs through EBX, EDX, ECX.
  if (RegistersSpell(leaf0, 1, 3, 2, "GenuineIntel")) return kCpuVendorIntel;
  if (RegistersSpell(leaf0, 1, 3, 2, "AuthenticAMD")) return kCpuVendorAmd;
  return kCpuVendorOther;
}

// Appends what the pipe holds now, without blocking.
void DrainPipe(HANDLE pipe, std::string& output) {
  for (;;) {
    DWORD available = 0;
    // ReadFile on an empty pipe would block, because the caller still holds the write end open.
    // Hence the look first; a failed look ends the drain as well.
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0)
      return;
    char buffer[1024];
    DWORD read = 0;
    // Longer output takes several rounds: 2500 bytes arrive as 1023, 1023 and 454.
    if (!::ReadFile(pipe, buffer, 1023, &read, nullptr) || read == 0) return;
    // Every byte counts: UTF-16 output is full of NULs.
    output.append(buffer, read);
  }
}

bool IsValidUtf8(const std::string& text) {
  // The conversion call rejects a length of zero, so empty text is answered here.
  if (text.empty()) return true;
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

std::string AnsiToUtf8(const std::string& text) {
  // The first call only measures, in UTF-16 units; the second fills a buffer of that size.
  const int length =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
  return WideToUtf8(wide);
}

std::mutex g_board_mutex;
std::string g_board_manufacturer;

}  // namespace

const CpuidSource& RealCpuid() {
  static const ProcessorCpuid source;
  return source;
}

const CommandRunner& RealCommandRunner() {
  static const HiddenConsoleRunner runner;
  return runner;
}

std::string RunCommandCaptureOutput(const std::string& command_line, uint32_t timeout_ms) {
  // TRUE makes the pipe handles inheritable; without it the child could not write to them.
  SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  ScopedHandle read_end, write_end;
  if (!::CreatePipe(read_end.Receive(), write_end.Receive(), &inherit, 0)) return std::string();

  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdInput = nullptr;
  startup.hStdOutput = write_end.Get();
  startup.hStdError = write_end.Get();
  PROCESS_INFORMATION process = {};
  // CreateProcessA takes a non-const command line, so it gets a copy.
  std::string mutable_line = command_line;
  if (!::CreateProcessA(nullptr, mutable_line.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE,
                        nullptr, nullptr, &startup, &process))
    return std::string();
  ScopedHandle process_handle(process.hProcess);
  ScopedHandle thread_handle(process.hThread);

  std::string output;
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  for (;;) {
    // Waiting in 50 ms slices keeps the pipe moving; a command that filled it would otherwise hang
    // on its write. Draining after the wait also collects what an ended command wrote last.
    const DWORD waited = ::WaitForSingleObject(process_handle.Get(), 50);
    DrainPipe(read_end.Get(), output);
    if (waited != WAIT_TIMEOUT) break;  // ended (or cannot be waited for)
    // Termination is asynchronous, so the process gets up to a second to be gone before the last
    // drain.
    if (::GetTickCount64() >= deadline) {
      ::TerminateProcess(process_handle.Get(), 1);
      ::WaitForSingleObject(process_handle.Get(), 1000);
      DrainPipe(read_end.Get(), output);
      break;
    }
  }
  return output;
}

void GetCpuBrandAndVendor(CpuVendor& vendor, std::string& brand, const CpuidSource& cpuid) {
  // Three leaves of 16 bytes make 48 characters; the extra byte keeps the text terminated.
  char text[49] = {};
  for (uint32_t i = 0; i < 3; ++i) {
    const auto regs = cpuid.Query(0x80000002u + i);
    std::memcpy(text + i * 16, regs.data(), 16);
  }
  if (text[0] != '\0') brand = text;
  vendor = VendorOf(cpuid);
}

// For example, build 0xF0004A65 is masked to 0x4A65, which prints as 19045.
std::string FormatSystemVersion(uint32_t major, uint32_t minor, uint32_t build) {
  // The high half of the build number carries flag bits.
  return fmt::format("{}.{}.{}", major, minor, build & 0xFFFF);
}

std::string GetSystemVersion() {
  // ntdll reports the real version, whereas GetVersionEx can answer an older one depending on the
  // program's manifest.
  platform::ScopedModule ntdll(::LoadLibraryW(L"ntdll.dll"));
  if (!ntdll) return std::string();
  using Fn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);
  auto get_version = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll.Get(), "RtlGetNtVersionNumbers")));
  if (!get_version) return std::string();
  DWORD major = 0, minor = 0, build = 0;
  get_version(&major, &minor, &build);
  return FormatSystemVersion(major, minor, build);
}

std::string ArchitectureName(uint16_t processor_architecture) {
  switch (processor_architecture) {
    case 0:
      return "x86";
    case 5:
      return "ARM";
    case 6:
      return "IA64";
    case 9:
      return "x64";
    case 12:
      return "ARM64";
    default:
      return "Unknown";
  }
}

std::string GetArchitecture() {
  SYSTEM_INFO info = {};
  using Fn = void(WINAPI*)(SYSTEM_INFO*);
  // A 32-bit program on 64-bit Windows would be told x86 by GetSystemInfo; the native call names
  // the real processor.
  auto native = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetNativeSystemInfo")));
  if (native)
    native(&info);
  else
    ::GetSystemInfo(&info);
  return ArchitectureName(info.wProcessorArchitecture);
}

// The feature bit sits in a different leaf for each vendor, so a processor from neither gives -1,
// not 0.
int32_t ComputeCpuVirtualization(const CpuidSource& cpuid) {
  switch (VendorOf(cpuid)) {
    case kCpuVendorIntel:
      return (cpuid.Query(1)[2] >> 5) & 1;  // VMX
    case kCpuVendorAmd:
      return (cpuid.Query(0x80000001u)[2] >> 2) & 1;  // SVM
    default:
      return -1;
  }
}

int32_t ComputeHyperVActive(const CpuidSource& cpuid) {
  // Bit 31 says a hypervisor is present; without one the 0x400000xx leaves mean nothing.
  if (((cpuid.Query(1)[2] >> 31) & 1) == 0) return 0;
  const auto vendor = cpuid.Query(0x40000000u);
  // EAX is the highest hypervisor leaf; this bound guarantees that the leaves read below exist.
  if (static_cast<int32_t>(vendor[0]) < 0x40000005) return 0;
  if (!RegistersSpell(vendor, 1, 2, 3, "Microsoft Hv")) return 0;
  if (cpuid.Query(0x40000001u)[0] != 0x31237648u) return 0;  // "Hv#1"
  return ((cpuid.Query(0x40000003u)[1] >> 11) & 1) != 0 ? 1 : 0;
}

// An active Hyper-V settles the answer whatever the other two say: (1, 0, false) gives 1.
// Otherwise (0, -1, true) gives -1 and (0, 1, false) gives 0.
int32_t CombineVtState(int32_t hyperv_active, int32_t cpu_virtualization, bool firmware_enabled) {
  if (hyperv_active == 1) return 1;
  if (cpu_virtualization == -1) return -1;
  return cpu_virtualization == 1 && firmware_enabled ? 1 : 0;
}

int32_t CpuSupportsVirtualization() {
  static int32_t answer = -1;
  static std::once_flag once;
  // Threads arriving during the first computation wait for it and then read the same answer.
  std::call_once(once, [] { answer = ComputeCpuVirtualization(RealCpuid()); });
  return answer;
}

int32_t IsHyperVActive() {
  static int32_t answer = 0;
  static std::once_flag once;
  std::call_once(once, [] { answer = ComputeHyperVActive(RealCpuid()); });
  return answer;
}

int32_t GetVtState() {
  // The firmware flag is asked for on every call; only the other two inputs are cached.
  constexpr DWORD kVirtFirmwareEnabled = 21;
  return CombineVtState(IsHyperVActive(), CpuSupportsVirtualization(),
                        ::IsProcessorFeaturePresent(kVirtFirmwareEnabled) == 1);
}

std::string ParseBaseBoardOutput(const std::string& raw) {
  std::string text;
  // The byte-order mark is tested first and the ANSI code page comes last, as it is the fallback
  // for bytes that are not valid UTF-8.
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
      static_cast<unsigned char>(raw[1]) == 0xFE) {
    // The division drops an odd last byte: 7 raw bytes give (7 - 2) / 2 = 2 characters.
    std::wstring wide((raw.size() - 2) / 2, L'\0');
    std::memcpy(wide.data(), raw.data() + 2, wide.size() * sizeof(wchar_t));
    text = WideToUtf8(wide);
  } else if (IsValidUtf8(raw)) {
    text = raw;
  } else {
    text = AnsiToUtf8(raw);
  }
  // "Manufacturer  \r\r\nAcme Boards  \r\r\n" becomes "AcmeBoards"; blanks inside the name go too.
  text = ReplaceAll(text, "\r", "");
  text = ReplaceAll(text, "\n", "");
  text = ReplaceAll(text, " ", "");
  text = ReplaceAll(text, "Manufacturer", "");
  return text;
}

void GetBaseBoardManufacturer(const CommandRunner& runner) {
  // Started by its full path: an elevated process must not pick up a wmic
  // from the working folder or the search path.
  char system_dir[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryA(system_dir, MAX_PATH);
  std::string text;
  // A result of MAX_PATH or more is the size needed, not a filled buffer; the stored text then
  // becomes empty.
  if (length > 0 && length < MAX_PATH) {
    const std::string command =
        fmt::format("\"{}\\wbem\\wmic.exe\" BaseBoard get Manufacturer", system_dir);
    text = ParseBaseBoardOutput(runner.Run(command));
  }
  // Locked only after the command has ended, so readers never wait for wmic.
  std::lock_guard lock(g_board_mutex);
  g_board_manufacturer = text;
}

std::string BaseBoardManufacturerText() {
  std::lock_guard lock(g_board_mutex);
  return g_board_manufacturer;
}
