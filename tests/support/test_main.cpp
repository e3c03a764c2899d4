#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A test program that crashes says what and where before it goes: its output
// goes to a file and would be lost in the buffers, so the run showed a failure
// without a line.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  char module[MAX_PATH] = "?";
  HMODULE base = nullptr;
  if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(record.ExceptionAddress), &base))
    ::GetModuleFileNameA(base, module, MAX_PATH);
  std::fflush(stdout);
  std::fprintf(stderr, "unhandled exception 0x%08lx at %p (%s + 0x%llx) on thread %lu\n",
               static_cast<unsigned long>(record.ExceptionCode), record.ExceptionAddress, module,
               static_cast<unsigned long long>(static_cast<const char*>(record.ExceptionAddress) -
                                               reinterpret_cast<const char*>(base)),
               static_cast<unsigned long>(::GetCurrentThreadId()));
  std::fflush(stderr);
  ::TerminateProcess(::GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  ::SetUnhandledExceptionFilter(ReportCrash);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // End here, without static destructors and the loader's detach pass: a
  // detached worker that a test left behind may hold a runtime lock when the
  // process exits, and under Wine such an exit can hang after the verdict is
  // already printed. The product's own shut-down is tested through its
  // programs, which exit normally.
  std::fflush(stdout);
  std::fflush(stderr);
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(result));
  return result;
}
