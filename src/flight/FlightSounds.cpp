#include "flight/FlightSounds.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "play/LevelRun.h"

namespace gf {

namespace {

// Started from silence the first frame its source can play (a source on
// another object may be enabled after this component), and again should
// anything have stopped it.
void StartLoop(AudioSource* s) {
  if (!s || s->isPlaying() || !s->isActiveAndEnabled()) return;
  s->loop = true;
  s->volume = 0.f;
  s->Play();
}

// Eased toward, so a change of phase or a jump in speed never clicks.
float Toward(float current, float target) {
  const float k = std::min(1.f, Time::unscaledDeltaTime() * 8.f);
  return current + (target - current) * k;
}

}  // namespace

void FlightSounds::Update() {
  StartLoop(drive);
  StartLoop(ambient);
  const bool playing = LevelRun::gameState() == LevelRun::kPlaying && Time::timeScale() > 0.f;
  if (ambient) ambient->volume = Toward(ambient->volume, playing ? ambientVolume : 0.f);
  if (!drive) return;
  const float speed = body ? glm::length(body->velocity()) : 0.f;
  const float t = math::Clamp01(speed / std::max(fullSpeed, 1e-3f));
  drive->volume = Toward(drive->volume, playing ? volume * std::min(1.f, t * 3.f) : 0.f);
  drive->pitch = minimumPitch + (maximumPitch - minimumPitch) * t;
}

void WellHum::Update() {
  StartLoop(hum);
  if (!hum || !listener) return;
  const Transform& self = transform();
  const Vec3 scale = self.lossyScale();
  const float r = radius > 0.f ? radius : std::max({scale.x, scale.y, scale.z});
  const float depth = r > 0.f ? math::Clamp01(1.f - math::Distance(listener->position(), self.position()) / r) : 0.f;
  const bool playing = LevelRun::gameState() == LevelRun::kPlaying && Time::timeScale() > 0.f;
  hum->volume = Toward(hum->volume, playing ? volume * std::min(1.f, depth * 1.5f) : 0.f);
  hum->pitch = minimumPitch + (maximumPitch - minimumPitch) * depth;
}

}  // namespace gf
