#include "menus/LevelInfo.h"

#include "engine/SceneIO.h"
#include "gaze/GazeTarget.h"
#include "gaze/SelectionBar.h"
#include "play/LevelDetails.h"

namespace gf {

void LevelInfo::OnEnable() {
  if (auto* bar = GetComponent<SelectionBar>()) bar->BarFilled.Subscribe(this, &LevelInfo::HandleBarFilled);
  if (auto* target = GetComponent<GazeTarget>()) target->OnOver.Subscribe(this, &LevelInfo::HandleOnOver);
  goldTimeScore = levelDetails->goldTimeScore;
  silverTimeScore = levelDetails->silverTimeScore;
  bronzeTimeScore = levelDetails->bronzeTimeScore;
}

void LevelInfo::OnDisable() {
  if (auto* bar = GetComponent<SelectionBar>()) bar->BarFilled.Unsubscribe(this, &LevelInfo::HandleBarFilled);
  if (auto* target = GetComponent<GazeTarget>()) target->OnOver.Unsubscribe(this, &LevelInfo::HandleOnOver);
}

void LevelInfo::HandleBarFilled() { OnLevelBarFilled.Raise(levelNumber); }
void LevelInfo::HandleOnOver() { OnLevelBarOver.Raise(levelNumber); }


}  // namespace gf
