// Random: the runtime's one seeded random source (--seed), so a headless run
// with the same seed repeats exactly. Main thread only.
#pragma once

#include <cstdint>
#include <random>

#include "engine/Math.h"

namespace gf {

// The seed and the count of draws since it was set say where the source
// stands in far fewer bytes than the generator's own state: a recorded run
// starts its replay from the same point (seed, then skip `draws`).
struct RandomState {
  std::mt19937_64 rng{12345};
  uint64_t seed = 12345;
  uint64_t draws = 0;
  void Seed(uint64_t s) {
    rng.seed(s);
    seed = s;
    draws = 0;
  }
  void SeekTo(uint64_t s, uint64_t n) {
    Seed(s);
    rng.discard(n);
    draws = n;
  }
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
