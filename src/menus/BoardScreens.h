// BoardScreens: the world's board on the in-level screens, when a board
// server is set. The start screen offers "Race the record" once the level's
// board has an entry (the top run's ghost then flies as the level's rival);
// the finish screen says what the board made of a new best run, when its
// answer comes. Offline it does nothing at all.
#pragma once

#include <cstdint>

#include "engine/Component.h"

namespace gf {

class GameManager;
class SelectionBar;
class Text;

class BoardScreens : public Component {
 public:
  GameManager* gameManager = nullptr;
  GameObject* startCanvas = nullptr;
  GameObject* finishCanvas = nullptr;
  SelectionBar* raceRecordBar = nullptr;  // hidden until the board has an entry
  Text* raceRecordText = nullptr;         // the bar's label
  Text* finishRankText = nullptr;

  void OnEnable() override;
  void Update() override;

  template <class V>
  void Fields(V& v) {
    v("gameManager", gameManager, kRequired);
    v("startCanvas", startCanvas, kRequired);
    v("finishCanvas", finishCanvas, kRequired);
    v("raceRecordBar", raceRecordBar);
    v("raceRecordText", raceRecordText);
    v("finishRankText", finishRankText);
  }

 private:
  void HandleRaceRecordBarFilled();
  void ShowStart(int level);
  void ShowFinish(int level);

  int startLevel_ = 0;  // the level whose start screen was last seen up
  bool startUp_ = false;
  uint64_t shown_ = UINT64_MAX;
};

}  // namespace gf
