// Synth: what the game's sounds are made of, and the registry of clips by
// name. The engine offers the kinds (silence to write into, envelopes that
// rise from silence and fall back to it, bell strokes, brassy notes, loops
// of partials); each layer declares the sounds it owns in its module
// (flight's drive note, play's pick-up chime), and a scene names them as
// "clip:NAME".
//
//   AudioClips::Declare({"pickup", PickupChime, 0.5});   // a module, once
//   AudioClips::Get("pickup")                            // the scene reader
//
// Loops are made of partials that each complete a whole number of cycles in
// the loop's length, so the sample after the last one is the first one again
// and the wrap is seamless. One-shots rise from silence and fall back to it,
// so neither end clicks.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace gf {

namespace synth {

constexpr int kRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Partial {
  double ratio, amplitude;
};

std::vector<float> Silence(double seconds);
// The time of sample `i`, in seconds.
inline double T(size_t i) { return static_cast<double>(i) / kRate; }
// 0 -> 1 over `seconds`, with zero slope at both ends.
double Rise(double t, double seconds);
// Holds 1 until `seconds` before `end`, then falls to 0 at `end`.
inline double Fall(double t, double end, double seconds) { return Rise(end - t, seconds); }
// Scales `s` so its loudest sample is `peak`.
void Normalize(std::vector<float>& s, float peak);

// A bell stroke: slightly inharmonic partials, the high ones dying first.
void AddBell(std::vector<float>& s, double start, double freq, double decay, double gain);
// A brassy note: harmonics falling off as 1/k, with an optional vibrato that
// fades in after `vibratoDelay`.
void AddBrass(std::vector<float>& s, double start, double end, double freq, double gain, double vibratoDelay);
// A loop of partials that each complete a whole number of cycles in it,
// under a gain that swells by `swellDepth` `swellHz` times a second.
std::vector<float> PartialLoop(double seconds, const std::vector<Partial>& partials, double swellHz, double swellDepth,
                               float peak);

}  // namespace synth

// A clip a scene may name: how to make its samples, and how long they are
// (known without making them, so silent runs never do).
struct ClipRecipe {
  const char* name;
  std::vector<float> (*make)();
  double seconds;
  bool music = false;  // not a sound effect: the player's effects volume leaves it be
};

}  // namespace gf
