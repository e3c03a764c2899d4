/*
 * Runs a small OpenGL checker program and keeps its exit code in the registry, where later calls
 * and later processes find it. GetOpenglDemoResult just reads the value and, while there is none,
 * starts RunOpenglDemo on a detached thread; callers get the answer by asking again later.
 */
#include "common/opengl_demo.h"
#include "platform/detached_thread.h"

#include "common/inspect_host.h"
#include "platform/client_paths.h"
#include "platform/registry.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr wchar_t kDemoResult[] = L"OpenglDemoResult";

std::wstring EnvKey() { return ClientPaths::Instance().GetEnvKey(); }

}  // namespace

int32_t GetOpenglDemoResult() {
  const int32_t stored =
      static_cast<int32_t>(RegReadQword(HKEY_LOCAL_MACHINE, EnvKey(), kDemoResult,
                                        kNoOpenglDemoResult));
  // Any stored number ends the call here, a failing exit code included.
  if (stored != kNoOpenglDemoResult) return stored;
  static std::once_flag started;
  std::call_once(started, [] { platform::StartDetachedThread([] { RunOpenglDemo(); }); });
  return kNoOpenglDemoResult;
}

int32_t RunOpenglDemo() {
  static std::atomic<bool> ran{false};
  if (ran.exchange(true)) return 0;

  // A missing value reads as 1 and lets the run go on; a stored 0 skips it, while another stored
  // code is measured again.
  if (static_cast<int32_t>(RegReadQword(HKEY_LOCAL_MACHINE, EnvKey(), kDemoResult, 1)) == 0)
    return 0;
  const std::wstring folder =
      ClientPaths::Instance().GetComponentVersionDir(ComponentKind::kApplication);
  const std::filesystem::path demo = std::filesystem::path(folder) / L"opengl_checker.exe";
  std::error_code error;
  if (!std::filesystem::exists(demo, error) || error) return 0;

  const std::optional<uint32_t> exit_code =
      inspect::Host().RunProgramForExitCode(demo.wstring(), folder, SW_HIDE);
  // A demo that could not even start says nothing about OpenGL: storing the
  // start error would hide the real answer from every later run.
  if (!exit_code) return 0;
  const int32_t result = static_cast<int32_t>(*exit_code);
  // Widening keeps the sign, so a code such as 0xC0000005 comes back unchanged when the reader
  // narrows it to 32 bits.
  RegWriteQword(HKEY_LOCAL_MACHINE, EnvKey(), kDemoResult, static_cast<int64_t>(result));
  return result;
}
