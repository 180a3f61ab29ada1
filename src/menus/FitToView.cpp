/*
 * Awake keeps the scene's pose, and each Update computes from it the factor at which the panel
 * fits the camera's view, moving the object only when that factor changes. Working from the kept
 * pose stops successive shrinks from compounding.
 */
#include "menus/FitToView.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/render/Render.h"
#include "gaze/HeadsetDevice.h"

namespace gf {

void FitToView::Awake() {
  sceneScale_ = transform().localScale();
  scenePosition_ = transform().position();
}

bool FitToView::Validate(std::string& error) {
  if (GetComponent<Canvas>()) return true;
  error = "FitToView needs a Canvas on the same object";
  return false;
}

float FitToView::Fit(Vec2 half, Vec3 offset, float fieldOfView, float aspect, float margin) {
  if (!(offset.z > 0.f) || !(half.x > 0.f) || !(half.y > 0.f) || !(aspect > 0.f)) return 1.f;
  const float halfV = 0.5f * fieldOfView * math::kDeg2Rad;
  // The floor of 0.01 radians keeps the tangent positive when the margin uses up the half angle.
  const float up = std::tan(std::max(halfV - margin * math::kDeg2Rad, 0.01f));
  const float across = std::tan(std::max(std::atan(std::tan(halfV) * aspect) - margin * math::kDeg2Rad, 0.01f));
  // The tighter axis decides: at 60 degrees, no margin, 10 m ahead and centred, half a height of 8
  // m gives 5.77 / 8, about 0.72.
  const float k =
      std::min(offset.z * up / (std::abs(offset.y) + half.y), offset.z * across / (std::abs(offset.x) + half.x));
  return std::clamp(k, 0.1f, 1.f);
}

void FitToView::Update() {
  const Camera* camera = Camera::main();
  const Canvas* canvas = GetComponent<Canvas>();
  if (!camera || !canvas) return;
  // A headset's wearer turns to see a wide panel: only a flat screen is fitted.
  const Vec2 half = 0.5f * canvas->size * Vec2(std::abs(sceneScale_.x), std::abs(sceneScale_.y));
  const Vec3 eye = camera->transform().position();
  const Vec3 offset = scenePosition_ - eye;
  const float k = HeadsetDevice::flatView() ? Fit(half, offset, camera->fieldOfView, camera->aspect, margin) : 1.f;
  if (k == applied_) return;
  applied_ = k;
  // Depth is left alone, so offset and size shrink together across the view.
  transform().SetPosition(k == 1.f ? scenePosition_ : eye + offset * Vec3(k, k, 1.f));
  transform().SetLocalScale(sceneScale_ * k);
}

}  // namespace gf
