/*
 * Turns the running spins by multiplying a cached step rotation onto each row's local rotation. A
 * Spinner must Join before Run, which writes through the pointer Join sets.
 */
#include "engine/Spins.h"

#include "engine/Scene.h"
#include "engine/Transform.h"

namespace gf {

Spins::Handle Spins::Add(uint32_t row) {
  spins_.emplace_back();
  spins_.back().row = row;
  return static_cast<Handle>(spins_.size() - 1);
}

void Spins::Turn(TransformStore& store, float dt) {
  for (Spin& s : spins_) {
    if (!s.on) continue;
    const Vec3 step = s.rate * dt;
    // At 90 degrees a second and dt 0.02 the step is 1.8; Euler runs again only when that product
    // changes.
    if (step != s.lastStep) {
      s.lastStep = step;
      s.lastTurn = math::Euler(step);
    }
    store.SetRotation(s.row, store.local(s.row).rotation * s.lastTurn);
  }
}

// ---- Spinner ----------------------------------------------------------------

void Spinner::Join(Component& owner) {
  spins_ = &owner.gameObject().scene().spins();
  handle_ = spins_->Add(owner.transform().index());
}

void Spinner::Run(Vec3 degreesPerSecond) {
  spins_->SetRate(handle_, degreesPerSecond);
  spins_->SetOn(handle_, true);
}

void Spinner::Halt() {
  if (spins_) spins_->SetOn(handle_, false);
}

}  // namespace gf
