#include "flight/CameraController.h"

#include "engine/prefs/Settings.h"
#include "gaze/Gaze.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "engine/render/Render.h"
#include "flight/CameraShake.h"
#include "flight/FlightModule.h"
#include "gaze/HeadsetInput.h"
#include "play/LevelRun.h"
#include "play/TriggerObject.h"

namespace gf {

void CameraController::OnEnable() {
  Connect(m_VRInput->OnDown, &CameraController::HandleDown);
  Connect(m_VRInput->OnUp, &CameraController::HandleUp);
}

void CameraController::HandleDown() {
  // The press that fills the start bar happens before play, and one made
  // while paused fills the pause screen's bars: neither may launch the ship
  // when play goes on. Thrust needs a fresh press in play.
  if (LevelRun::gameState() == LevelRun::kPlaying && Time::timeScale() > 0.f) thrusting = true;
}

void CameraController::HandleUp() { thrusting = false; }

void CameraController::StartMoving() { audioSource->Play(); }

void CameraController::StopMoving() {
  thrusting = false;
  m_Rigidbody->SetVelocity(Vec3(0.f));
  audioSource->Stop();
}

void CameraController::MoveToFinishPerspective() {
  gameObject().transform().SetPosition(finishPerspectiveTransform->position());
  gameObject().transform().SetRotation(finishPerspectiveTransform->rotation());
}

// Where the player looks, unless they chose to thrust where the tracked
// controller points.
Vec3 CameraController::ThrustDirection() const {
  Vec3 origin, direction;
  if (FlightSettings::ThrustTowardController(Settings::current()) && Gaze::ControllerRay(origin, direction))
    return direction;
  return target->forward();
}

void CameraController::FixedUpdate() {
  if (!thrusting) return;
  totalThrust = thrust * CalculateTrustScalar(thrustPower);
  const Vec3 f = ThrustDirection();
  // Scaled by the step as well as integrated over it: the tuned thrust values
  // assume exactly this, so the per-step velocity change goes with dt squared.
  m_Rigidbody->AddForce((f * totalThrust + negativeSpeed) * Time::deltaTime());
}

float CameraController::CalculateTrustScalar(float power) {
  const Vec3 v = math::SafeNormalize(m_Rigidbody->velocity());
  const Vec3 f = math::SafeNormalize(ThrustDirection());
  const float d = math::Dot(v, f);
  thrustScalar = -d;
  negativeSpeed = ((1.f - d) * 0.5f * negativeSpeedMultiplier) * -m_Rigidbody->velocity();
  thrustScalar = thrustScalar * 0.5f + 1.5f;
  thrustScalar = std::pow(thrustScalar, power);
  return thrustScalar;
}

void CameraController::Update() {
  ShowReleasePrompt();
  if (thrusting)
    ThrustEffect(maximumThrustPitch, 1.f, true);
  else
    ThrustEffect(minimumThrustPitch, 2.f, false);
}

void CameraController::ShowReleasePrompt() {
  if (!releasePrompt) return;
  const bool ignored = LevelRun::gameState() == LevelRun::kPlaying && Time::timeScale() > 0.f && !thrusting &&
                       m_VRInput->IsTouchpadHeld();
  GameObject& label = releasePrompt->gameObject();
  if (ignored) releasePrompt->SetText("Release, then hold to fly");
  if (label.activeSelf() != ignored) label.SetActive(ignored);
}

void CameraController::ThrustEffect(float targetPitch, float speed, bool shakeTheCamera) {
  const float step = Time::deltaTime() * speed;
  audioSource->pitch = math::MoveTowards(audioSource->pitch, targetPitch, step);
  cameraShake->cameraIsShaking = shakeTheCamera;
}

void CameraController::OnTriggerEnter(Collider& other) {
  if (auto* collectible = other.GetComponent<TriggerObject>()) collectible->ObjectHit();
}

}  // namespace gf
