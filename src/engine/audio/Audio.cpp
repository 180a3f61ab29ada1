#include "engine/audio/Audio.h"

#include <cstdlib>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Trace.h"
#include "engine/audio/AudioBackend.h"

namespace gf {

namespace audio {

float DevicePitch(float pitch) {
  if (std::isnan(pitch)) return 1.f;
  return std::clamp(pitch, AudioSource::kMinPitch, AudioSource::kMaxPitch);
}

namespace {

// Keeps the state a device would have, on the clock of the frames.
class SilentBackend final : public Backend {
 public:
  void Play(const AudioSource& s) override {
    Voice& v = voices_.Get(&s);
    v.clip = s.clip;
    v.length = static_cast<double>(s.clip->frames()) / s.clip->sampleRate;
    v.cursor = 0;
    v.playing = true;
    v.fresh = true;
  }
  void Stop(const AudioSource& s) override {
    if (Voice* v = voices_.Find(&s)) v->playing = false;
  }
  const AudioClip* Current(const AudioSource& s) const override {
    const Voice* v = voices_.Find(&s);
    return v && v->playing ? v->clip : nullptr;
  }
  void Release(const AudioSource& s) override {
    voices_.Erase(&s, [](Voice&) {});
  }
  void Update(float realDelta) override {
    for (auto& [src, v] : voices_) {
      if (!v.playing) continue;
      // The frame's delta was spent before the Play that started this sound.
      if (v.fresh) {
        v.fresh = false;
        continue;
      }
      v.cursor += static_cast<double>(realDelta) * DevicePitch(src->pitch);
      if (src->loop) {
        v.cursor = std::fmod(v.cursor, v.length);
      } else if (v.cursor >= v.length - 1e-6) {
        v.playing = false;
      }
    }
  }
  void ForEachPlaying(void (*f)(const AudioSource&)) const override {
    for (auto& [src, v] : voices_)
      if (v.playing) f(*src);
  }
  void StopAll() override {
    for (auto& [src, v] : voices_) v.playing = false;
  }
  void SetMasterGain(float) override {}
  void SetEffectsGain(float) override {}

 private:
  struct Voice {
    const AudioClip* clip = nullptr;
    double length = 0, cursor = 0;  // seconds of clip time
    bool playing = false;
    bool fresh = false;  // started since the last Update
  };
  VoiceList<Voice> voices_;
};

}  // namespace

std::unique_ptr<Backend> MakeSilentBackend() { return std::make_unique<SilentBackend>(); }

}  // namespace audio

void audio::BackendDeleter::operator()(Backend* b) const { delete b; }

namespace {

AudioState& A() { return Runtime::current().audio; }

audio::Backend& Backend() {
  AudioState& a = A();
  if (!a.backend) a.backend.reset(audio::MakeSilentBackend().release());
  return *a.backend;
}

void Replace(std::unique_ptr<audio::Backend> next) {
  AudioState& a = A();
  a.backend.reset(next.release());
  a.backend->SetMasterGain(a.master * a.player);
  a.backend->SetEffectsGain(a.effects);
}

}  // namespace

// ---- AudioSource -------------------------------------------------------------------

AudioSource::~AudioSource() { Backend().Release(*this); }

void AudioSource::Play() {
  if (!isActiveAndEnabled()) {
    if (!warnedDisabled_) {
      warnedDisabled_ = true;
      Debug::Warning("cannot play the disabled audio source on " + gameObject().Path() + "; enable it first");
    }
    return;
  }
  Trace::Audio(gameObject(), clip ? clip->name : std::string(), "play");
  // A Play replaces whatever the source was playing, even with nothing.
  if (clip && clip->frames() > 0)
    Backend().Play(*this);
  else
    Backend().Stop(*this);
}

void AudioSource::Stop() {
  const AudioClip* playing = Backend().Current(*this);
  if (!playing) return;
  Trace::Audio(gameObject(), playing->name, "stop");
  Backend().Stop(*this);
}

bool AudioSource::isPlaying() const { return Backend().Current(*this) != nullptr; }

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

// ---- Audio -------------------------------------------------------------------------

void Audio::NoDevice(const std::string& error) {
  if (A().warnedNoDevice) return;
  A().warnedNoDevice = true;
  Debug::Warning("no audio device (" + error + "); playing silently");
}

void Audio::UseDevice(std::unique_ptr<audio::Backend> device) {
  Replace(std::move(device));
  A().device = true;
#ifdef GF_SINGLE_THREAD
  // Without threads the built-in clips are made at start-up; their copies on
  // the device are made there too, rather than on the frame a clip first
  // plays (a browser's audio buffer takes milliseconds to fill: the finish
  // frame's fanfare cost a headset player tens of them).
  for (const std::string& name : AudioClips::Names())
    if (const AudioClip* clip = AudioClips::Get(name)) A().backend->Prepare(*clip);
#endif
  // A program that ends without Shutdown still closes the device, so a
  // wave-file device leaves a complete file.
  static const bool closedAtExit = std::atexit([] {
                                     if (Runtime::currentOrNull()) Audio::Shutdown();
                                   }) == 0;
  (void)closedAtExit;
}

void Audio::Shutdown() {
  if (!A().device) return;
  AudioClips::FinishMaking();
  Replace(audio::MakeSilentBackend());
  A().device = false;
}

bool Audio::hasDevice() { return A().device; }

void Audio::Update(float realDelta) { Backend().Update(realDelta); }

void Audio::StopAll() {
  Backend().ForEachPlaying([](const AudioSource& s) {
    if (const AudioClip* c = Backend().Current(s)) Trace::Audio(s.gameObject(), c->name, "stop");
  });
  Backend().StopAll();
}

void Audio::SetMasterVolume(float v) {
  A().master = audio::DeviceGain(v);
  Backend().SetMasterGain(A().master * A().player);
}

void Audio::SetPlayerVolume(float master, float effects) {
  A().player = audio::DeviceGain(master);
  A().effects = audio::DeviceGain(effects);
  Backend().SetMasterGain(A().master * A().player);
  Backend().SetEffectsGain(A().effects);
}

float Audio::masterVolume() { return A().master; }

}  // namespace gf
