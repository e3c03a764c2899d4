#pragma once
// Driving the installer's boxes in-process: the skin zip made at build time
// and work run on the UI thread once a window of a class shows up (so a test
// can act inside a modal loop); controls and clicks as in window_test_support.
#include <windows.h>

#include <functional>
#include <string>

#include "tesva/core/window_impl_base.h"

namespace wintest {

// Hands the skin zip to the UI framework as the program's start-up does.
class SkinZip {
 public:
  SkinZip();
  ~SkinZip();

 private:
  std::string bytes_;
};

// Runs `action` on the calling thread, from its message loop, once a visible
// top-level window of `window_class` of this thread exists. Every call adds
// one step; steps run in the order added, each after the one before.
void WhenWindowShows(const wchar_t* window_class, std::function<void(HWND)> action);
// Steps still waiting (a test checks that its scenario ran to the end).
int PendingSteps();

// Processes this thread's messages for the given time.
void Pump(DWORD milliseconds);

}  // namespace wintest
