#include "menus/LevelSelectManager.h"

#include <fmt/format.h>

#include "engine/Log.h"
#include "engine/Render.h"
#include "engine/scene/SceneIO.h"
#include "menus/LevelInfo.h"
#include "menus/MainMenuManager.h"
#include "play/HighScoreManager.h"

namespace gf {

void LevelSelectManager::OnEnable() {
  for (LevelInfo* card : levels) {
    Connect(card->OnLevelBarFilled, &LevelSelectManager::HandleLevelSelectBarFilled);
    Connect(card->OnLevelBarOver, &LevelSelectManager::HandleLevelBarOver);
  }
}

void LevelSelectManager::HandleLevelSelectBarFilled(int i) {
  Debug::Log(fmt::format("load this level: {}", i));
  mainMenuManager->StartLevel(i);
}

void LevelSelectManager::HandleLevelBarOver(int levelNumber) {
  const float best = HighScoreManager::GetHighScore(levelNumber);
  scoreInfoText->SetText(fmt::format("Level {} best time: {:.2f}", levelNumber, best));
  // A card whose number has no card at n - 1 would read past the roster;
  // the scene loader checks the order, this keeps a bad scene from crashing.
  if (levelNumber < 1 || levelNumber > static_cast<int>(levels.size())) {
    Debug::Warning(fmt::format("level card {} has no entry in the level list", levelNumber));
    return;
  }
  const LevelInfo* card = levels[static_cast<size_t>(levelNumber - 1)];
  achievementInfoText->SetText(fmt::format("Gold: {:.2f}    Silver: {:.2f}    Bronze: {:.2f}", card->goldTimeScore,
                                           card->silverTimeScore, card->bronzeTimeScore));
}

}  // namespace gf
