// GameTimer: the level's stopwatch. While counting it adds the scaled frame
// time each frame and shows it on `timerText` with two decimals.
//
// Owned by the scene (on the GameManager object) and driven by the
// GameManager. It never counts while paused (scaled time stands still) and
// never refreshes its label when reset.
#pragma once

#include "engine/Component.h"

namespace gf {

class Text;

class GameTimer : public Component {
 public:
  bool isCounting = false;
  float time = 0.f;  // seconds of this run
  Text* timerText = nullptr;

  void ResetTimer();
  void StartTimer() { isCounting = true; }
  void StopTimer() { isCounting = false; }

  void Update() override;

  template <class V>
  void Fields(V& v) {
    v("isCounting", isCounting);
    v("time", time);
    v("timerText", timerText);
  }
};

}  // namespace gf
