// LevelSelectManager: ties the level cards to the two shared labels (best
// time, medal times of the gazed card) and to the main menu, which starts
// the level whose card's bar filled. Holds its subscriptions only while
// enabled.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"

namespace gf {

class LevelInfo;
class MainMenuManager;
class Text;

class LevelSelectManager : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_REQUIRED(std::vector<LevelInfo*>, levels);  // the card of level n at n - 1
  GF_REQUIRED(MainMenuManager*, mainMenuManager) = nullptr;
  GF_REQUIRED(Text*, scoreInfoText) = nullptr;
  GF_REQUIRED(Text*, achievementInfoText) = nullptr;
  // The world's board of the gazed level, when a board server is set
  // ("World best 12.34 by Ada", "Your rank 3 of 41"); untouched offline.
  GF_FIELD(Text*, worldBestText) = nullptr;
  GF_FIELD(Text*, yourRankText) = nullptr;

  void OnEnable() override;
  void Update() override;
  GF_FIELDS_END;

 private:
  void HandleLevelSelectBarFilled(int i);
  void HandleLevelBarOver(int levelNumber);
  void ShowBoard();

  int boardLevel_ = 0;  // the gazed level whose board the labels show
  uint64_t boardShown_ = 0;
};

}  // namespace gf
