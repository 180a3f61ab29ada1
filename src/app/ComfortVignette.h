// ComfortVignette: how far to narrow the view while the ship accelerates
// hard (--comfort), estimated from where the view camera is each frame.
//
// The ship moves only in physics steps, so velocity is measured over the
// physics time that passed (steps times the fixed step), not over the frame:
// frames that ran no step neither speed the ship up nor slow it down in the
// estimate. A jump faster than any flight (the rig put back at its start, a
// new scene) restarts the estimate instead of flashing the vignette. The
// strength closes in quickly and opens again slowly.
//
// Owned by the runner (the window's, the page's); reads nothing but what
// it is given.
#pragma once

#include "engine/Math.h"

namespace gf {

class Camera;
namespace render {
struct ViewSettings;
}

class ComfortVignette {
 public:
  static constexpr float kGentle = 3.f;  // m/s^2 below which the view stays whole
  static constexpr float kHard = 12.f;   // m/s^2 at which it is narrowest
  static constexpr float kJump = 200.f;  // m/s: faster is a teleport, not flight

  // After each frame: the camera's world position, the physics time the
  // frame stepped (0 while paused) and the frame's real length.
  void Observe(Vec3 position, float physicsSeconds, float realSeconds);
  float strength() const { return strength_; }   // 0 none .. 1 narrowest
  float acceleration() const { return accel_; }  // smoothed, m/s^2

 private:
  Vec3 lastPosition_{0.f}, lastVelocity_{0.f};
  int samples_ = 0;  // positions seen since the last restart
  float accel_ = 0.f, strength_ = 0.f;
  float sinceStep_ = 0.f;  // real seconds since the last physics step
};

// What the player's settings and hands do to a frame's view, alike in the
// window and the page: outside a headset (`flat`) the camera takes the
// player's field of view; with the comfort vignette on, `comfort` observes
// the frame and narrows the view; a controller the player points with is
// drawn with its ray to where it points.
// The vertical field of view a flat view of `width` x `height` pixels is
// drawn with: the player's angle, or on a view taller than wide, that angle
// across its width.
float FlatFieldOfView(float verticalDeg, int width, int height);
void ApplyPlayerView(Camera* camera, bool flat, ComfortVignette& comfort, render::ViewSettings& view);

}  // namespace gf
