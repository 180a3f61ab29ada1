// The synth's kinds, and the clips the modules declare, made on first use.
//
// Made one after another the clips took most of the program's start-up (the
// fanfare alone tens of milliseconds), so all of them are made together, each
// on a thread of its own, the first time any is asked for, and a clip's
// parts (the fanfare's notes) each on their own too; nothing waits for them
// until a clip is first played on a device. Without a device (headless runs,
// verification) they are never made: a clip's length is known beforehand.
// Every sample is computed exactly as it would be alone, so the clips are the
// same to the bit.
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

#include "engine/Async.h"
#include "engine/Log.h"
#include "engine/audio/Audio.h"
#include "engine/audio/Synth.h"

namespace gf {

namespace synth {

std::vector<float> Silence(double seconds) {
  return std::vector<float>(static_cast<size_t>(std::lround(seconds * kRate)), 0.f);
}

double Rise(double t, double seconds) {
  if (t <= 0) return 0;
  if (t >= seconds) return 1;
  const double s = std::sin(0.5 * std::numbers::pi * t / seconds);
  return s * s;
}

void Normalize(std::vector<float>& s, float peak) {
  float max = 0.f;
  for (float v : s) max = std::max(max, std::fabs(v));
  if (max <= 0.f) return;
  const float k = peak / max;
  for (float& v : s) v *= k;
}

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

std::vector<float> PartialLoop(double seconds, const std::vector<Partial>& partials, double swellHz, double swellDepth,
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

}  // namespace synth

namespace {

using ClipMap = std::map<std::string, std::unique_ptr<AudioClip>, std::less<>>;

// Written by the modules before any run starts, then only read.
struct Declared {
  std::mutex lock;
  std::deque<ClipRecipe> recipes;
  std::vector<std::string> names;
};
Declared& Declarations() {
  static Declared declared;
  return declared;
}

// Set once, when the clips are first asked for.
std::atomic<const ClipMap*> g_clips{nullptr};

}  // namespace

void AudioClips::Declare(const ClipRecipe& recipe) {
  Declared& d = Declarations();
  const std::lock_guard hold(d.lock);
  if (g_clips.load()) {
    // The clips are made together on the first ask; a later one would never be.
    Debug::Warning(std::string("the sound \"") + recipe.name + "\" was declared after the clips were made");
    return;
  }
  for (const ClipRecipe& r : d.recipes)
    if (std::string_view(r.name) == recipe.name) return;
  d.recipes.push_back(recipe);
  d.names.emplace_back(recipe.name);
}

const AudioClip* AudioClips::Get(const std::string& name) {
  // Kept for the program's life: sources and device buffers point at them.
  static const auto* clips = [] {
    auto* made = new ClipMap();
    const bool heard = Audio::hasDevice();
    Declared& d = Declarations();
    const std::lock_guard hold(d.lock);
    for (const ClipRecipe& r : d.recipes) {
      auto clip = std::make_unique<AudioClip>();
      clip->name = r.name;
      clip->music = r.music;
      clip->sampleRate = synth::kRate;
      clip->madeFrames = static_cast<size_t>(std::lround(r.seconds * synth::kRate));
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

const std::vector<std::string>& AudioClips::Names() { return Declarations().names; }

}  // namespace gf
