// Autopilot: a player built into the runner. It looks and presses exactly as
// a person would, through the simulated headset (HeadsetDevice), never by
// changing game state: it reads the scene to decide where to look, then
// turns the head (at a human turn rate) and holds or releases the touchpad.
//
// It works the menus (gazes at a bar and holds until it fills), starts the
// levels in order, flies to the collectibles, plays every level to its finish
// screen, and once every level is done asks to quit through the quit dialog
// (with no headset there is none: it ends the run, as closing the window does).
// In the desktop window it is an attract mode.
//
// Two ways to fly:
//   Careful  brakes for every pick-up and arrives slowly: safe and easy to
//            watch, the demo.
//   Racing   never brakes: full thrust along a line through each pick-up
//            toward the next, the route chosen a couple of pick-ups ahead.
//            The medal times are derived from it.
//
// It relies on the prepared scene's stable object paths (/Menus/...,
// /Screens/..., /QuitDialog/...); in scenes without them it only flies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Runtime.h"

namespace gf {

class SelectionBar;
class GameObject;

// A system of the runtime (engine/Runtime.h): each run has its own player.
class Autopilot : public System {
 public:
  enum class Mode { Careful, Racing };

  static Autopilot& instance();  // the current runtime's, the one the runners drive
  void SetEnabled(bool on);
  bool enabled() const { return enabled_; }
  // A fresh player in the same mode, switched on: what `--autopilot` and a
  // script's `autopilot on` start with.
  void Restart();
  // Once per frame, before the frame runs, with the real time the frame's
  // clock will read (Time::NextFrameTime).
  void Step(double frameTime);
  // Kept across SetEnabled and Restart.
  void SetMode(Mode mode) { mode_ = mode; }
  Mode mode() const { return mode_; }
  // "careful" or "racing"; false for any other name.
  static bool ParseMode(std::string_view name, Mode& mode);

  // Step with the frame's real length.
  void Update(double realDelta);
  // After the last level has been finished: go back to the menu and quit.
  bool quitWhenDone = true;
  int levelsFinished() const { return levelsFinished_; }

  // The head angles (yaw, pitch, degrees) that point the view at a world
  // point, relative to the rig; false when there is no view in the scene.
  static bool AnglesToward(Vec3 worldPoint, float& yaw, float& pitch);

 private:
  struct Target {
    const GameObject* object = nullptr;
    Vec3 position{0.f}, velocity{0.f};
  };

  void Fly(double dt);
  void TrackCollectibles(double dt);
  const Target* ChooseCareful(Vec3 p) const;
  const Target* ChooseRacing(Vec3 p, Vec3 v);
  const Target* Nearest(Vec3 point, const Target* skip, const Target* skip2) const;
  const Target* NearestTo(const Target& from, const Target* taken) const;
  Vec3 RacingPush(const Target& t, Vec3 p, Vec3 v, const Target* taken) const;
  static bool AboutToTake(const Target& t, Vec3 p, Vec3 v);
  bool FillBar(const std::string& path, double dt);
  void TurnHeadTo(float yaw, float pitch, double dt);
  void SetTouch(bool held);

  Mode mode_ = Mode::Careful;
  bool enabled_ = false;
  bool touch_ = false;
  int releaseFrames_ = 0;  // frames the touchpad must stay up before a new press
  int nextLevel_ = 1;
  int levelsFinished_ = 0;
  int lastFinishedLevel_ = 0;
  int maxLevels_ = 0;
  std::string barPath_;  // the bar being filled
  int barFills_ = 0;     // its fill count when the autopilot started on it
  int backCooldown_ = 0;
  // The collectibles still in the level, in scene order, with velocities
  // read off their last two positions, as an eye would.
  std::vector<Target> targets_;
  const GameObject* chosen_ = nullptr;  // racing: the pick-up it is committed to
  double lastStepTime_ = -1.0;          // none yet
};

}  // namespace gf
