// AudioBackend: what Audio.cpp asks of a sound output. Internal to the
// engine; game code uses AudioSource and Audio only.
//
// Audio owns exactly one backend at a time. A backend keys its voices by
// source: a voice lives from the source's first Play until Release (the
// source's destructor), so a backend may read the source's fields (pitch,
// volume, loop) in Update. Backends never write the trace and never touch
// the source's game object; Audio.cpp does both.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gf {

class AudioClip;
class AudioSource;

namespace audio {

// The device only sees 0..1 gains; a source's own volume may be larger.
inline float DeviceGain(float v) {
  if (std::isnan(v)) return 0.f;
  return std::clamp(v, 0.f, 1.f);
}
float DevicePitch(float pitch);  // Audio.cpp: clamped to the source's pitch range

// A backend's voices in the order their sources first played, so that
// anything walking them (StopAll's trace lines) is the same run after run.
template <class Voice>
class VoiceList {
 public:
  Voice* Find(const AudioSource* s) {
    for (auto& [src, v] : list_)
      if (src == s) return &v;
    return nullptr;
  }
  const Voice* Find(const AudioSource* s) const { return const_cast<VoiceList*>(this)->Find(s); }
  Voice& Get(const AudioSource* s) {
    if (Voice* v = Find(s)) return *v;
    return list_.emplace_back(s, Voice{}).second;
  }
  // Hands the voice back so the caller can free what it holds.
  template <class F>
  void Erase(const AudioSource* s, F&& release) {
    for (auto it = list_.begin(); it != list_.end(); ++it)
      if (it->first == s) {
        release(it->second);
        list_.erase(it);
        return;
      }
  }
  auto begin() { return list_.begin(); }
  auto end() { return list_.end(); }
  auto begin() const { return list_.begin(); }
  auto end() const { return list_.end(); }

 private:
  std::vector<std::pair<const AudioSource*, Voice>> list_;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Restarts `s.clip` (not null, not empty) from its start on s's voice.
  virtual void Play(const AudioSource& s) = 0;
  virtual void Stop(const AudioSource& s) = 0;
  // The clip s is playing right now, or null.
  virtual const AudioClip* Current(const AudioSource& s) const = 0;
  virtual void Release(const AudioSource& s) = 0;
  // End of a frame: push fields to voices, advance time by `realDelta`.
  virtual void Update(float realDelta) = 0;
  // Calls `f` for each source that is playing right now.
  virtual void ForEachPlaying(void (*f)(const AudioSource&)) const = 0;
  virtual void StopAll() = 0;
  virtual void SetMasterGain(float gain) = 0;
  // The player's effects volume (Audio::SetPlayerVolume), which a device
  // multiplies into every voice but music.
  virtual void SetEffectsGain(float gain) = 0;
  // Makes the device's copy of `clip` now, ahead of its first Play.
  virtual void Prepare(const AudioClip& clip) { (void)clip; }
};

std::unique_ptr<Backend> MakeSilentBackend();
// Null with `error` set when no device opens.
std::unique_ptr<Backend> MakeOpenALBackend(std::string& error);

}  // namespace audio
}  // namespace gf
