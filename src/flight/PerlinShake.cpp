#include "flight/PerlinShake.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/prefs/Settings.h"
#include "engine/render/Render.h"
#include "flight/FlightModule.h"

namespace gf {

namespace {

// One step of the damped shake shared by all three kinds: advances `elapsed`
// by the scaled frame time and gives the noise offsets for this frame. The
// new `elapsed` is used, so the last step may read the curve past 1, where
// the default damper has already reached 0.
struct Damped {
  float duration, speed, magnitude;
  const Curve& damper;
  float elapsed = 0.f;
  float damperedMag = 0.f;

  bool Running() const { return elapsed < duration; }  // false for duration <= 0 (and NaN)
  void Step() {
    elapsed += Time::deltaTime();
    damperedMag = damper.empty() ? magnitude : damper.Evaluate(elapsed / duration) * magnitude;
  }
  float Offset(float nx, float ny) const { return PerlinNoise(nx, ny) * damperedMag - damperedMag * 0.5f; }
  float X() const { return Offset(Time::time() * speed, 0.f); }
  float Y() const { return Offset(0.f, Time::time() * speed); }
  // The third axis reads the line at 0.5 at half the scroll rate, so it does
  // not move in step with x or y.
  float Z() const { return Offset(0.5f, Time::time() * speed * 0.5f); }
};

}  // namespace

PerlinShake::PerlinShake() : damper(DefaultDamper()) {}

Curve PerlinShake::DefaultDamper() {
  return Curve({{0.f, 1.f, 0.f, 0.f}, {0.9f, 0.33f, -2.f, -2.f}, {1.f, 0.f, -5.65f, -5.65f}});
}

void PerlinShake::OnEnable() {
  originalPos = transform().localPosition();
  originalRot = transform().localRotation();
}

void PerlinShake::Update() {
  if (!Settings::current().On(FlightSettings::CameraShake())) {  // the player turned shaking off: requests lapse
    testPosition = testRotation = testProjection = false;
    return;
  }
  // One request a frame; one set alongside another waits for a later frame.
  if (testPosition) {
    testPosition = false;
    StopAllRoutines();
    StartRoutine(ShakePosition(transform(), originalPos, duration, speed, magnitude, damper));
  } else if (testRotation) {
    testRotation = false;
    StopAllRoutines();
    StartRoutine(ShakeRotation(transform(), originalRot, duration, speed, magnitude, damper));
  } else if (testProjection) {
    testProjection = false;
    StopAllRoutines();
    StartRoutine(ShakeCameraProjection(Camera::main(), duration, speed, magnitude, damper));
  }
}

Routine PerlinShake::ShakePosition(Transform& target, Vec3 originalPosition, float duration, float speed,
                                   float magnitude, Curve damper) {
  Damped d{duration, speed, magnitude, damper};
  while (d.Running()) {
    d.Step();
    target.SetLocalPosition(Vec3(originalPosition.x + d.X(), d.Y() + originalPosition.y, originalPosition.z));
    co_await NextFrame{};
  }
  target.SetLocalPosition(originalPosition);
}

Routine PerlinShake::ShakeRotation(Transform& target, Quat originalRotation, float duration, float speed,
                                   float magnitude, Curve damper) {
  const Vec3 originalEuler = math::EulerAngles(originalRotation);
  Damped d{duration, speed, magnitude, damper};
  while (d.Running()) {
    d.Step();
    target.SetLocalRotation(math::Euler(originalEuler.x + d.X(), originalEuler.y + d.Y(), d.Z() + originalEuler.z));
    co_await NextFrame{};
  }
  // The quaternion itself, not its Euler angles: the round trip through
  // angles is not exact near a pitch of 90 degrees.
  target.SetLocalRotation(originalRotation);
}

Routine PerlinShake::ShakeCameraProjection(Camera* camera, float duration, float speed, float magnitude, Curve damper) {
  // Without a main camera there is nothing to shake; the request is spent.
  if (!camera) co_return;
  Damped d{duration, speed, magnitude, damper};
  while (d.Running()) {
    d.Step();
    const float frustrumHeight =
        (camera->nearClipPlane + camera->nearClipPlane) * std::tan(camera->fieldOfView * 0.5f * 0.017453292f);
    const float frustrumWidth = frustrumHeight * camera->aspect;
    Mat4 mat = camera->projectionMatrix();
    // Row 0 and row 1 of column 2: the off-centre terms. GLM indexes
    // [column][row]. Overwritten each frame, so nothing accumulates.
    mat[2][0] = d.X() * 2.f / frustrumWidth;
    mat[2][1] = d.Y() * 2.f / frustrumHeight;
    camera->SetProjectionMatrix(mat);
    co_await NextFrame{};
  }
  camera->ResetProjectionMatrix();
}

}  // namespace gf
