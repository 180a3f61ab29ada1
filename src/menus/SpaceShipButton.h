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
class LevelRun;
class GazeTarget;

class SpaceShipButton : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_REQUIRED(GazeTarget*, spaceship) = nullptr;
  GF_REQUIRED(AudioSource*, audioSource) = nullptr;

 private:
  GF_FIELD(Vec3, standardScale){0.f};

 public:
  GF_REQUIRED(LevelRun*, gameManager) = nullptr;

  void OnEnable() override;
  void Start() override;
  GF_FIELDS_END;

 private:
  void HandleOnOver();
  void HandleOnOut();
  void HandleDoubleClick();
};

}  // namespace gf
