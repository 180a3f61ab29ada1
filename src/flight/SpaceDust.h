// SpaceDust: the motes that make speed felt when nothing else is near. It
// hands the ship's velocity and its own settings to its "dust" mesh
// renderer each frame; the renderer places, wraps and streaks the motes
// (Render.h), so the component costs a few stores a frame whatever `count`.
//
// Owned by the scene, on an object with a MeshRenderer whose shader is
// "dust". Without a body it shows nothing (no velocity, no streaks).
#pragma once

#include "engine/Component.h"

namespace gf {

class Rigidbody;

class SpaceDust : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(Rigidbody*, body) = nullptr;    // whose velocity streaks the motes
  GF_FIELD(int, count) = 600;              // motes in the box
  GF_FIELD(float, box) = 40.f;             // metres along each side of the box around the eye
  GF_FIELD(float, streakSeconds) = 0.06f;  // a streak is as long as this much of the flight

  void Update() override;
  bool Validate(std::string& error);
  GF_FIELDS_END;
};

}  // namespace gf
