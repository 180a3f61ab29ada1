#include "flight/RandomRotator.h"

#include "engine/Scene.h"
#include "engine/Random.h"
#include "engine/SceneIO.h"

namespace gf {

void RandomRotator::Start() {
  // Direction first, then length: the order a seeded run replays.
  const Vec3 direction = Random::onUnitSphere();
  rotationSpeed = direction * Random::Range(minimumRotationSpeed, maximumRotationSpeed);
  Spin();
}

void RandomRotator::Awake() { spin_ = gameObject().scene().spins().Add(transform().index()); }

void RandomRotator::OnEnable() {
  if (started()) Spin();
}

void RandomRotator::OnDisable() { gameObject().scene().spins().SetOn(spin_, false); }

void RandomRotator::Spin() {
  Spins& spins = gameObject().scene().spins();
  spins.SetRate(spin_, rotationSpeed);
  spins.SetOn(spin_, true);
}

}  // namespace gf
