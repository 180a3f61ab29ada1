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
  AudioSource* audioSource = nullptr;  // the engine sound
  Transform* finishPerspectiveTransform = nullptr;
  Transform* target = nullptr;  // its forward axis is the thrust direction
  CameraShake* cameraShake = nullptr;
  // Optional HUD label, shown while a hold from before play (the start
  // bar's, a press made while paused) is held and ignored.
  Text* releasePrompt = nullptr;

 private:
  Rigidbody* m_Rigidbody = nullptr;
  HeadsetInput* m_VRInput = nullptr;

 public:
  bool useMouse = false;        // configuration only
  float horizontalSpeed = 2.f;  // configuration only
  float verticalSpeed = 2.f;    // configuration only
  float thrust = 0.f;
  float thrustPower = 0.f;
  bool thrusting = false;
  float thrustScalar = 0.f;
  float totalThrust = 0.f;
  Vec3 negativeSpeed{0.f};
  float negativeSpeedMultiplier = 0.f;
  float minimumThrustPitch = 0.f;
  float maximumThrustPitch = 0.f;

  void StartMoving();
  void StopMoving();
  void MoveToFinishPerspective();
  void ThrustEffect(float targetPitch, float speed, bool shakeTheCamera);

  void OnEnable() override;
  void FixedUpdate() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;

  template <class V>
  void Fields(V& v) {
    v("audioSource", audioSource, kRequired);
    v("finishPerspectiveTransform", finishPerspectiveTransform, kRequired);
    v("target", target, kRequired);
    v("cameraShake", cameraShake, kRequired);
    v("releasePrompt", releasePrompt);
    v("m_Rigidbody", m_Rigidbody, kRequired);
    v("m_VRInput", m_VRInput, kRequired);
    v("useMouse", useMouse);
    v("horizontalSpeed", horizontalSpeed);
    v("verticalSpeed", verticalSpeed);
    v("thrust", thrust);
    v("thrustPower", thrustPower);
    v("thrusting", thrusting);
    v("thrustScalar", thrustScalar);
    v("totalThrust", totalThrust);
    v("negativeSpeed", negativeSpeed);
    v("negativeSpeedMultiplier", negativeSpeedMultiplier);
    v("minimumThrustPitch", minimumThrustPitch);
    v("maximumThrustPitch", maximumThrustPitch);
  }

 private:
  void HandleDown();
  void HandleUp();
  float CalculateTrustScalar(float power);
  Vec3 ThrustDirection() const;
  void ShowReleasePrompt();
};

}  // namespace gf
