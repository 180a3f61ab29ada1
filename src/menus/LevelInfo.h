// LevelInfo: one level card of the level-select panel. Its object also
// carries the card's SelectionBar and GazeTarget, looked up at every enable.
// Raises OnLevelBarOver(levelNumber) when the gaze comes onto the card and
// OnLevelBarFilled(levelNumber) when its bar fills; copies the level's medal
// times each time it is enabled.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"

namespace gf {

class LevelDetails;
class SelectionBar;
class GazeTarget;

class LevelInfo : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(int, levelNumber) = 0;
  GF_REQUIRED(LevelDetails*, levelDetails) = nullptr;
  Event<LevelInfo, int> OnLevelBarFilled;
  Event<LevelInfo, int> OnLevelBarOver;
  float goldTimeScore = 0.f;
  float silverTimeScore = 0.f;
  float bronzeTimeScore = 0.f;

  void OnEnable() override;
  GF_FIELDS_END;

 private:
  void HandleBarFilled();
  void HandleOnOver();
};

}  // namespace gf
