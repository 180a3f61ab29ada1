// The OpenAL Soft backend: one device, one context, a voice (AL source) per
// AudioSource made on its first Play, a buffer per clip made on the clip's
// first Play. Sources are head-relative at the listener, so a mono clip
// plays centred at its own gain; the listener gain is the master volume.
#include <AL/al.h>
#include <AL/alc.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "engine/Async.h"
#include "engine/Log.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioBackend.h"

namespace gf::audio {
namespace {

class OpenALBackend final : public Backend {
 public:
  OpenALBackend(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
    float32_ = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
  }

  ~OpenALBackend() override {
    for (auto& [src, v] : voices_) DeleteSource(v);
    for (auto& [clip, b] : buffers_) alDeleteBuffers(1, &b.id);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }

  void Play(const AudioSource& s) override {
    Voice& v = voices_.Get(&s);
    if (!v.source && !MakeSource(v)) return;
    const ALuint buffer = BufferFor(*s.clip);
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, static_cast<ALint>(buffer));
    v.clip = buffer ? s.clip : nullptr;
    Push(s, v);
    if (buffer) alSourcePlay(v.source);  // from the start: the source was stopped
  }

  void Prepare(const AudioClip& clip) override { BufferFor(clip); }

  void Stop(const AudioSource& s) override {
    if (Voice* v = voices_.Find(&s); v && v->source) alSourceStop(v->source);
  }

  const AudioClip* Current(const AudioSource& s) const override {
    const Voice* v = voices_.Find(&s);
    if (!v || !v->source || !v->clip) return nullptr;
    ALint state = AL_STOPPED;
    alGetSourcei(v->source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING ? v->clip : nullptr;
  }

  void Release(const AudioSource& s) override { voices_.Erase(&s, DeleteSource); }

  void Update(float) override {
    for (auto& [src, v] : voices_)
      if (v.source) Push(*src, v);
  }

  void ForEachPlaying(void (*f)(const AudioSource&)) const override {
    for (auto& [src, v] : voices_)
      if (Current(*src)) f(*src);
  }

  void StopAll() override {
    for (auto& [src, v] : voices_)
      if (v.source) alSourceStop(v.source);
  }

  void SetMasterGain(float gain) override { alListenerf(AL_GAIN, DeviceGain(gain)); }
  void SetEffectsGain(float gain) override {
    effects_ = DeviceGain(gain);
    for (auto& [src, v] : voices_)
      if (v.source) Push(*src, v);
  }

 private:
  struct Voice {
    ALuint source = 0;
    const AudioClip* clip = nullptr;  // what the source's buffer holds
    float gain = -1.f, pitch = -1.f;  // last pushed
    int loop = -1;
  };
  struct Buffer {
    ALuint id = 0;
    const float* data = nullptr;
    size_t size = 0;
  };

  bool MakeSource(Voice& v) {
    alGetError();
    alGenSources(1, &v.source);
    if (alGetError() != AL_NO_ERROR) {
      v.source = 0;
      if (!warnedSources_) {
        warnedSources_ = true;
        Debug::Warning("the audio device has no more voices; further sounds play silently");
      }
      return false;
    }
    alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(v.source, AL_POSITION, 0.f, 0.f, 0.f);
    alSourcef(v.source, AL_ROLLOFF_FACTOR, 0.f);
    return true;
  }

  static void DeleteSource(Voice& v) {
    if (!v.source) return;
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    alDeleteSources(1, &v.source);
    v.source = 0;
    v.clip = nullptr;
  }

  // Only what changed goes to the device: the game writes pitch every frame.
  void Push(const AudioSource& s, Voice& v) const {
    const float effects = s.clip && s.clip->music ? 1.f : effects_;
    const float gain = DeviceGain(s.volume) * effects, pitch = DevicePitch(s.pitch);
    const int loop = s.loop ? 1 : 0;
    if (gain != v.gain) alSourcef(v.source, AL_GAIN, v.gain = gain);
    if (pitch != v.pitch) alSourcef(v.source, AL_PITCH, v.pitch = pitch);
    if (loop != v.loop) alSourcei(v.source, AL_LOOPING, (v.loop = loop) ? AL_TRUE : AL_FALSE);
  }

  // Clips are keyed by address. A clip that is not one of the built-ins may
  // die and another take its address, so the samples are checked too and a
  // stale buffer is replaced.
  ALuint BufferFor(const AudioClip& clip) {
    const std::vector<float>& samples = clip.Samples();
    auto it = buffers_.find(&clip);
    if (it != buffers_.end()) {
      if (it->second.data == samples.data() && it->second.size == samples.size()) return it->second.id;
      for (auto& [src, v] : voices_)
        if (v.source && v.clip == &clip) {
          alSourceStop(v.source);
          alSourcei(v.source, AL_BUFFER, 0);
          v.clip = nullptr;
        }
      alDeleteBuffers(1, &it->second.id);
      buffers_.erase(it);
    }
    alGetError();
    Buffer b;
    alGenBuffers(1, &b.id);
    if (alGetError() != AL_NO_ERROR) return 0;
    const auto bytes = [](size_t n, size_t each) { return static_cast<ALsizei>(n * each); };
    if (float32_) {
      alBufferData(b.id, alGetEnumValue("AL_FORMAT_MONO_FLOAT32"), samples.data(), bytes(samples.size(), sizeof(float)),
                   clip.sampleRate);
    } else {
      std::vector<int16_t> pcm(samples.size());
      for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.f, 1.f) * 32767.f));
      alBufferData(b.id, AL_FORMAT_MONO16, pcm.data(), bytes(pcm.size(), sizeof(int16_t)), clip.sampleRate);
    }
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &b.id);
      return 0;
    }
    b.data = samples.data();
    b.size = samples.size();
    buffers_[&clip] = b;
    return b.id;
  }

  ALCdevice* device_;
  ALCcontext* context_;
  bool float32_ = false;
  bool warnedSources_ = false;
  float effects_ = 1.f;
  VoiceList<Voice> voices_;
  std::unordered_map<const AudioClip*, Buffer> buffers_;
};

// What the audio libraries print on their own while a device is looked
// for: a screenful on a machine with no sound card.
bool AudioLibraryLine(std::string_view line) {
  for (std::string_view lead :
       {"ALSA lib ", "AL lib: ", "[ALSOFT] ", "Cannot connect to server", "jack server ", "JackShmReadWritePtr"})
    if (line.starts_with(lead)) return true;
  return false;
}

// Holds what is written to stderr for its lifetime in a file of its own,
// then passes on every line but the audio libraries'. The device may be
// opened on a thread while the main thread starts the window: a line of
// the game's or the driver's written meanwhile comes through, only later.
class StderrHeld {
 public:
  explicit StderrHeld(bool on) {
    if (!on) return;
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    held_ = std::tmpfile();
    if (saved_ < 0 || !held_ || dup2(fileno(held_), STDERR_FILENO) < 0) Restore();
  }
  ~StderrHeld() { Restore(); }
  StderrHeld(const StderrHeld&) = delete;
  StderrHeld& operator=(const StderrHeld&) = delete;

 private:
  void Restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    if (!held_) return;
    std::rewind(held_);
    std::string kept, line;
    for (int c; (c = std::fgetc(held_)) != EOF;) {
      line += static_cast<char>(c);
      if (c != '\n') continue;
      if (!AudioLibraryLine(line)) kept += line;
      line.clear();
    }
    if (!line.empty() && !AudioLibraryLine(line)) kept += line;
    std::fclose(held_);
    held_ = nullptr;
    if (!kept.empty()) std::fwrite(kept.data(), 1, kept.size(), stderr);
  }
  int saved_ = -1;
  std::FILE* held_ = nullptr;
};

// True unless -v asked to hear the audio libraries. The environment is
// set here, on the thread that asks first, never beside another thread
// reading it.
bool Hushed() {
  const bool hush = Debug::verbosity() != Debug::Verbosity::Verbose;
  if (hush) setenv("ALSOFT_LOGLEVEL", "0", 0);  // a user's own setting stands
  return hush;
}

}  // namespace

std::unique_ptr<Backend> MakeOpenALBackend(std::string& error) {
  // On a machine with no sound card ALSA and OpenAL Soft print a screenful
  // of their own errors while the device is looked for; the game says it in
  // one line instead (Audio::InitDevice). -v lets them speak.
  ALCdevice* device = nullptr;
  {
    StderrHeld held(Hushed());
    device = alcOpenDevice(nullptr);
  }
  if (!device) {
    error = fmt::format("alcOpenDevice failed, ALC error {:#x}", alcGetError(nullptr));
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
    error = fmt::format("alcCreateContext failed, ALC error {:#x}", alcGetError(device));
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    return nullptr;
  }
  return std::make_unique<OpenALBackend>(device, context);
}

}  // namespace gf::audio

namespace gf {

bool Audio::InitDevice() {
  if (hasDevice()) return true;
  std::string error;
  std::unique_ptr<audio::Backend> device = audio::MakeOpenALBackend(error);
  if (!device) {
    NoDevice(error);
    return false;
  }
  UseDevice(std::move(device));
  return true;
}

struct audio::DeviceOpening::Impl {
  struct Opened {
    std::unique_ptr<Backend> device;
    std::string error;
  };
  std::future<Opened> opening;
};

audio::DeviceOpening::DeviceOpening() : impl_(std::make_unique<Impl>()) {
  Hushed();
  impl_->opening = Spawn([] {
    Impl::Opened o;
    o.device = MakeOpenALBackend(o.error);
    return o;
  });
}

audio::DeviceOpening::~DeviceOpening() {
  if (impl_->opening.valid()) impl_->opening.wait();
}

bool audio::DeviceOpening::Use() {
  if (!impl_->opening.valid()) return Audio::InitDevice();
  Impl::Opened o = impl_->opening.get();
  if (Audio::hasDevice()) return true;
  if (!o.device) {
    Audio::NoDevice(o.error);
    return false;
  }
  Audio::UseDevice(std::move(o.device));
  return true;
}

}  // namespace gf
