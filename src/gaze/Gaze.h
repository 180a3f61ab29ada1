// Gaze: the per-frame heart of the gaze kit, the Poll of the runtime's
// GazeKit system (gaze/GazeKit.h). Each frame, in order:
//   1. head trackers take the simulated head angles (HeadsetDevice);
//   2. the active HeadsetInput polls the touchpad and back button;
//   3. a ray from the view camera (the GazeRaycaster's object) along its
//      forward axis, or from a tracked controller the player points with,
//      finds the nearest collider on the gaze layers; its
//      GazeTarget, if any, becomes the gazed target (OnOver/OnOut), and a
//      double click this frame goes to it.
// A collider without a GazeTarget (such as the menu's input block) blocks the
// gaze: nothing is gazed behind it.
//
// The state is the runtime's GazeKit. It must never own or create objects,
// and it reads the headset only through HeadsetDevice.
#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class GazeTarget;

// On the view camera: where the gaze ray starts and what it sees.
class GazeRaycaster : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(float, maxDistance) = 500.f;
  GF_FIELD(int, layerMask) = -1;  // bit n = layer n
  void OnEnable() override;
  void OnDisable() override;
  GF_FIELDS_END;
};

// On the view camera: turns its object to the simulated head angles, on top
// of the rig's own rotation.
class HeadTracker : public Component {
 public:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Gaze;
  // Where the head rests in the rig while a tracked pose moves it.
  Vec3 rest_{0.f};
  bool moved_ = false;
};

class Gaze {
 public:
  static void Poll();
  static GazeTarget* current();  // the gazed target, or null
  static bool hasHit();          // the ray hit a collider (a target or a blocker)
  static Vec3 hitPoint();
  static float hitDistance();
  // The ray that points this frame: a tracked controller's where the player
  // points with it (setting pointWith), else the view's.
  static void PointerRay(Vec3& origin, Vec3& direction);
  static bool pointingWithController();
  // A tracked controller's ray in the world; false when none is tracked.
  static bool ControllerRay(Vec3& origin, Vec3& direction);

  // Tests that run without colliders: `target` stands in for what the ray
  // sees, at once and at every poll, until it is called with null.
  static void SetCurrentForTest(GazeTarget* target);

 private:
  friend class GazeTarget;
  static void SetCurrent(GazeTarget* next);
  static void Forget(GazeTarget* target);  // a target switched off
};

}  // namespace gf
