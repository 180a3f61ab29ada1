#include "engine/Spins.h"

#include "engine/Transform.h"

namespace gf {

Spins::Handle Spins::Add(uint32_t row) {
  Handle h;
  if (!free_.empty()) {
    h = free_.back();
    free_.pop_back();
  } else {
    h = static_cast<Handle>(spins_.size());
    spins_.emplace_back();
  }
  spins_[h] = Spin{};
  spins_[h].row = row;
  spins_[h].used = true;
  return h;
}

void Spins::Remove(Handle h) {
  spins_[h].used = false;
  spins_[h].on = false;
  free_.push_back(h);
}

void Spins::Turn(TransformStore& store, float dt) {
  for (Spin& s : spins_) {
    if (!s.on) continue;
    const Vec3 step = s.rate * dt;
    if (step != s.lastStep) {
      s.lastStep = step;
      s.lastTurn = math::Euler(step);
    }
    store.SetRotation(s.row, store.local(s.row).rotation * s.lastTurn);
  }
}

}  // namespace gf
