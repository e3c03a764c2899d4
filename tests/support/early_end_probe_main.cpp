// A test program for the test runner itself: one test passes, the other ends
// the process with exit code 0 in the middle of its run, as a stack overflow
// can under Wine. The runner must not count the second as passed.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

TEST(EarlyEndProbe, Passes) { SUCCEED(); }

TEST(EarlyEndProbe, EndsTheProgramWithZero) {
  std::fflush(stdout);
  ::TerminateProcess(::GetCurrentProcess(), 0);
}
