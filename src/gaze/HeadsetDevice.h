// HeadsetDevice: the simulated headset's raw state, written by the runners
// (mouse and buttons on the desktop, the input script or the autopilot when
// headless) and read once per frame by the gaze kit. The quit dialog asks
// whether a headset is present; the autopilot reads the head angles it set.
// The state belongs to the runtime's gaze kit (GazeKit).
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
  static void SetHead(float yawDeg, float pitchDeg);
  static float yaw();
  static float pitch();
  // A tracked pose (a real headset's viewer pose) in place of the angles.
  static void SetPose(const Quat& rotation, const Vec3& position);
  static void ClearPose();
  static bool tracked();
  static Quat rotation();
  static Vec3 position();
  // A tracked hand controller (6-DoF): its pose relative to the rig, in the
  // engine's axes, its position measured from where the head rests. Where
  // one is tracked and the player points with it, its ray is the gaze ray.
  static void SetController(const Quat& rotation, const Vec3& position);
  static void ClearController();
  // Where a simulated hand (the desktop's --controller, a script's point)
  // holds its controller: right of, below and ahead of the resting head.
  static Vec3 SimulatedHand() { return Vec3(0.18f, -0.25f, 0.3f); }
  // The simulated controller aimed by angles (degrees: yaw right, pitch down).
  static void AimSimulatedController(float yawDeg, float pitchDeg);
  static bool controllerTracked();
  static Quat controllerRotation();
  static Vec3 controllerPosition();
  // Each change is kept until the next poll, so a press and release that
  // both fall between two frames (a tap) still reach the game.
  static void SetTouchpad(bool held);
  static bool touchpadHeld();
  static int TakeTouchpadChanges();  // changes since the last take
  static void PressBack();
  static int TakeBackPresses();
  // The player looked away from the game: the window lost focus, the page
  // was hidden, the headset's system menu came up. A level in play pauses.
  static void LoseFocus();
  static int TakeFocusLosses();
  // A haptic pulse for the player's hands (a bar filled, a pick-up, the
  // boundary), unless they turned haptics off; the runner sends the
  // strongest one asked for since it last took them to its controllers.
  struct Pulse {
    float strength = 0.f;  // 0..1
    float seconds = 0.f;
  };
  static void AskPulse(float strength, float seconds);
  static Pulse TakePulse();
  // What the player presses as the touchpad, so the game can name it: the
  // headset's touchpad (headless runs too), a controller's trigger, the
  // mouse button in a window (or a pad's A button there, when a pad is in
  // hand), a touch on a screen. Set by the runners.
  enum class Button { Touchpad, Trigger, MouseButton, Screen, PadA };
  static void SetButton(Button button);
  static Button button();
  // Whether the view is a flat screen (a window, or a page outside a
  // headset; not the stereo view): menus fit themselves to it only then, as
  // a headset's wearer turns to see a wide panel. Set by the runners.
  static void SetFlatView(bool flat);
  static bool flatView();
  // Whether a headset is present: the quit confirmation shows only then.
  static void SetPresent(bool present);
  static bool present();
  static void Reset();

  struct State {
    float yaw = 0.f, pitch = 0.f;
    bool held = false, present = true;
    Button button = Button::Touchpad;
    bool flatView = false;
    int backPresses = 0;
    int focusLosses = 0;
    int touchpadChanges = 0;
    bool tracked = false;
    Quat rotation{1.f, 0.f, 0.f, 0.f};
    Vec3 position{0.f};
    Pulse pulse;
    bool controller = false;
    Quat controllerRotation{1.f, 0.f, 0.f, 0.f};
    Vec3 controllerPosition{0.f};
  };
};

}  // namespace gf
