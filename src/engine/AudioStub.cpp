// Placeholder bodies until the audio backends land.
#include "engine/Audio.h"

namespace gf {
const AudioClip* AudioClips::Get(const std::string&) { return nullptr; }
void AudioSource::Play() {}
void AudioSource::Stop() {}
bool AudioSource::isPlaying() const { return false; }
void Audio::Update(float) {}
void Audio::StopAll() {}
void Audio::SetMasterVolume(float) {}
float Audio::masterVolume() { return 1.f; }
}  // namespace gf
