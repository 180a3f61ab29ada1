/*
 * Drives the settings panel from gaze bars: a score reset that goes from bar to question to
 * answer, and a flip between two groups of rows. OnEnable connects the bars, the handlers choose
 * the next state, and Ask and ShowPage do the switching of objects. OnDisable undoes whatever was
 * left open, so the next enable starts from the reset bar and the first page.
 */
#include "menus/SettingsMenu.h"

#include "engine/GameObject.h"
#include "engine/render/Render.h"
#include "gaze/SelectionBar.h"
#include "play/HighScoreManager.h"

namespace gf {

bool SettingsMenu::Validate(std::string& error) {
  // Ask hides the reset bar while the question is open, so a missing answer bar could leave no way
  // out. OnEnable also uses both bars without a null check.
  if (confirmation && (!confirmResetSlider || !cancelResetSlider)) {
    error = "confirmation needs both confirmResetSlider and cancelResetSlider";
    return false;
  }
  if (pageSlider && !secondPage) {
    error = "pageSlider needs a secondPage to turn to";
    return false;
  }
  return true;
}

void SettingsMenu::OnEnable() {
  Connect(resetScoresSlider->BarFilled, &SettingsMenu::HandleResetScoresBarFilled);
  if (confirmation) {
    Connect(confirmResetSlider->BarFilled, &SettingsMenu::HandleConfirmResetBarFilled);
    Connect(cancelResetSlider->BarFilled, &SettingsMenu::HandleCancelResetBarFilled);
  }
  if (pageSlider) {
    Connect(pageSlider->BarFilled, &SettingsMenu::HandlePageBarFilled);
    ShowPage(false);
  }
}

void SettingsMenu::OnDisable() {
  if (pageSlider && onSecondPage_) ShowPage(false);
  if (confirmation) {
    // The panel is left: the next visit starts with the reset bar, not an
    // old question or an old answer.
    if (confirmation->activeSelf()) Ask(false);
    if (resetDone && resetDone->activeSelf()) resetDone->SetActive(false);
  }
}

void SettingsMenu::HandleResetScoresBarFilled() {
  if (!confirmation) {
    HighScoreManager::ResetScores(100);
    return;
  }
  if (resetDone) resetDone->SetActive(false);
  Ask(true);
}

void SettingsMenu::HandleConfirmResetBarFilled() {
  HighScoreManager::ResetScores(100);
  Ask(false);
  if (resetDone) resetDone->SetActive(true);
}

void SettingsMenu::HandleCancelResetBarFilled() { Ask(false); }

void SettingsMenu::ShowPageOf(const GameObject& row) {
  if (!pageSlider) return;
  bool second = false;
  // Climbs from the row through its parents until it meets secondPage or runs out of them. A row
  // under neither page counts as first page.
  for (const GameObject* o = &row; o && !second; o = o->parent()) second = o == secondPage;
  if (second != onSecondPage_) ShowPage(second);
}

void SettingsMenu::HandlePageBarFilled() { ShowPage(!onSecondPage_); }

void SettingsMenu::ShowPage(bool second) {
  onSecondPage_ = second;
  // Each object is switched only if its state differs, so a repeated ShowPage causes no needless
  // SetActive calls.
  for (GameObject* row : firstPage)
    if (row && row->activeSelf() == second) row->SetActive(!second);
  if (secondPage->activeSelf() != second) secondPage->SetActive(second);
  if (pageLabel) pageLabel->SetText(second ? toFirstPage : toSecondPage);
}

void SettingsMenu::Ask(bool open) {
  confirmation->SetActive(open);
  resetScoresSlider->gameObject().SetActive(!open);
}

}  // namespace gf
