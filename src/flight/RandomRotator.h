// RandomRotator: spins its object like Rotator, at a rate chosen once before
// its first frame: a random direction times a random length between the two
// bounds (both included), from the game's seeded random source, so a run
// with the same seed spins the scenery the same way.
//
// Owned by the scene. A scene value of rotationSpeed is overwritten by the
// choice; the rate then holds for the component's life. The turning is the
// scene's spin pass, as for Rotator.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Spins.h"

namespace gf {

class RandomRotator : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(float, minimumRotationSpeed) = 0.f;  // degrees per second
  GF_FIELD(float, maximumRotationSpeed) = 0.f;
  GF_FIELD(Vec3, rotationSpeed){0.f};  // chosen in Start

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  GF_FIELDS_END;

 private:
  Spinner spin_;
};

}  // namespace gf
