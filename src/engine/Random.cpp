/*
 * Draws floats, ints and unit vectors from the current runtime's generator, and computes a 2D
 * noise that uses no random state at all. A draw passes through Rng(), which counts it, and then
 * through UnitClosed or UnitOpen, which turn the raw bits into a double. The count must match the
 * generator calls one for one, because RandomState::SeekTo restores a position by discarding that
 * many values.
 */
#include "engine/Random.h"

#include "engine/Runtime.h"

#include <cmath>

namespace gf {

// Every caller below draws exactly once from what this returns.
static std::mt19937_64& Rng() {
  RandomState& r = Runtime::current().random;
  ++r.draws;
  return r.rng;
}

void Random::Seed(uint64_t seed) { Runtime::current().random.Seed(seed); }

// Our own mapping from raw bits rather than std::uniform_*_distribution,
// which standard libraries are free to implement differently: a seed must
// replay the same game everywhere.
static double UnitClosed(std::mt19937_64& rng) {
  // The shift keeps 53 bits, as many as a double holds exactly. The largest value, 2^53 - 1, is
  // also the divisor, so 1 can come out.
  return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740991.0);  // [0, 1]
}
static double UnitOpen(std::mt19937_64& rng) {
  // The divisor is 2^53, one more than the largest value, so the result stays below 1.
  return static_cast<double>(rng() >> 11) * (1.0 / 9007199254740992.0);  // [0, 1)
}

float Random::Range(float min, float max) {
  // Worked in double so that the width of two far-apart floats cannot overflow.
  return static_cast<float>(min + (static_cast<double>(max) - min) * UnitClosed(Rng()));
}

int Random::Range(int min, int max) {
  // An empty or reversed range takes no draw, so the draw count does not move.
  if (max <= min) return min;
  // The cast drops the fraction: for 3 to 7, a unit value of 0.999 gives 3.996, then 3, then 6, so
  // max is not reached.
  return min + static_cast<int>(UnitOpen(Rng()) * (static_cast<double>(max) - min));
}

float Random::value() { return static_cast<float>(UnitClosed(Rng())); }

Vec3 Random::onUnitSphere() {
  // Uniform on the sphere: z uniform in [-1, 1], angle uniform.
  const double z = 2.0 * UnitClosed(Rng()) - 1.0;
  // A separate statement from z's, which fixes the order of the two draws; swapping them would
  // change what a seed replays.
  const double a = 2.0 * 3.14159265358979323846 * UnitOpen(Rng());
  // Radius of the circle at height z: z = 0.6 gives 0.8.
  const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
  return Vec3(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), static_cast<float>(z));
}

// ---- gradient noise -------------------------------------------------------------

namespace {
// Fixed permutation so the noise is the same on every machine and run.
const unsigned char kPerm[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The mask wraps sums past the table's end, so PerlinNoise can pass P(xi) + yi + 1 without a
// check.
inline int P(int i) { return kPerm[i & 255]; }
// Gives 0, 0.5 and 1 at t = 0, 0.5 and 1, with zero slope at both ends, so neighbouring cells join
// without a crease.
inline float Fade(float t) { return t * t * t * (t * (t * 6.f - 15.f) + 10.f); }
// The low three bits of the hash pick one of eight directions, and the result is the dot product
// of that direction with the offset (x, y) from the corner.
inline float Grad(int h, float x, float y) {
  switch (h & 7) {
    case 0: return x + y;
    case 1: return -x + y;
    case 2: return x - y;
    case 3: return -x - y;
    case 4: return x;
    case 5: return -x;
    case 6: return y;
    default: return -y;
  }
}
}  // namespace

float PerlinNoise(float x, float y) {
  const float fx = std::floor(x), fy = std::floor(y);
  // Masking repeats the pattern every 256 units and works below zero too: x = -0.25 has floor -1,
  // cell 255 and offset 0.75.
  const int xi = static_cast<int>(static_cast<long long>(fx) & 255);
  const int yi = static_cast<int>(static_cast<long long>(fy) & 255);
  const float xf = x - fx, yf = y - fy;
  const float u = Fade(xf), v = Fade(yf);
  // One hash per cell corner, a or b for the x side and then the y side. A corner hashes the same
  // from each cell that shares it, which keeps the noise continuous.
  const int aa = P(P(xi) + yi), ab = P(P(xi) + yi + 1);
  const int ba = P(P(xi + 1) + yi), bb = P(P(xi + 1) + yi + 1);
  const float x1 = math::Lerp(Grad(aa, xf, yf), Grad(ba, xf - 1.f, yf), u);
  const float x2 = math::Lerp(Grad(ab, xf, yf - 1.f), Grad(bb, xf - 1.f, yf - 1.f), u);
  const float n = math::Lerp(x1, x2, v);  // within about [-1, 1]
  return math::Clamp01(0.5f + 0.5f * n);
}

}  // namespace gf
