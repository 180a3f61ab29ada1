// A gem picked up, a gem passing close by, a level won.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <numbers>
#include <vector>

#include "engine/Async.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Synth.h"
#include "play/PlayModule.h"

namespace gf {

namespace {

using namespace synth;

// Two quick strokes a fifth apart: the "got it" sound.
std::vector<float> PickupChime() {
  constexpr double kLength = 0.5;
  std::vector<float> s = Silence(kLength);
  AddBell(s, 0.0, 1046.5, 0.35, 0.7);   // C6
  AddBell(s, 0.07, 1568.0, 0.45, 1.0);  // G6
  for (size_t i = 0; i < s.size(); ++i) s[i] *= static_cast<float>(Fall(T(i), kLength, 0.06));
  Normalize(s, 0.7f);
  return s;
}

// Air past the canopy: noise through a resonant filter whose centre sweeps
// up as the gem comes by and down as it falls behind.
std::vector<float> Whoosh() {
  constexpr double kLength = 0.7;
  std::vector<float> s = Silence(kLength);
  uint32_t state = 0x2545F491u;  // fixed: the same whoosh every run
  double low = 0, band = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const double noise = (state & 0xFFFF) / 32768.0 - 1.0;
    const double u = t / kLength;
    const double centre = 300.0 + 1700.0 * std::sin(std::numbers::pi * std::pow(u, 0.7));
    // A state-variable band-pass, stable for these frequencies.
    const double f = 2.0 * std::sin(std::numbers::pi * centre / kRate), q = 0.35;
    low += f * band;
    const double high = noise - low - q * band;
    band += f * high;
    const double env = Rise(t, 0.22) * Fall(t, kLength, 0.4);
    s[i] = static_cast<float>(band * env);
  }
  Normalize(s, 0.45f);
  return s;
}

// Rising arpeggio into a held major chord that dies away.
std::vector<float> VictoryFanfare() {
  constexpr double kLength = 2.0, kStep = 0.13;
  struct Note {
    double start, end, freq, gain, vibratoDelay;
  };
  std::vector<Note> notes;
  const double run[] = {392.0, 523.25, 659.25, 783.99};  // G4 C5 E5 G5
  for (int n = 0; n < 4; ++n) notes.push_back({n * kStep, n * kStep + kStep + 0.03, run[n], 0.8, 0});
  const double chordStart = 4 * kStep;
  const double chord[] = {523.25, 659.25, 783.99, 1046.5};  // C5 E5 G5 C6
  for (double f : chord) notes.push_back({chordStart, kLength, f, f > 1000 ? 0.45 : 0.35, 0.3});
  // Each note alone (on a thread of its own where one can be had), then
  // added in the order written: the same float sums as adding the notes one
  // by one into the clip.
  std::vector<std::future<std::vector<float>>> parts;
  for (const Note& n : notes)
    parts.push_back(Spawn([n] {
      std::vector<float> part = Silence(kLength);
      AddBrass(part, n.start, n.end, n.freq, n.gain, n.vibratoDelay);
      return part;
    }));
  std::vector<float> s = Silence(kLength);
  for (size_t k = 0; k < notes.size(); ++k) {
    const std::vector<float> part = parts[k].get();
    const size_t last = std::min(s.size(), static_cast<size_t>(notes[k].end * kRate));
    for (size_t i = static_cast<size_t>(notes[k].start * kRate); i < last; ++i) s[i] += part[i];
  }
  for (size_t i = static_cast<size_t>(chordStart * kRate); i < s.size(); ++i) {
    const double t = T(i) - chordStart;
    s[i] *= static_cast<float>(std::exp(-t / 1.6) * Fall(T(i), kLength, 0.35));
  }
  Normalize(s, 0.7f);
  return s;
}

}  // namespace

void DeclarePlayClips() {
  AudioClips::Declare({"pickup", PickupChime, 0.5});
  AudioClips::Declare({"whoosh", Whoosh, 0.7});
  AudioClips::Declare({"victory", VictoryFanfare, 2.0, true});
}

}  // namespace gf
