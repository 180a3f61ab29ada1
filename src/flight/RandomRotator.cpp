#include "flight/RandomRotator.h"

#include "engine/Random.h"

namespace gf {

void RandomRotator::Start() {
  // Direction first, then length: the order a seeded run replays.
  const Vec3 direction = Random::onUnitSphere();
  rotationSpeed = direction * Random::Range(minimumRotationSpeed, maximumRotationSpeed);
  spin_.Run(rotationSpeed);
}

void RandomRotator::Awake() { spin_.Join(*this); }

void RandomRotator::OnEnable() {
  if (started()) spin_.Run(rotationSpeed);
}

void RandomRotator::OnDisable() { spin_.Halt(); }

}  // namespace gf
