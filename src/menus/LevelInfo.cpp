/*
 * Passes on the card's own gaze and bar events with its level number added, so one listener can
 * tell several cards apart. Without a bar or target on the object, the matching event is not
 * raised.
 */
#include "menus/LevelInfo.h"

#include "gaze/GazeTarget.h"
#include "gaze/SelectionBar.h"
#include "play/LevelDetails.h"

namespace gf {

void LevelInfo::OnEnable() {
  if (auto* bar = GetComponent<SelectionBar>()) Connect(bar->BarFilled, &LevelInfo::HandleBarFilled);
  if (auto* target = GetComponent<GazeTarget>()) Connect(target->OnOver, &LevelInfo::HandleOnOver);
  goldTimeScore = levelDetails->goldTimeScore;
  silverTimeScore = levelDetails->silverTimeScore;
  bronzeTimeScore = levelDetails->bronzeTimeScore;
}

void LevelInfo::HandleBarFilled() { OnLevelBarFilled.Raise(levelNumber); }
void LevelInfo::HandleOnOver() { OnLevelBarOver.Raise(levelNumber); }

}  // namespace gf
