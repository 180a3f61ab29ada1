// Audio: clips and sources. The desktop plays through OpenAL Soft; headless
// runs, tests and machines without a sound device use a silent backend that
// keeps exactly the same state (a non-looping clip stops being played once
// its length has passed).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace gf {

class AudioClip {
 public:
  std::string name;
  int sampleRate = 44100;
  std::vector<float> samples;  // mono, -1..1
  float length() const { return samples.empty() ? 0.f : static_cast<float>(samples.size()) / sampleRate; }
};

// Built-in clips by name: "engine" (loop), "pickup", "warning" (loop),
// "victory", "tick", "hover". Null for an unknown name.
class AudioClips {
 public:
  static const AudioClip* Get(const std::string& name);
};

class AudioSource : public Component {
 public:
  const AudioClip* clip = nullptr;
  bool loop = false;
  bool playOnAwake = false;
  float volume = 1.f;
  float pitch = 1.f;

  void Play();
  void Stop();
  bool isPlaying() const;

  template <class V>
  void Fields(V& v) {
    v("clip", clip);
    v("loop", loop);
    v("playOnAwake", playOnAwake);
    v("volume", volume);
    v("pitch", pitch);
  }
};

class Audio {
 public:
  static void Update(float realDelta);  // frame loop
  static void StopAll();                // scene unload
  // 0..1 applied to everything (the screen fader's audio fade).
  static void SetMasterVolume(float v);
  static float masterVolume();
};

}  // namespace gf
