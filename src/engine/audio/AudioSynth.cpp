// The built-in clips, synthesized on first use.
//
// Loops are made of partials that each complete a whole number of cycles in
// the loop's length, so the sample after the last one is the first one again
// and the wrap is seamless. One-shots rise from silence and fall back to it,
// so neither end clicks.
//
// Made one after another the clips took most of the program's start-up (the
// fanfare alone tens of milliseconds), so all of them are made together, each
// on a thread of its own, the first time any is asked for, and the fanfare's
// notes each on their own too; nothing waits for them until a clip is first
// played on a device. Without a device (headless runs, verification) they
// are never made: a clip's length is known beforehand. Every sample is
// computed exactly as it would be alone, so the clips are the same to the bit.
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <memory>
#include <numbers>

#include "engine/Async.h"
#include "engine/audio/Audio.h"

namespace gf {
namespace {

constexpr int kRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Partial {
  double ratio, amplitude;
};

std::vector<float> Silence(double seconds) {
  return std::vector<float>(static_cast<size_t>(std::lround(seconds * kRate)), 0.f);
}

double T(size_t i) { return static_cast<double>(i) / kRate; }

// 0 -> 1 over `seconds`, with zero slope at both ends.
double Rise(double t, double seconds) {
  if (t <= 0) return 0;
  if (t >= seconds) return 1;
  const double s = std::sin(0.5 * std::numbers::pi * t / seconds);
  return s * s;
}

// Holds 1 until `seconds` before `end`, then falls to 0 at `end`.
double Fall(double t, double end, double seconds) { return Rise(end - t, seconds); }

void Normalize(std::vector<float>& s, float peak) {
  float max = 0.f;
  for (float v : s) max = std::max(max, std::fabs(v));
  if (max <= 0.f) return;
  const float k = peak / max;
  for (float& v : s) v *= k;
}

// A low, slowly breathing hum. The engine's pitch follows thrust, so the
// clip is mostly low harmonics that stay pleasant when played faster.
std::vector<float> EngineHum() {
  constexpr double kLoop = 2.0;  // every frequency below is a multiple of 0.5 Hz
  std::vector<float> s = Silence(kLoop);
  // 82.5 Hz so that even at the idle pitch the hum stays above what small
  // speakers and phone headsets can no longer reproduce; the 83 Hz partial
  // beats against it once a loop.
  const Partial partials[] = {{82.5, 0.50}, {83.0, 0.16}, {165.0, 0.24}, {247.5, 0.12}, {330.5, 0.06}};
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

// A bell stroke: slightly inharmonic partials, the high ones dying first.
void AddBell(std::vector<float>& s, double start, double freq, double decay, double gain) {
  const Partial partials[] = {{1.0, 1.0}, {2.76, 0.3}, {5.4, 0.1}};
  for (size_t i = static_cast<size_t>(start * kRate); i < s.size(); ++i) {
    const double t = T(i) - start;
    double v = 0;
    for (const Partial& p : partials)
      v += p.amplitude * std::exp(-t * p.ratio / decay) * std::sin(kTwoPi * freq * p.ratio * t);
    s[i] += static_cast<float>(gain * Rise(t, 0.004) * v);
  }
}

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

// Hi-lo alarm: two tones a loop, each shaped to silence before the next, so
// neither the tone change nor the wrap can click.
std::vector<float> WarningAlarm() {
  constexpr double kLoop = 1.0, kPulse = 0.5, kTone = 0.32;
  std::vector<float> s = Silence(kLoop);
  const double tones[] = {880.0, 740.0};
  const Partial partials[] = {{1.0, 1.0}, {3.0, 0.25}, {5.0, 0.08}};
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

// A brassy note: harmonics falling off as 1/k, with an optional vibrato that
// fades in after `vibratoDelay`.
void AddBrass(std::vector<float>& s, double start, double end, double freq, double gain, double vibratoDelay) {
  double phase = 0;
  const size_t first = static_cast<size_t>(start * kRate);
  const size_t last = std::min(s.size(), static_cast<size_t>(end * kRate));
  for (size_t i = first; i < last; ++i) {
    const double t = T(i) - start;
    const double vib = vibratoDelay > 0 ? 0.004 * Rise(t - vibratoDelay, 0.3) * std::sin(kTwoPi * 5.5 * t) : 0;
    phase += kTwoPi * freq * (1.0 + vib) / kRate;
    double v = 0;
    for (int h = 1; h <= 6; ++h) v += std::sin(h * phase) / h;
    const double env = Rise(t, 0.012) * (0.75 + 0.25 * std::exp(-t / 0.08)) * Fall(t, end - start, 0.04);
    s[i] += static_cast<float>(gain * env * v);
  }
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
  // Each note alone, then added in the order written: the same float sums
  // as adding the notes one by one into the clip.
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

// ---- The menus' sounds -------------------------------------------------------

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

// ---- flight: the drive note, the whoosh of a close pass, a well's hum ----

// A loop of partials that each complete a whole number of cycles in it,
// under a gain that swells by `swellDepth` `swellHz` times a second.
template <size_t N>
std::vector<float> PartialLoop(double seconds, const Partial (&partials)[N], double swellHz, double swellDepth,
                               float peak) {
  std::vector<float> s = Silence(seconds);
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = T(i);
    double v = 0;
    for (const Partial& p : partials) v += p.amplitude * std::sin(kTwoPi * p.ratio * t);
    s[i] = static_cast<float>(v * (1.0 - swellDepth + swellDepth * std::sin(kTwoPi * swellHz * t)));
  }
  Normalize(s, peak);
  return s;
}

// A reedy note under the engine's hum whose pitch the ship's speed sets: odd
// harmonics over a low root, a second voice a hair sharp so it shimmers.
std::vector<float> DriveNote() {
  // Every frequency a multiple of 0.5 Hz: a 2 s loop.
  const Partial partials[] = {{110.0, 0.5}, {110.5, 0.25}, {330.0, 0.18}, {550.0, 0.08}, {770.5, 0.04}};
  return PartialLoop(2.0, partials, 0.0, 0.0, 0.4f);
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

// Deep inside a well: a low drone that slowly beats and swells.
std::vector<float> WellDrone() {
  // Every frequency, the swell's too, a multiple of 0.25 Hz: a 4 s loop.
  const Partial partials[] = {{55.0, 0.5}, {55.5, 0.3}, {82.5, 0.22}, {110.25, 0.12}, {165.0, 0.05}};
  return PartialLoop(4.0, partials, 0.25, 0.2, 0.5f);
}

struct Recipe {
  const char* name;
  std::vector<float> (*make)();
  double seconds;  // what `make` gives, known without making it
};

constexpr Recipe kRecipes[] = {
    {"engine", EngineHum, 2.0},       {"pickup", PickupChime, 0.5},    {"warning", WarningAlarm, 1.0},
    {"victory", VictoryFanfare, 2.0}, {"tick", UiTick, 0.05},          {"hover", HoverBlip, 0.1},
    {"fill", FillRise, 2.0},          {"confirm", ConfirmChime, 0.45}, {"ambient", AmbientBed, 8.0},
    {"drive", DriveNote, 2.0},        {"whoosh", Whoosh, 0.7},         {"wellhum", WellDrone, 4.0},
};

using ClipMap = std::map<std::string, std::unique_ptr<AudioClip>, std::less<>>;

// Set once, when the clips are first asked for.
std::atomic<const ClipMap*> g_clips{nullptr};

}  // namespace

const AudioClip* AudioClips::Get(const std::string& name) {
  // Kept for the program's life: sources and device buffers point at them.
  static const auto* clips = [] {
    auto* made = new ClipMap();
    const bool heard = Audio::hasDevice();
    for (const Recipe& r : kRecipes) {
      auto clip = std::make_unique<AudioClip>();
      clip->name = r.name;
      clip->music = clip->name == "victory";  // the player's effects volume leaves it be
      clip->sampleRate = kRate;
      clip->madeFrames = static_cast<size_t>(std::lround(r.seconds * kRate));
      clip->making = Spawn(r.make, heard);
#ifdef GF_SINGLE_THREAD
      // No threads: made now, at start-up, rather than on the frame a clip
      // is first played.
      if (heard) clip->Samples();
#endif
      made->emplace(clip->name, std::move(clip));
    }
    g_clips.store(made);
    return made;
  }();
  const auto it = clips->find(name);
  return it == clips->end() ? nullptr : it->second.get();
}

void AudioClips::FinishMaking() {
  const ClipMap* clips = g_clips.load();
  if (!clips) return;
  for (const auto& [name, clip] : *clips) {
    // A clip left to be made on first use (no device) stays unmade.
    const std::future<std::vector<float>>& f = clip->making;
    if (f.valid() && f.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) f.wait();
  }
}

const std::vector<std::string>& AudioClips::Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Recipe& r : kRecipes) n.emplace_back(r.name);
    return n;
  }();
  return names;
}

}  // namespace gf
