// Autopilot: a player built into the runner. It looks and presses exactly as
// a person would, through the simulated headset (HeadsetDevice), never by
// changing game state: it reads the scene to decide where to look, then
// turns the head (at a human turn rate) and holds or releases the touchpad.
//
// It works the menus (gazes at a bar and holds until it fills), starts the
// levels in order, flies to each remaining collectible with a steering law
// that corrects for drift and gravity, plays every level to its finish
// screen, and once every level is done asks to quit through the quit dialog.
// In the desktop window it is an attract mode.
//
// It relies on the prepared scene's stable object paths (/Menus/...,
// /Screens/..., /QuitDialog/...); in scenes without them it only flies.
#pragma once

#include <string>

#include "engine/Math.h"

namespace gf {

class SelectionBar;
class GameObject;

class Autopilot {
 public:
  static Autopilot& instance();  // the one the runners drive
  void SetEnabled(bool on);
  bool enabled() const { return enabled_; }
  // A fresh player, switched on: what `--autopilot` and a script's
  // `autopilot on` start with.
  void Restart();
  // Once per frame, before the frame runs, with the real time the frame's
  // clock will read (Time::NextFrameTime).
  void Step(double frameTime);
  // The same with the frame's real length.
  void Update(double realDelta);
  // After the last level has been finished: go back to the menu and quit.
  bool quitWhenDone = true;
  int levelsFinished() const { return levelsFinished_; }

  // The head angles (yaw, pitch, degrees) that point the view at a world
  // point, relative to the rig; false when there is no view in the scene.
  static bool AnglesToward(Vec3 worldPoint, float& yaw, float& pitch);

 private:
  void Fly(double dt);
  bool FillBar(const std::string& path, double dt);
  void TurnHeadTo(float yaw, float pitch, double dt);
  void SetTouch(bool held);

  bool enabled_ = false;
  bool touch_ = false;
  int releaseFrames_ = 0;   // frames the touchpad must stay up before a new press
  int nextLevel_ = 1;
  int levelsFinished_ = 0;
  int lastFinishedLevel_ = 0;
  int maxLevels_ = 0;
  std::string barPath_;     // the bar being filled
  int backCooldown_ = 0;
  const GameObject* lastTarget_ = nullptr;
  Vec3 lastTargetPos_{0.f};
  double lastStepTime_ = -1.0;  // none yet
};

}  // namespace gf
