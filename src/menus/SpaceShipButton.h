// SpaceShipButton: the ship as a pause control. Looking at the ship swells
// it a little and plays a sound; looking away restores its scale; a double
// click while looking at it toggles pause (the GameManager ignores it outside
// play).
//
// Owned by the scene; the gaze target may sit on another object. It never
// pauses by itself: every toggle goes through GameManager::PauseGame.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace gf {

class AudioSource;
class GameManager;
class GazeTarget;

class SpaceShipButton : public Component {
 public:
  GazeTarget* spaceship = nullptr;
  AudioSource* audioSource = nullptr;

 private:
  Vec3 standardScale{0.f};

 public:
  GameManager* gameManager = nullptr;

  void OnEnable() override;
  void Start() override;

  template <class V>
  void Fields(V& v) {
    v("spaceship", spaceship, kRequired);
    v("audioSource", audioSource, kRequired);
    v("standardScale", standardScale);
    v("gameManager", gameManager, kRequired);
  }

 private:
  void HandleOnOver();
  void HandleOnOut();
  void HandleDoubleClick();
};

}  // namespace gf
