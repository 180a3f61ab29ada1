#include "menus/SettingsMenu.h"

#include "engine/SceneIO.h"
#include "gaze/SelectionBar.h"
#include "play/HighScoreManager.h"

namespace gf {

void SettingsMenu::OnEnable() {
  resetScoresSlider->BarFilled.Subscribe(this, &SettingsMenu::HandleResetScoresBarFilled);
}

void SettingsMenu::OnDisable() {
  resetScoresSlider->BarFilled.Unsubscribe(this, &SettingsMenu::HandleResetScoresBarFilled);
}

void SettingsMenu::HandleResetScoresBarFilled() { HighScoreManager::ResetScores(100); }


GF_COMPONENT(SettingsMenu);

}  // namespace gf
