// Audio: clips and sources.
//
// What it is
//   AudioClip holds mono float samples. The clips the modules declare are
//   synthesized in code the first time they are asked for and kept for the
//   program's life.
//   AudioSource is the component that plays a clip; Audio holds the device.
//
// Backends
//   Silent (the default; headless runs, tests, machines without a sound
//   device) keeps exactly the state a device would: a non-looping clip stops
//   being played once its length divided by its pitch has passed in real
//   time, advanced by Audio::Update, which the frame loop calls at the end of
//   every frame. A sound started during a frame starts counting from the end
//   of that frame, so it is never short by the frame it began in.
//   OpenAL Soft (desktop) is switched on by Audio::InitDevice(); isPlaying
//   then asks the device. Sources get their device voice on first Play;
//   volume, pitch and loop are pushed to the device every frame, so game code
//   simply writes the fields.
//
// Rules of a source
//   - Play() restarts the clip from its start; Stop() stops it. Each Play and
//     each Stop of a playing source writes an `audio` line to the trace.
//   - A source that is not active and enabled does not play: Play() on it is
//     ignored with a warning, and a source stops when it is disabled (also
//     when its scene unloads).
//   - playOnAwake plays in OnEnable, so a source on an object that is
//     switched on again plays again, in the same call as the switch.
//   - volume may be set above 1 (the boundary warning does); it is clamped to
//     0..1 only where it is handed to the device. pitch is clamped to
//     kMinPitch..kMaxPitch there too (0 or less would freeze or reverse).
//
// Never
//   Audio never throws and never stops the game: with no device it plays
//   silently after one warning. Everything runs on the main thread.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace gf {

class AudioClip {
 public:
  std::string name;
  int sampleRate = 44100;
  // Mono, -1..1. A synthesized clip's are still being made on a thread (or not
  // at all, without a sound device) until Samples() is first asked for.
  mutable std::vector<float> samples;
  bool music = false;  // not a sound effect: the effects volume does not touch it

  // Known before the samples are made, so silent runs never make them.
  size_t frames() const { return making.valid() ? madeFrames : samples.size(); }
  float length() const { return frames() == 0 ? 0.f : static_cast<float>(frames()) / sampleRate; }
  // Waits for a synthesized clip's samples. On the thread that plays sounds.
  const std::vector<float>& Samples() const {
    if (making.valid()) samples = making.get();
    return samples;
  }

  mutable std::future<std::vector<float>> making;  // a synthesized clip's samples, being made
  size_t madeFrames = 0;                           // how many they will be
};

struct ClipRecipe;

// Clips by name, as the modules declare them (engine/audio/Synth.h): made
// together the first time any is asked for. Null for an unknown name. The
// same name always gives the same clip object.
class AudioClips {
 public:
  // Once for the process, before any clip is asked for; a name declared
  // again keeps the first.
  static void Declare(const ClipRecipe& recipe);
  static const AudioClip* Get(const std::string& name);
  // In the order declared.
  static const std::vector<std::string>& Names();
  // Waits for the clips still being made on threads of their own, so none
  // is left running when the device closes and the program ends.
  static void FinishMaking();
};

class AudioSource : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(const AudioClip*, clip) = nullptr;
  GF_FIELD(bool, loop) = false;
  GF_FIELD(bool, playOnAwake) = false;
  GF_FIELD(float, volume) = 1.f;
  GF_FIELD(float, pitch) = 1.f;

  static constexpr float kMinPitch = 1.f / 64.f;
  static constexpr float kMaxPitch = 8.f;

  AudioSource() = default;
  ~AudioSource() override;
  AudioSource(const AudioSource&) = delete;
  AudioSource& operator=(const AudioSource&) = delete;

  void Play();  // from the start; with no clip it records the play and stays silent
  void Stop();
  bool isPlaying() const;

  void OnEnable() override;
  void OnDisable() override;
  GF_FIELDS_END;

 private:
  bool warnedDisabled_ = false;  // one warning per source, not one per frame
};

namespace audio {
class Backend;

// The default sound device, opened on a thread of its own from the moment
// this is made. Opening one can take half a second (the audio library
// probing every driver of a machine with no sound card), which the window
// need not wait for while its own driver loads. Defined by the platform
// library with InitDevice.
class DeviceOpening {
 public:
  DeviceOpening();
  // Waits for the thread; a device nobody used is closed.
  ~DeviceOpening();
  DeviceOpening(const DeviceOpening&) = delete;
  DeviceOpening& operator=(const DeviceOpening&) = delete;
  // Audio::InitDevice with the device opened ahead (waited for if it is
  // still opening): true when sound now goes to it. Once; later calls are
  // InitDevice's own.
  bool Use();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
}  // namespace audio

class Audio {
 public:
  // Opens the default OpenAL device (configured by ALSOFT_CONF or
  // ALSOFT_DRIVERS if set). True when sound now goes to a device. On failure
  // warns once per runtime and keeps playing silently. Call before a scene
  // loads: sources playing at the switch stop. Defined by the platform
  // library (AudioOpenAL.cpp): a program of the simulation alone (the board
  // server) never opens a device.
  static bool InitDevice();
  // InitDevice's two outcomes, for the platform library: `device` becomes
  // this runtime's sound output, or the warning that there is none.
  static void UseDevice(std::unique_ptr<audio::Backend> device);
  static void NoDevice(const std::string& error);
  // Closes the device (a wave-file device's header is final only then) and
  // returns to the silent backend; sources playing at that moment stop.
  static void Shutdown();
  static bool hasDevice();

  static void Update(float realDelta);  // frame loop, end of every frame
  static void StopAll();                // scene unload
  // 0..1 applied to everything (the screen fader's audio fade).
  static void SetMasterVolume(float v);
  static float masterVolume();
  // The player's own volumes, 0..1: `master` on top of the fade above, and
  // `effects` on every clip that is not music.
  static void SetPlayerVolume(float master, float effects);
};

}  // namespace gf
