/*
 * Gives the tests throwaway folders, registry keys and environment values that destructors undo,
 * child processes with a time limit, and waits that either sleep or keep the thread's messages
 * moving. Folder and key names carry a fresh GUID, so test programs running side by side do not
 * meet in them. A child that outlives its wait or its ChildProcess object is killed. The pumping
 * waits share DispatchWaitingMessages, and a test whose own thread owns windows needs them in
 * place of WaitUntil, which only sleeps.
 */
#include "support/test_support.h"

#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

std::wstring GuidText() {
  GUID g{};
  ::CoCreateGuid(&g);
  wchar_t buffer[64] = {};
  ::StringFromGUID2(g, buffer, 64);
  std::wstring text(buffer);
  // The text is 38 characters with its braces, so this keeps the 36 from index 1 on.
  return text.substr(1, text.size() - 2);  // without braces
}

// Results are ignored, so a key that is already gone is no error.
void DeleteTree(HKEY root, const std::wstring& path) {
  ::RegDeleteTreeW(root, path.c_str());
  ::RegDeleteKeyExW(root, path.c_str(), KEY_WOW64_64KEY, 0);
}

}  // namespace

fs::path BuildDir() { return fs::path(L"C:\\build"); }

fs::path FixturesDir() { return BuildDir() / L"fixtures"; }

TempDir::TempDir() {
  wchar_t temp[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, temp);
  path_ = fs::path(temp) / (L"qt-" + GuidText());
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // The error code keeps a file that is still open from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {

// Returns the folder it made, so that a constructor's initializer list can create the target
// before the link to it.
fs::path MadeFolder(const fs::path& folder) {
  fs::create_directories(folder);
  return folder;
}

}  // namespace

// The link leads to "target", one level above "folder", so path_ is an ordinary folder reached
// through a link in the middle of its path. link_ is built from root_ and path_ from link_, so the
// members must be declared in that order.
LinkedTempDir::LinkedTempDir()
    : link_(root_ / L"linked", MadeFolder(root_ / L"target" / L"folder").parent_path()),
      path_(link_.path() / L"folder") {}

LinkedTempDir::~LinkedTempDir() = default;

// Looks up the folder through the link too, so a link that exists but does not resolve counts as
// not made.
bool LinkedTempDir::made() const {
  return link_.made() && ::GetFileAttributesW(path_.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
}

fs::path LinkedTempDir::target() const { return root_ / L"target" / L"folder"; }

TempRegKey::TempRegKey(HKEY root) : root_(root), path_(L"Software\\QuorvexTests\\" + GuidText()) {
  HKEY key = nullptr;
  ::RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                    nullptr, &key, nullptr);
  if (key) ::RegCloseKey(key);
}

TempRegKey::~TempRegKey() { DeleteTree(root_, path_); }

// Binary mode keeps the bytes as given, without newline translation; an existing file is replaced.
void WriteFile(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Returns 0 when the port file is absent or holds no number.
int ServerPort(const std::string& name) {
  std::ifstream in(BuildDir() / "servers" / (name + ".port"));
  int port = 0;
  in >> port;
  return port;
}

ChildProcess::ChildProcess(const std::wstring& command_line, const Environment& env)
    : command_line_(command_line) {
  // Environment block: inherited variables less the overridden ones, then ours.
  std::wstring block;
  if (wchar_t* current = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = current; *p; p += wcslen(p) + 1) {
      std::wstring entry(p);
      bool overridden = false;
      for (const auto& [name, value] : env) {
        // The '=' must stand right after the name: TEMP matches "TEMP=C:\x" but not "TEMPLATE=x",
        // whose character at index 4 is 'L'. Case is ignored, as Windows does for variable names.
        if (entry.size() > name.size() && entry[name.size()] == L'=' &&
            _wcsnicmp(entry.c_str(), name.c_str(), name.size()) == 0)
          overridden = true;
      }
      if (!overridden) block += entry + L'\0';
    }
    ::FreeEnvironmentStringsW(current);
  }
  for (const auto& [name, value] : env) block += name + L"=" + value + L'\0';
  // An empty string ends the block, hence one more NUL after the last entry's own.
  block += L'\0';

  // CreateProcessW may write into its command line, so it gets a copy that can be changed.
  std::wstring cmd = command_line;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &si, &pi)) {
    // Said here: the caller sees -1 alike for a program that never started.
    std::fprintf(stderr, "ChildProcess: CreateProcess failed with error %lu: %ls\n",
                 static_cast<unsigned long>(::GetLastError()), command_line.c_str());
    return;
  }
  ::CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
}

ChildProcess::~ChildProcess() {
  if (!process_) return;
  if (!Ended()) Kill(99);
  ::CloseHandle(process_);
}

// Also false for a child that never started; with 0 ms it only polls.
bool ChildProcess::Ended(unsigned ms) const {
  return process_ && ::WaitForSingleObject(process_, ms) == WAIT_OBJECT_0;
}

// Only meaningful once the process has ended; a running one reports STILL_ACTIVE (259).
int ChildProcess::ExitCode() const {
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

// Returns -1 both for a child that never started and for one killed here. A later call on a killed
// child finds it ended and returns 1, the code passed to Kill.
int ChildProcess::Wait(unsigned timeout_ms) {
  if (!process_) return -1;
  if (Ended(timeout_ms)) return ExitCode();
  std::fprintf(stderr, "ChildProcess: still running after %u ms, ended: %ls\n", timeout_ms,
               command_line_.c_str());
  Kill(1);
  return -1;
}

int ChildProcess::WaitPumping(unsigned timeout_ms) {
  if (!process_) return -1;
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) break;
    // Wakes for the process's end or for new input; only the first returns WAIT_OBJECT_0, anything
    // else dispatches messages and checks the time again.
    const DWORD got = ::MsgWaitForMultipleObjects(1, &process_, FALSE,
                                                  static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    if (got == WAIT_OBJECT_0) return ExitCode();
    DispatchWaitingMessages();
  }
  // Time is up: takes the exit code if the child has just ended, otherwise kills it.
  return Wait(0);
}

// TerminateProcess returns before the process is gone, so this waits up to 10 s for its end.
void ChildProcess::Kill(UINT code) {
  if (!process_) return;
  ::TerminateProcess(process_, code);
  ::WaitForSingleObject(process_, 10000);
}

int RunProcess(const std::wstring& command_line, const Environment& env, unsigned timeout_ms) {
  ChildProcess child(command_line, env);
  return child.Wait(timeout_ms);
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds period) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    ::Sleep(static_cast<DWORD>(period.count()));
  }
  // One last look, so a condition met during the final sleep counts and a zero timeout still
  // checks once.
  return done();
}

void DispatchWaitingMessages(const Pretranslate& pretranslate) {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A message that pretranslate accepts is dropped here and reaches no window.
    if (pretranslate && pretranslate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void PumpMessages(unsigned ms, const Pretranslate& pretranslate) {
  PumpUntil([] { return false; }, ms, pretranslate);
}

// Messages go first, then the condition, then the clock, so even a zero timeout dispatches and
// checks once.
bool PumpUntil(const std::function<bool()>& done, unsigned timeout_ms,
               const Pretranslate& pretranslate) {
  const ULONGLONG deadline = ::GetTickCount64() + timeout_ms;
  for (;;) {
    DispatchWaitingMessages(pretranslate);
    if (done()) return true;
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    // Sleeps at most 10 ms at a time, because a condition changed by another thread may bring no
    // message to wake this one.
    const ULONGLONG left = deadline - now;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left < 10 ? left : 10),
                                QS_ALLINPUT);
  }
}

void ScopedEnvironment::Set(const wchar_t* name, const std::wstring& value) {
  std::wstring old(32767, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(name, old.data(), static_cast<DWORD>(old.size()));
  // On success n excludes the NUL and is below the buffer's size; 0 means absent or empty, and
  // both are saved as absent.
  old.resize(n < old.size() ? n : 0);
  saved_.emplace_back(name, n != 0 ? std::optional<std::wstring>(old) : std::nullopt);
  ::SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
  // Newest first: a variable set from A to B and then to C goes back to B, then to A.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
    ::SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
}

fs::path ProgramDir() {
  wchar_t buffer[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return fs::path(buffer).parent_path();
}

// For example "event-1234-0-" and eight hex digits: the process id separates programs, the counter
// separates calls, and the GUID part covers a reused process id.
std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  std::wstring g = GuidText();
  return prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(counter++) + "-" + std::string(g.begin(), g.begin() + 8);
}

}  // namespace testsupport
