/*
 * Each enable redraws three bars and an optional medal text from the level's recorded progress.
 */
#include "menus/LevelProgressBars.h"

#include "engine/render/Render.h"
#include "menus/LevelInfo.h"
#include "menus/Medals.h"
#include "play/HighScoreManager.h"

namespace gf {

void LevelProgressBars::OnEnable() {
  // Emptied first so a lower progress leaves no bar filled from before; progress 2 then fills
  // bar01 and bar02.
  bar01->sprite = barEmpty;
  bar02->sprite = barEmpty;
  bar03->sprite = barEmpty;
  progress = HighScoreManager::GetLevelProgress(levelInfo->levelNumber);
  if (progress >= 1) bar01->sprite = barFilled;
  if (progress >= 2) bar02->sprite = barFilled;
  if (progress >= 3) bar03->sprite = barFilled;
  if (medalText) {
    const bool earned = progress >= 1 && progress <= 3;
    medalText->SetText(earned ? MedalName(progress) : "");
    medalText->color = MedalColor(progress);
  }
}

}  // namespace gf
