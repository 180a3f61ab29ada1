// BoardScreens: the world's board on the in-level screens, when a board
// server is set. The start screen offers "Race the record" once the level's
// board has an entry (the top run's ghost then flies as the level's rival);
// the finish screen says what the board made of a new best run, when its
// answer comes. Offline it does nothing at all.
#pragma once

#include <cstdint>

#include "engine/Component.h"

namespace gf {

class LevelRun;
class SelectionBar;
class Text;

class BoardScreens : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_REQUIRED(LevelRun*, gameManager) = nullptr;
  GF_REQUIRED(GameObject*, startCanvas) = nullptr;
  GF_REQUIRED(GameObject*, finishCanvas) = nullptr;
  GF_FIELD(SelectionBar*, raceRecordBar) = nullptr;  // hidden until the board has an entry
  GF_FIELD(Text*, raceRecordText) = nullptr;         // the bar's label
  GF_FIELD(Text*, finishRankText) = nullptr;

  void OnEnable() override;
  void Update() override;
  GF_FIELDS_END;

 private:
  void HandleRaceRecordBarFilled();
  void ShowStart(int level);
  void ShowFinish(int level);

  int startLevel_ = 0;  // the level whose start screen was last seen up
  bool startUp_ = false;
  uint64_t shown_ = UINT64_MAX;
};

}  // namespace gf
