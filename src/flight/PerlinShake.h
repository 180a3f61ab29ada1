// PerlinShake: one damped shake of fixed length, on request, of its object's
// local position, its local rotation, or the main camera's projection (an
// off-centre frustum, so the view slides without the head moving). A request
// is one of the three test flags, set from the scene; each frame serves the
// first flag set and clears it. The shake scrolls 2D Perlin noise with game
// time, so it freezes while the game is paused, and `damper` scales its
// magnitude over the normalised time elapsed / duration.
//
// Owned by the scene. At most one shake of a component runs: a new request
// stops the running one, and a stopped shake never restores what it was
// shaking (its pose or the projection stays where it was). The rest pose is
// taken whenever the component is enabled. It never writes the position's z.
#pragma once

#include "engine/Component.h"
#include "engine/Curve.h"
#include "engine/Math.h"

namespace gf {

class Camera;

class PerlinShake : public Component {
 public:
  PerlinShake();

  GF_FIELDS_BEGIN;
  GF_FIELD(float, duration) = 2.f;   // seconds of scaled frame time
  GF_FIELD(float, speed) = 20.f;     // noise scroll rate per second of game time
  GF_FIELD(float, magnitude) = 2.f;  // peak-to-peak before damping: units, degrees or near-plane units
  GF_FIELD(Curve, damper);           // empty: no damping
  GF_FIELD(bool, testPosition) = false;
  GF_FIELD(bool, testRotation) = false;
  GF_FIELD(bool, testProjection) = false;
  GF_FIELD(Vec3, originalPos){0.f};
  GF_FIELD(Quat, originalRot){1.f, 0.f, 0.f, 0.f};

  // Full strength, a third left at 90 % of the shake, nothing at its end.
  static Curve DefaultDamper();

  void OnEnable() override;
  void Update() override;
  GF_FIELDS_END;

 private:
  Routine ShakePosition(Transform& target, Vec3 originalPosition, float duration, float speed, float magnitude,
                        Curve damper);
  Routine ShakeRotation(Transform& target, Quat originalRotation, float duration, float speed, float magnitude,
                        Curve damper);
  Routine ShakeCameraProjection(Camera* camera, float duration, float speed, float magnitude, Curve damper);
};

}  // namespace gf
