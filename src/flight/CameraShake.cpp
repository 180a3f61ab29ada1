/*
 * Offsets the object from the rest position stored at enable, so the offsets do not add up from
 * frame to frame.
 */
#include "flight/CameraShake.h"

#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "engine/prefs/Settings.h"
#include "flight/FlightModule.h"

namespace gf {

void CameraShake::OnEnable() { originalPos = gameObject().transform().localPosition(); }

void CameraShake::Update() {
  // The player may turn shaking off; the view then simply holds still.
  if (cameraIsShaking && Settings::current().On(FlightSettings::CameraShake())) ShakeCamera(magnitude);
}

void CameraShake::ShakeCamera(float m) {
  // Subtracting half of m centres the offset: with m = 2, a noise sample of 0.75 gives 1.5 - 1 =
  // 0.5.
  const float x = PerlinNoise(Time::time() * speed, 0.f) * m - m * 0.5f;
  // The swapped arguments walk the other noise axis, so y does not simply copy x.
  const float y = PerlinNoise(0.f, Time::time() * speed) * m - m * 0.5f;
  gameObject().transform().SetLocalPosition(Vec3(x + originalPos.x, y + originalPos.y, originalPos.z));
}

}  // namespace gf
