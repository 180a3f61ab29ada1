// GameTimer: the level's stopwatch. While counting it adds the scaled frame
// time each frame and shows it on `timerText` with two decimals.
//
// Owned by the scene (on the GameManager object) and driven by the
// GameManager. It never counts while paused (scaled time stands still) and
// never refreshes its label when reset.
#pragma once

#include <limits>
#include <string>

#include "engine/Component.h"

namespace gf {

class Text;

class GameTimer : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(bool, isCounting) = false;
  GF_FIELD(float, time) = 0.f;  // seconds of this run
  GF_REQUIRED(Text*, timerText) = nullptr;

  void ResetTimer();
  void StartTimer() { isCounting = true; }
  void StopTimer() { isCounting = false; }

  void Update() override;
  GF_FIELDS_END;

 private:
  // The run so far, summed in double: a float sum of 1/90 s steps is off by
  // seconds within an hour of play and stops advancing after some 70 hours.
  double elapsed_ = 0.0;
  // What the label was last given, and from which time.
  float shownTime_ = std::numeric_limits<float>::quiet_NaN();  // equal to no time
  const Text* shownOn_ = nullptr;
  std::string shownText_;
};

}  // namespace gf
