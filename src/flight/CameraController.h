// CameraController: flies the player's ship. While the touchpad is held
// during play it pushes the rig's rigid body each physics step along the
// forward axis of `target` (the player's view), harder and with a braking
// counter-force the more the ship drifts off the look direction. Each frame
// it ramps the engine sound's pitch and switches the thrust shake. A trigger
// the ship touches that carries a TriggerObject is handed its hit.
//
// Owned by the scene, on the player rig; its references all come from the
// scene and it owns none of them. It never arms thrust outside play
// (gameState 1): a press must be made during play.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class AudioSource;
class CameraShake;
class HeadsetInput;
class Rigidbody;
class Text;

class CameraController : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_REQUIRED(AudioSource*, audioSource) = nullptr;  // the engine sound
  GF_REQUIRED(Transform*, finishPerspectiveTransform) = nullptr;
  GF_REQUIRED(Transform*, target) = nullptr;  // its forward axis is the thrust direction
  GF_REQUIRED(CameraShake*, cameraShake) = nullptr;
  // Optional HUD label, shown while a hold from before play (the start
  // bar's, a press made while paused) is held and ignored.
  GF_FIELD(Text*, releasePrompt) = nullptr;

 private:
  GF_REQUIRED(Rigidbody*, m_Rigidbody) = nullptr;
  GF_REQUIRED(HeadsetInput*, m_VRInput) = nullptr;

 public:
  GF_FIELD(bool, useMouse) = false;        // configuration only
  GF_FIELD(float, horizontalSpeed) = 2.f;  // configuration only
  GF_FIELD(float, verticalSpeed) = 2.f;    // configuration only
  GF_FIELD(float, thrust) = 0.f;
  GF_FIELD(float, thrustPower) = 0.f;
  GF_FIELD(bool, thrusting) = false;
  GF_FIELD(float, thrustScalar) = 0.f;
  GF_FIELD(float, totalThrust) = 0.f;
  GF_FIELD(Vec3, negativeSpeed){0.f};
  GF_FIELD(float, negativeSpeedMultiplier) = 0.f;
  GF_FIELD(float, minimumThrustPitch) = 0.f;
  GF_FIELD(float, maximumThrustPitch) = 0.f;

  void StartMoving();
  void StopMoving();
  void MoveToFinishPerspective();
  void ThrustEffect(float targetPitch, float speed, bool shakeTheCamera);

  void OnEnable() override;
  void FixedUpdate() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
  GF_FIELDS_END;

 private:
  void HandleDown();
  void HandleUp();
  float CalculateTrustScalar(float power);
  Vec3 ThrustDirection() const;
  void ShowReleasePrompt();
};

}  // namespace gf
