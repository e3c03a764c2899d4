#pragma once
// Report parameters that may change while the installer runs: one getter per
// key, called by the analytics SDK for every event. A getter never throws;
// the SDK calls it without a guard.
#include "platform/system_probe.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace param {

using VolatileParams = std::map<std::string, std::function<std::string()>>;

// Assigns the volatile getters, the device-id getters among them.
void InitVolatileParams(VolatileParams& params);

// 1 AVX + 10 AVX2 + 100 AES-NI + 1000 MOVBE, from the processor's answers.
uint32_t ComputeCpuSpecialInstruction(const CpuidSource& cpuid);

// The display scale as reported ("1.00", "1.25"): the client's stored
// "CurrentDpi" text as it is, else the screen's pixels per inch over 96.
std::string FormatDpiScale(float scale);
// Diagonal in inches from the screen's size in millimetres, one decimal.
std::string FormatScreenInch(int width_mm, int height_mm);

}  // namespace param
