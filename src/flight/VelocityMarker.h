// VelocityMarker: turns a marker to point along the ship's velocity, so the
// player sees where the ship drifts. Its forward axis follows the velocity
// and its up axis stays as close to world up as it can.
//
// Owned by the scene; GameManager shows and hides the marker's object. With
// the ship at rest (squared speed below 1e-10) it leaves the marker where it
// last pointed. Straight up or down, where world up gives no roll, it pitches
// the marker over from its current heading instead of snapping it to a fixed
// roll (see Update). It never moves the marker, only turns it.
#pragma once

#include "engine/Component.h"

namespace gf {

class Rigidbody;

class VelocityMarker : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_REQUIRED(Transform*, velocityMarkerParent) = nullptr;
  GF_REQUIRED(Rigidbody*, playerRigidbody) = nullptr;

  void Update() override;
  GF_FIELDS_END;
};

}  // namespace gf
