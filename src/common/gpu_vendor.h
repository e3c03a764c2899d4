#pragma once
// The vendor class of the OpenGL implementation: "NVIDIA", "AMD", "Intel",
// "Qualcomm", "Microsoft" or "UNKNOWN".
#include <string>

std::string ClassifyGpuVendor(const std::string& vendor, const std::string& renderer);
