#include "flight/Rotator.h"

#include "engine/GameObject.h"
#include "engine/SceneIO.h"
#include "engine/Time.h"

namespace gf {

void Rotator::Update() {
  // The same turn as Transform::Rotate, without three sines and cosines per
  // object per frame when the step has not changed.
  const Vec3 step = rotationSpeed * Time::deltaTime();
  if (step != lastStep_) {
    lastStep_ = step;
    lastTurn_ = math::Euler(step);
  }
  Transform& t = transform();
  t.SetLocalRotation(t.localRotation() * lastTurn_);
}

GF_COMPONENT(Rotator);

}  // namespace gf
