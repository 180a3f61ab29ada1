// HeadsetDevice: the simulated headset's raw state, written by the runners
// (mouse and buttons on the desktop, the input script or the autopilot when
// headless) and read once per frame by the gaze kit. Nothing else reads it.
//
// Head angles are relative to the player rig: yaw turns right, pitch looks
// down (the engine's Euler convention), both in degrees. A tracked headset
// (the browser's WebXR) gives a whole pose instead: rotation and position
// relative to the rig, in the engine's axes, used in place of the angles
// until it is cleared.
#pragma once

#include "engine/Math.h"

namespace gf {

class HeadsetDevice {
 public:
  static void SetHead(float yawDeg, float pitchDeg) {
    s_yaw = yawDeg;
    s_pitch = pitchDeg < -89.f ? -89.f : (pitchDeg > 89.f ? 89.f : pitchDeg);
  }
  static float yaw() { return s_yaw; }
  static void SetPose(const Quat& rotation, const Vec3& position) {
    s_tracked = true;
    s_rotation = rotation;
    s_position = position;
  }
  static void ClearPose() { s_tracked = false; }
  static bool tracked() { return s_tracked; }
  static Quat rotation() { return s_rotation; }
  static Vec3 position() { return s_position; }
  static float pitch() { return s_pitch; }
  static void SetTouchpad(bool held) { s_held = held; }
  static bool touchpadHeld() { return s_held; }
  static void PressBack() { ++s_backPresses; }
  static int TakeBackPresses() {
    const int n = s_backPresses;
    s_backPresses = 0;
    return n;
  }
  // Whether a headset is present: the quit confirmation shows only then.
  static void SetPresent(bool present) { s_present = present; }
  static bool present() { return s_present; }
  static void Reset() {
    s_yaw = s_pitch = 0.f;
    s_held = false;
    s_backPresses = 0;
    s_tracked = false;
  }

 private:
  static inline float s_yaw = 0.f, s_pitch = 0.f;
  static inline bool s_held = false, s_present = true;
  static inline int s_backPresses = 0;
  static inline bool s_tracked = false;
  static inline Quat s_rotation{1.f, 0.f, 0.f, 0.f};
  static inline Vec3 s_position{0.f};
};

}  // namespace gf
