// Random: the runtime's one seeded random source (--seed), so a headless run
// with the same seed repeats exactly. Main thread only.
#pragma once

#include <cstdint>
#include <random>

#include "engine/Math.h"

namespace gf {

struct RandomState {
  std::mt19937_64 rng{12345};
};

class Random {
 public:
  static void Seed(uint64_t seed);
  // Uniform in [min, max], both bounds included.
  static float Range(float min, float max);
  // Uniform in [min, max).
  static int Range(int min, int max);
  static float value();  // [0, 1]
  // A uniformly random point on the unit sphere.
  static Vec3 onUnitSphere();
};

// Smooth 2D gradient noise with values in 0..1 (0.5 at integer lattice
// points), the same function for every shake in the game.
float PerlinNoise(float x, float y);

}  // namespace gf
