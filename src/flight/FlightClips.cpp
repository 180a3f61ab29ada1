// The ship's engine and drive, the boundary's alarm, a well's drone.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/Synth.h"
#include "flight/FlightModule.h"

namespace gf {

namespace {

using namespace synth;

// A low, slowly breathing hum. The engine's pitch follows thrust, so the
// clip is mostly low harmonics that stay pleasant when played faster.
std::vector<float> EngineHum() {
  constexpr double kLoop = 2.0;  // every frequency below is a multiple of 0.5 Hz
  std::vector<float> s = Silence(kLoop);
  // 82.5 Hz so that even at the idle pitch the hum stays above what small
  // speakers and phone headsets can no longer reproduce; the 83 Hz partial
  // beats against it once a loop.
  const std::vector<Partial> partials = {{82.5, 0.50}, {83.0, 0.16}, {165.0, 0.24}, {247.5, 0.12}, {330.5, 0.06}};
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    double v = 0;
    for (const Partial& p : partials) v += p.amplitude * std::sin(kTwoPi * p.ratio * t);
    const double breath = 1.0 + 0.12 * std::sin(kTwoPi * 1.5 * t);
    s[i] = static_cast<float>(v * breath);
  }
  Normalize(s, 0.5f);
  return s;
}

// Hi-lo alarm: two tones a loop, each shaped to silence before the next, so
// neither the tone change nor the wrap can click.
std::vector<float> WarningAlarm() {
  constexpr double kLoop = 1.0, kPulse = 0.5, kTone = 0.32;
  std::vector<float> s = Silence(kLoop);
  const double tones[] = {880.0, 740.0};
  const std::vector<Partial> partials = {{1.0, 1.0}, {3.0, 0.25}, {5.0, 0.08}};
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    const int k = std::min(1, static_cast<int>(t / kPulse));
    const double u = t - k * kPulse;
    if (u >= kTone) continue;
    const double env = Rise(u, 0.02) * Fall(u, kTone, 0.05);
    double v = 0;
    for (const Partial& p : partials) v += p.amplitude * std::sin(kTwoPi * tones[k] * p.ratio * t);
    s[i] = static_cast<float>(env * v);
  }
  Normalize(s, 0.6f);
  return s;
}

// A reedy note under the engine's hum whose pitch the ship's speed sets: odd
// harmonics over a low root, a second voice a hair sharp so it shimmers.
std::vector<float> DriveNote() {
  // Every frequency a multiple of 0.5 Hz: a 2 s loop.
  const std::vector<Partial> partials = {{110.0, 0.5}, {110.5, 0.25}, {330.0, 0.18}, {550.0, 0.08}, {770.5, 0.04}};
  return PartialLoop(2.0, partials, 0.0, 0.0, 0.4f);
}

// Deep inside a well: a low drone that slowly beats and swells.
std::vector<float> WellDrone() {
  // Every frequency, the swell's too, a multiple of 0.25 Hz: a 4 s loop.
  const std::vector<Partial> partials = {{55.0, 0.5}, {55.5, 0.3}, {82.5, 0.22}, {110.25, 0.12}, {165.0, 0.05}};
  return PartialLoop(4.0, partials, 0.25, 0.2, 0.5f);
}

}  // namespace

void DeclareFlightClips() {
  AudioClips::Declare({"engine", EngineHum, 2.0});
  AudioClips::Declare({"warning", WarningAlarm, 1.0});
  AudioClips::Declare({"drive", DriveNote, 2.0});
  AudioClips::Declare({"wellhum", WellDrone, 4.0});
}

}  // namespace gf
