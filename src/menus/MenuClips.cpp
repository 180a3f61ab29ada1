// Under the menus: the ambient pad.
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/Synth.h"
#include "menus/MenuModule.h"

namespace gf {

namespace {

using namespace synth;

// Under the menus: a quiet, slowly shifting pad of open fifths with a faint
// shimmer. Every partial completes a whole number of cycles in the loop, and
// so do the swells, so the loop is seamless.
std::vector<float> AmbientBed() {
  constexpr double kLoop = 8.0;  // frequencies are multiples of 1/8 Hz
  std::vector<float> s = Silence(kLoop);
  struct Voice {
    double freq, gain, swell;  // swell: cycles of its loudness per loop
  };
  const Voice voices[] = {{55.0, 0.5, 1},  {82.5, 0.35, 2},   {110.125, 0.25, 1}, {164.875, 0.18, 3},
                          {220.0, 0.1, 2}, {329.75, 0.05, 1}, {659.5, 0.02, 4}};
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    double v = 0;
    for (const Voice& p : voices) {
      const double swell = 0.6 + 0.4 * std::sin(kTwoPi * p.swell * t / kLoop);
      v += p.gain * swell * std::sin(kTwoPi * p.freq * t);
    }
    s[i] = static_cast<float>(v);
  }
  Normalize(s, 0.35f);
  return s;
}

}  // namespace

void DeclareMenuClips() { AudioClips::Declare({"ambient", AmbientBed, 8.0}); }

}  // namespace gf
