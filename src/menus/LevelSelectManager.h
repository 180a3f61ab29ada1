// LevelSelectManager: ties the level cards to the two shared labels (best
// time, medal times of the gazed card) and to the main menu, which starts
// the level whose card's bar filled. Holds its subscriptions only while
// enabled.
#pragma once

#include <vector>

#include "engine/Component.h"

namespace gf {

class LevelInfo;
class MainMenuManager;
class Text;

class LevelSelectManager : public Component {
 public:
  std::vector<LevelInfo*> levels;  // the card of level n at n - 1
  MainMenuManager* mainMenuManager = nullptr;
  Text* scoreInfoText = nullptr;
  Text* achievementInfoText = nullptr;

  void OnEnable() override;

  template <class V>
  void Fields(V& v) {
    v("levels", levels, kRequired);
    v("mainMenuManager", mainMenuManager, kRequired);
    v("scoreInfoText", scoreInfoText, kRequired);
    v("achievementInfoText", achievementInfoText, kRequired);
  }

 private:
  void HandleLevelSelectBarFilled(int i);
  void HandleLevelBarOver(int levelNumber);
};

}  // namespace gf
