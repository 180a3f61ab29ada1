// What a gaze bar sounds like: gazed at, filling, filled; and a tick.
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/Synth.h"
#include "gaze/GazeModule.h"

namespace gf {

namespace {

using namespace synth;

// A soft click: a brief high ping over a little low thump.
std::vector<float> UiTick() {
  constexpr double kLength = 0.05;
  std::vector<float> s = Silence(kLength);
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    const double v = std::exp(-t / 0.006) * std::sin(kTwoPi * 1800.0 * t) +
                     0.5 * std::exp(-t / 0.012) * std::sin(kTwoPi * 300.0 * t);
    s[i] = static_cast<float>(Rise(t, 0.001) * Fall(t, kLength, 0.008) * v);
  }
  Normalize(s, 0.35f);
  return s;
}

// A soft upward blip: a short glide under a smooth hump of an envelope.
std::vector<float> HoverBlip() {
  constexpr double kLength = 0.1;
  std::vector<float> s = Silence(kLength);
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    const double u = t / kLength;
    phase += kTwoPi * (520.0 + 260.0 * u) / kRate;
    const double env = std::pow(std::sin(std::numbers::pi * u), 2);
    s[i] = static_cast<float>(env * (std::sin(phase) + 0.15 * std::sin(2 * phase)));
  }
  Normalize(s, 0.35f);
  return s;
}

// A bar filling: a soft tone gliding up an octave over two seconds, so the
// ear hears the fill rise. Played faster or slower to match a bar's fill
// time, it still ends as the bar fills.
std::vector<float> FillRise() {
  constexpr double kLength = 2.0;
  std::vector<float> s = Silence(kLength);
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    const double u = t / kLength;
    phase += kTwoPi * 330.0 * std::pow(2.0, u) / kRate;
    const double env = Rise(t, 0.08) * Fall(t, kLength, 0.05) * (0.55 + 0.45 * u);
    s[i] = static_cast<float>(env * (std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.08 * std::sin(3 * phase)));
  }
  Normalize(s, 0.3f);
  return s;
}

// A bar filled: two bell strokes a major third apart, brighter than the
// pick-up chime and shorter.
std::vector<float> ConfirmChime() {
  constexpr double kLength = 0.45;
  std::vector<float> s = Silence(kLength);
  AddBell(s, 0.0, 1318.5, 0.25, 0.8);  // E6
  AddBell(s, 0.06, 1661.2, 0.3, 1.0);  // G#6
  for (size_t i = 0; i < s.size(); ++i) s[i] *= static_cast<float>(Fall(T(i), kLength, 0.05));
  Normalize(s, 0.5f);
  return s;
}

}  // namespace

void DeclareGazeClips() {
  AudioClips::Declare({"tick", UiTick, 0.05});
  AudioClips::Declare({"hover", HoverBlip, 0.1});
  AudioClips::Declare({"fill", FillRise, 2.0});
  AudioClips::Declare({"confirm", ConfirmChime, 0.45});
}

}  // namespace gf
