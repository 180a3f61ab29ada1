// GravitationalPull: a gravity well. A trigger volume on the well's object
// that, once the ship has flown into it, pulls the ship's body toward the
// well's centre with a force proportional to its distance (a spring, not an
// inverse square), on every physics step in which a collider stays inside.
//
// Owned by the scene, one per well; driven by the engine's trigger events
// only. It never scales its force by the step length (the body's continuous
// force already does) and never forgets the ship's body once it has seen it.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class Rigidbody;

class GravitationalPull : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(float, gravity) = 0.f;                   // force per unit of distance from the centre
  GF_FIELD(Rigidbody*, playerRigidbody) = nullptr;  // remembered on the ship's first entry
  GF_FIELD(Vec3, directionVector){0.f};             // well centre - staying collider, last step
  GF_FIELD(bool, isPulling) = false;                // status for the inspector; nothing reads it

  void OnTriggerEnter(Collider& other) override;
  void OnTriggerStay(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
  GF_FIELDS_END;
};

}  // namespace gf
