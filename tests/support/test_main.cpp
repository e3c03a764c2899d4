#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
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
