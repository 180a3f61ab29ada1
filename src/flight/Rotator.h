// Rotator: spins its object about its own axes at a constant rate set in the
// scene, in degrees per second of scaled time (so it stops while paused).
//
// Owned by the scene. It only turns its own object; it keeps no state beyond
// the last frame's turn, remembered because a level spins every collectible
// by the same angle each frame.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class Rotator : public Component {
 public:
  Vec3 rotationSpeed{0.f};  // degrees per second about own x, y, z

  void Update() override;

  template <class V>
  void Fields(V& v) {
    v("rotationSpeed", rotationSpeed);
  }

 private:
  Vec3 lastStep_{0.f};  // degrees turned last frame, and that turn as a rotation
  Quat lastTurn_{1.f, 0.f, 0.f, 0.f};
};

}  // namespace gf
