// GhostRun: one recorded run of a level, as the time trial races it. The
// ship's pose at every fixed step from the moment the stopwatch starts, the
// stopwatch time at each pick-up (the splits) and the finish time.
//
// Two encodings, both versioned and checksummed:
//   Encode/Decode        the bytes kept in the records store;
//   ToCode/FromCode      one line of text a player can pass to a friend
//                        ("gfghost1:" then the same bytes in URL-safe base64).
// Poses are quantised (1 mm, rotation components to 1/32767) and stored as
// second-order differences with runs of zeros folded, which makes a smooth
// flight a few bytes a step.
//
// Decoding takes untrusted input: a run that is damaged, truncated, over the
// size caps, of another format version or that fails its checksum is refused
// whole with a reason the player can read; it never yields part of a run and
// never allocates more than the caps allow. Pure functions, no engine state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace gf {

struct GhostPose {
  Vec3 position{0.f};
  Quat rotation{1.f, 0.f, 0.f, 0.f};  // read back from bytes: unit to within the quantisation
};

// What the ship a run claims to be flown with can do, from its real
// parameters (see TimeTrial::LimitsOf): the most any push can add to its
// velocity in a second at rest, and how much more a brake that grows with
// speed adds per metre a second.
struct ShipLimits {
  float acceleration = 0.f;  // m/s^2
  float braking = 0.f;       // 1/s
};

struct GhostRun {
  static constexpr int kFormatVersion = 1;
  // Half an hour of steps at 50 a second: longer runs keep their time but
  // no ghost.
  static constexpr size_t kMaxSamples = 90000;
  static constexpr size_t kMaxSplits = 1000;
  static constexpr int kMaxLevel = 99;  // the records keep levels 1 to 99
  static constexpr size_t kMaxCodeLength = 2 * 1024 * 1024;
  static constexpr const char* kCodePrefix = "gfghost";

  int level = 0;
  float finishTime = 0.f;          // stopwatch seconds
  float interval = 0.02f;          // seconds between samples
  std::vector<GhostPose> samples;  // samples[k] is the pose k intervals after the start
  std::vector<float> splits;       // splits[k-1]: stopwatch time of pick-up k

  // The pose at stopwatch time `t`, between the two nearest samples; held at
  // the first and last sample outside the run; its rotation is unit.
  GhostPose PoseAt(float t) const;

  std::string Encode() const;
  // False, with `why` set and `out` untouched, for anything but a whole run
  // this format can hold.
  static bool Decode(std::string_view bytes, GhostRun& out, std::string& why);

  // Why no game with this ship could have flown the run, or empty: its
  // steps must span its finish time (the stopwatch and the fixed steps run
  // together), its last pick-up (if any) must end it, it must start at rest and its
  // speed and acceleration must stay within the ship's limits (with a
  // margin for the poses' rounding).
  std::string Unflyable(const ShipLimits& ship) const;

  std::string ToCode() const;
  static bool FromCode(std::string_view text, GhostRun& out, std::string& why);
};

}  // namespace gf
