// HeadsetDevice: the simulated headset's raw state, written by the runners
// (mouse and buttons on the desktop, the input script or the autopilot when
// headless) and read once per frame by the gaze kit. Nothing else reads it.
//
// Head angles are relative to the player rig: yaw turns right, pitch looks
// down (the engine's Euler convention), both in degrees.
#pragma once

namespace gf {

class HeadsetDevice {
 public:
  static void SetHead(float yawDeg, float pitchDeg) {
    s_yaw = yawDeg;
    s_pitch = pitchDeg < -89.f ? -89.f : (pitchDeg > 89.f ? 89.f : pitchDeg);
  }
  static float yaw() { return s_yaw; }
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
  }

 private:
  static inline float s_yaw = 0.f, s_pitch = 0.f;
  static inline bool s_held = false, s_present = true;
  static inline int s_backPresses = 0;
};

}  // namespace gf
