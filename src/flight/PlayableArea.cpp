#include "flight/PlayableArea.h"

#include "gaze/HeadsetDevice.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/GameObject.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"

namespace gf {

void PlayableArea::Awake() {
  materialRenderer = GetComponent<MeshRenderer>();
  gridMaterial = materialRenderer ? &materialRenderer->material() : nullptr;
  // The grid is invisible until the ship first strays; its enabled flag is
  // left as the scene has it until the first physics step decides.
  if (gridMaterial) gridMaterial->SetFloat("_Alpha", 0.f);
}

void PlayableArea::FixedUpdate() {
  const Vec3 centre = transform().position();
  const Vec3 ship = playerTransform->position();
  const float dist = math::Distance(ship, centre);

  if (dist > warningRadius) {
    if (materialRenderer) materialRenderer->enabled = true;
    const float t = (dist - warningRadius) / (collisionRadius - warningRadius);
    if (gridMaterial) gridMaterial->SetFloat("_Alpha", t);
    if (!audioSource->isPlaying()) {
      audioSource->Play();
      HeadsetDevice::AskPulse(1.f, 0.15f);  // the warning begins
    }
    audioSource->volume = t;
    if (dist > collisionRadius) {
      const Vec3 direction = math::SafeNormalize(centre - ship);
      playerRigidbody->AddForce(direction * pushbackForce);
    }
  } else {
    if (materialRenderer) materialRenderer->enabled = false;
    if (audioSource->isPlaying()) audioSource->Stop();
  }
}

bool PlayableArea::Validate(std::string& error) {
  // t divides by the gap between the radii: equal radii would divide by zero
  // and a reversed pair would fade the warning out as the ship strays.
  if (!std::isfinite(warningRadius) || !std::isfinite(collisionRadius) || !(collisionRadius > warningRadius)) {
    error = fmt::format("collisionRadius ({}) must be greater than warningRadius ({})", collisionRadius, warningRadius);
    return false;
  }
  return true;  // its references are required fields, checked by the loader
}

}  // namespace gf
