#include "flight/RandomRotator.h"

#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/SceneIO.h"
#include "engine/Time.h"

namespace gf {

void RandomRotator::Start() {
  // Direction first, then length: the order a seeded run replays.
  const Vec3 direction = Random::onUnitSphere();
  rotationSpeed = direction * Random::Range(minimumRotationSpeed, maximumRotationSpeed);
}

void RandomRotator::Update() { transform().Rotate(rotationSpeed * Time::deltaTime()); }

GF_COMPONENT(RandomRotator);

}  // namespace gf
