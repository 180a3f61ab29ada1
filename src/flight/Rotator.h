// Rotator: spins its object about its own axes at a constant rate set in the
// scene, in degrees per second of scaled time (so it stops while paused).
//
// Owned by the scene. It only turns its own object, and the turning itself
// is the scene's spin pass (engine/Spins.h), which turns every spinner of a
// level in one walk: the component hands over its rate when it starts and
// each time it is enabled again, and switches its spin off when disabled.
// Nothing turns before the first frame.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Spins.h"

namespace gf {

class Rotator : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(Vec3, rotationSpeed){0.f};  // degrees per second about own x, y, z

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  GF_FIELDS_END;

 private:
  Spinner spin_;
};

}  // namespace gf
