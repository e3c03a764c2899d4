#pragma once
// Whether the partner channels' Brix id scheme is in force for this process.
namespace ostra_brix {

class OstraBrix {
 public:
  // Decided once per process from the process channel; logged once.
  static bool isBrix();
};

}  // namespace ostra_brix
