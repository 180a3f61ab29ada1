#include "app/ComfortVignette.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/EngineModule.h"
#include "engine/Time.h"
#include "engine/prefs/Settings.h"
#include "engine/render/Render.h"
#include "engine/render/Renderer.h"
#include "flight/FlightModule.h"
#include "gaze/Gaze.h"
#include "gaze/HeadsetDevice.h"

namespace gf {

void ComfortVignette::Observe(Vec3 position, float physicsSeconds, float realSeconds) {
  if (physicsSeconds > 0.f) {
    const Vec3 velocity = (position - lastPosition_) / physicsSeconds;
    if (samples_ > 0 && glm::length(velocity) > kJump) {
      samples_ = 0;  // a teleport: start over from here
      accel_ = 0.f;
    }
    if (samples_ >= 2) {
      const float a = glm::length(velocity - lastVelocity_) / physicsSeconds;
      // About a tenth of a second of smoothing, in physics time.
      const float k = 1.f - std::exp(-physicsSeconds / 0.1f);
      accel_ += (a - accel_) * k;
    }
    if (samples_ >= 1) lastVelocity_ = velocity;
    lastPosition_ = position;
    samples_ = std::min(samples_ + 1, 2);
    sinceStep_ = 0.f;
  } else if (samples_ == 0) {
    lastPosition_ = position;
    samples_ = 1;
  } else {
    // A frame between two steps says nothing new; a while without any
    // (paused) means nothing is accelerating, so let it settle.
    sinceStep_ += realSeconds;
    if (sinceStep_ > 0.1f) accel_ *= std::exp(-realSeconds / 0.3f);
    lastPosition_ = position;
  }
  const float t = std::clamp((accel_ - kGentle) / (kHard - kGentle), 0.f, 1.f);
  const float target = t * t * (3.f - 2.f * t);
  const float rate = target > strength_ ? 6.f : 1.5f;  // close fast, open slowly
  strength_ += (target - strength_) * (1.f - std::exp(-realSeconds * rate));
}

float FlatFieldOfView(float verticalDeg, int width, int height) {
  if (width <= 0 || height <= 0 || width >= height) return verticalDeg;
  // Taller than wide (a phone held upright): the chosen angle goes across
  // the narrow side, so the panels fit it rather than spill off both edges.
  const float half = std::tan(verticalDeg * 0.5f * math::kDeg2Rad) * static_cast<float>(height) / width;
  return std::min(150.f, 2.f * std::atan(half) * math::kRad2Deg);
}

void ApplyPlayerView(Camera* camera, bool flat, ComfortVignette& comfort, render::ViewSettings& view) {
  view.vignette = 0.f;
  view.pointer = {};
  HeadsetDevice::SetFlatView(flat);
  if (!camera) return;
  const PlayerSettings& settings = Settings::current();
  // In a headset the optics fix the view's angle; in a window it is the
  // player's to choose.
  if (flat) camera->fieldOfView = FlatFieldOfView(settings.Get(EngineSettings::FieldOfView()), view.width, view.height);
  if (settings.On(FlightSettings::ComfortVignette())) {
    comfort.Observe(camera->transform().position(),
                    static_cast<float>(Engine::fixedStepsThisFrame()) * Time::fixedDeltaTime(),
                    Time::unscaledDeltaTime());
    view.vignette = comfort.strength();
  }
  if (Gaze::pointingWithController()) {
    constexpr float kReach = 4.f;  // metres the ray shows when it meets nothing
    view.pointer.shown = true;
    Gaze::PointerRay(view.pointer.origin, view.pointer.direction);
    view.pointer.length = Gaze::hasHit() ? Gaze::hitDistance() : kReach;
  }
}

}  // namespace gf
