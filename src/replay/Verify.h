// Verify: flies a shared run code again, headless, and says whether it holds.
// The time it reports is always the time the re-flight measured, never the
// one the code claims. Safe to call from any thread, several at once: each
// call builds its own runtime (current on the calling thread while it runs)
// and touches no window, no audio device, no records store and no state
// that outlives the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/RunRecording.h"

namespace gf::replay {

// Raised whenever a change would make an old recording fly differently; a
// code recorded under another number is refused rather than misjudged.
inline constexpr uint32_t kSimulationVersion = kRunSimulationVersion;

struct Verdict {
  bool verified = false;
  std::string reason;  // why it was refused, one line; empty when verified
  int level = 0;
  double seconds = 0;           // the time the re-flight measured (never the claimed one)
  std::vector<double> pickups;  // stopwatch time at each pick-up, re-flown
  std::string ghostCode;        // the re-flight's ghost, a "gfghost1:..." line
};

Verdict VerifyRunCode(std::string_view code);

}  // namespace gf::replay
