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
  Rigidbody* body = nullptr;    // whose velocity streaks the motes
  int count = 600;              // motes in the box
  float box = 40.f;             // metres along each side of the box around the eye
  float streakSeconds = 0.06f;  // a streak is as long as this much of the flight

  void Update() override;
  bool Validate(std::string& error);

  template <class V>
  void Fields(V& v) {
    v("body", body);
    v("count", count);
    v("box", box);
    v("streakSeconds", streakSeconds);
  }
};

}  // namespace gf
