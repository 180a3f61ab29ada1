#include "flight/Rotator.h"

#include "engine/Scene.h"
#include "engine/SceneIO.h"

namespace gf {

void Rotator::Awake() { spin_ = gameObject().scene().spins().Add(transform().index()); }

void Rotator::OnEnable() {
  if (started()) Start();
}

void Rotator::Start() {
  Spins& spins = gameObject().scene().spins();
  spins.SetRate(spin_, rotationSpeed);
  spins.SetOn(spin_, true);
}

void Rotator::OnDisable() { gameObject().scene().spins().SetOn(spin_, false); }

}  // namespace gf
