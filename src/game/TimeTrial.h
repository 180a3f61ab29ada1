// TimeTrial: racing your best. While a level is played it records the ship's
// pose at every fixed step and the stopwatch time of every pick-up; when the
// run becomes the level's best time, that recording is stored as the level's
// ghost in the same frame (so in the same commit) as the best time. On the
// next run the stored ghost flies at `ghost` in step with the stopwatch, and
// an imported friend's run flies at `rival`; at each pick-up the HUD shows
// the difference to the best run at the same count for two seconds, and the
// finish screen shows the final difference.
//
// Owned by the scene, on the GameManager's object, and driven by GameManager
// (BeginRun, Pickup, EndPlay, RunFinished, Abandon). It never changes the
// level run's own state or the best time itself; a stored ghost that does
// not decode, or belongs to another run, is ignored with one warning.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "play/GhostRun.h"

namespace gf {

class GameTimer;
class Scene;
class Text;

class TimeTrial : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(GameTimer*, gameTimer) = nullptr;
  GF_FIELD(Transform*, ship) = nullptr;    // whose pose is recorded
  GF_FIELD(GameObject*, ghost) = nullptr;  // flies the best run
  GF_FIELD(GameObject*, rival) = nullptr;  // flies an imported run
  GF_FIELD(Text*, rivalName) = nullptr;    // above the rival: whose record it is, when raced from a board
  GF_FIELD(Text*, splitText) = nullptr;    // HUD difference at a pick-up
  GF_FIELD(Text*, finishDifferenceText) = nullptr;
  GF_FIELD(float, splitSeconds) = 2.f;
  // A ghost closer to your hull than `fadeNear` metres is not drawn (it
  // would fill the cockpit); it is whole again from `fadeFar` on.
  GF_FIELD(float, fadeNear) = 1.5f;
  GF_FIELD(float, fadeFar) = 6.f;
  GF_FIELD(Color, aheadColor){0.35f, 1.f, 0.45f, 1.f};
  GF_FIELD(Color, behindColor){1.f, 0.38f, 0.32f, 1.f};
  GF_FIELD(Color, evenColor){1.f, 1.f, 1.f, 1.f};

  // Play of `level` has just begun (the stopwatch runs from 0).
  void BeginRun(int level);
  // Pick-up number `count` of this run was taken.
  // `last`: the run's last pick-up, which ends it; its split is measured at
  // the finish time, so it and the finish screen's difference agree.
  void Pickup(int count, bool last = false);
  // Play has ended, finished or not: recording stops, the ghosts land.
  void EndPlay();
  // The finished run was recorded; `newBest` when it is the level's best.
  void RunFinished(float finishTime, bool newBest);
  // The run is dropped (restart, back to the menu): nothing is stored.
  void Abandon();

  // What the ship in `scene` can do, from its thrust, its mass, the wells'
  // pull and the boundary's push; for a step of `interval` seconds.
  static ShipLimits LimitsOf(const Scene& scene, float interval);

  void Start() override;
  void FixedUpdate() override;
  void Update() override;

  bool recording() const { return recording_; }
  const GhostRun* best() const { return best_ ? &*best_ : nullptr; }
  const GhostRun* rivalRun() const { return rival_ ? &*rival_ : nullptr; }
  GF_FIELDS_END;

 private:
  std::optional<GhostRun> Load(const std::string& key, bool mustMatchBest);
  void Place(GameObject* object, const GhostRun* run, float t, float& sceneAlpha);
  void ShowDifference(Text* text, float delta, const std::string& lead);
  // The split of pick-up `count`, taken at splits_.back(): shown and traced.
  void Split(int count);
  void HideGhosts();
  void LoadRecordRival();
  void FaceTheShip();

  int level_ = 0;
  bool playing_ = false;
  bool recording_ = false;
  bool tooLong_ = false;
  std::vector<GhostPose> samples_;
  std::vector<float> splits_;
  std::optional<GhostRun> best_, rival_;
  bool raceRecord_ = false;                      // rival_ is a board's record
  float ghostAlpha_ = -1.f, rivalAlpha_ = -1.f;  // the scene's alpha of each, once read
  float bestTimeBefore_ = 0.f;                   // the level's best when this run began, 0 for none
  double splitHideAt_ = -1.0;
  int lastPickup_ = 0;  // the run's last pick-up, its split waiting for the finish time
};

}  // namespace gf
