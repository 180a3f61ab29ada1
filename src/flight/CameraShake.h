// CameraShake: the thrust shake. While `cameraIsShaking` is set (by the
// CameraController, every frame it thrusts) it jitters the local x and y of
// its object around the rest pose with 2D Perlin noise scrolled by game time.
//
// Owned by the scene, on the player's view. The rest pose is taken whenever
// the component is enabled. It never touches z, and it never moves the object
// back when the shake ends: the view stays at its last offset.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class CameraShake : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(float, speed) = 20.f;     // noise scroll rate per second of game time
  GF_FIELD(float, magnitude) = 2.f;  // peak-to-peak offset, local units
  GF_FIELD(bool, cameraIsShaking) = false;
  GF_FIELD(Vec3, originalPos){0.f};

  void OnEnable() override;
  void Update() override;
  GF_FIELDS_END;

 private:
  void ShakeCamera(float magnitude);
};

}  // namespace gf
