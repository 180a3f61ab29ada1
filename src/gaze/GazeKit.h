// GazeKit: the gaze kit's state in a runtime (engine/Runtime.h): the
// simulated headset, the enabled raycasters, head trackers, headset inputs,
// quit dialogs and screen faders, and what the gaze ray saw last. Its Poll
// is the kit's part of every frame (Gaze::Poll).
//
// Attached when a runtime is built for the game (or on first use). It holds
// pointers only to enabled components, each of which leaves its list in
// OnDisable, which a scene's teardown also calls, so it never outlives a
// scene's objects. It never owns or creates objects.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/Math.h"
#include "engine/Runtime.h"
#include "gaze/HeadsetDevice.h"

namespace gf {

class GazeRaycaster;
class GazeTarget;
class HeadTracker;
class HeadsetInput;
class QuitDialog;
class ScreenFader;

class GazeKit : public System {
 public:
  void Poll() override;

  static GazeKit& Of(Runtime& runtime) { return runtime.Get<GazeKit>(); }
  static GazeKit& current() { return Of(Runtime::current()); }

  // The lists' two operations: the active one, and leaving at OnDisable.
  template <class T>
  static T* First(const std::vector<T*>& list) {
    return list.empty() ? nullptr : list.front();
  }
  template <class T>
  static void Leave(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
  }

  HeadsetDevice::State device;
  // Enabled components only, in the order they were enabled: the first one
  // of each is "the active" one.
  std::vector<GazeRaycaster*> raycasters;
  std::vector<HeadTracker*> trackers;
  std::vector<HeadsetInput*> inputs;
  std::vector<QuitDialog*> dialogs;
  std::vector<ScreenFader*> faders;

  GazeTarget* gazed = nullptr;
  GazeTarget* testTarget = nullptr;
  bool hasHit = false;
  Vec3 hitPoint{0.f};
  float hitDistance = 0.f;
};

}  // namespace gf
