/*
 * Answers device questions from public fields that a test fills in, and installs itself as the
 * current inspection for as long as it lives. Destruction sets the inspection to null rather than
 * to an earlier one, so instances must not overlap.
 */
#pragma once
// Device facts chosen by the test, with a count of the calls that matter.
#include "telemetry/device_inspection.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace telemetry_test {

class FakeDeviceInspection : public param::DeviceInspection {
 public:
  FakeDeviceInspection() { param::SetDeviceInspection(this); }
  ~FakeDeviceInspection() override { param::SetDeviceInspection(nullptr); }

  param::GraphicsFacts Graphics() override {
    // Tests that change graphics while other threads may ask must hold this mutex too.
    std::lock_guard lock(mutex);
    return graphics;
  }
  void FetchOpenglInfo() override { ++opengl_fetches; }
  param::PowerFacts Power() override { return power; }
  int32_t OpenglDemoResult() override { return opengl_demo; }
  int32_t SecuritySoftwareType() override { return security.load(); }
  std::string WifiSsid() override { return "lab"; }
  // Hands out the queued answers in order, then empty strings: with "a" and "b" queued, three
  // calls give "a", "b" and "", and ostra_asks is 3.
  std::string Ostra36() override {
    std::lock_guard lock(mutex);
    ++ostra_asks;
    if (ostra_answers.empty()) return {};
    std::string answer = ostra_answers.front();
    ostra_answers.erase(ostra_answers.begin());
    return answer;
  }

  std::mutex mutex;
  param::GraphicsFacts graphics;
  param::PowerFacts power;
  int32_t opengl_demo = -10240;
  std::atomic<int32_t> security{0};
  std::vector<std::string> ostra_answers;
  int ostra_asks = 0;
  std::atomic<int> opengl_fetches{0};
};

}  // namespace telemetry_test
