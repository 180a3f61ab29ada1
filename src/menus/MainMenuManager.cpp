/*
 * Runs the menu as a small state machine: a filled bar or the back button starts a routine that
 * fades one panel out, swaps which panel is active and fades the next one in. Transition is the
 * path shared by the panel changes, while DoStartLevel fades the menu away and hands over to the
 * level. mainMenuState decides what the back button means, and inputEnabled, kept in step with
 * inputBlock, is false from the start of a change until the panels have been swapped.
 */
#include "menus/MainMenuManager.h"

#include "engine/render/Render.h"
#include "gaze/GazeModule.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/HeadsetInput.h"
#include "gaze/PanelFader.h"
#include "gaze/QuitDialog.h"
#include "gaze/SelectionBar.h"
#include "menus/PressWords.h"
#include "menus/SettingsMenu.h"
#include "play/LevelRun.h"

namespace gf {

void MainMenuManager::OnEnable() {
  Connect(startSlider->BarFilled, &MainMenuManager::HandleStartSliderFilled);
  Connect(settingsSlider->BarFilled, &MainMenuManager::HandleSettingsSliderFilled);
  Connect(levelSelectBackButton->BarFilled, &MainMenuManager::HandleLevelSelectBackButtonFilled);
  Connect(settingsBackButton->BarFilled, &MainMenuManager::HandleSettingsBackButtonFilled);
  // Both or neither: the handler passes nameKeyboardFader to Transition, which uses it without a
  // null check.
  if (nameSlider && nameKeyboardFader) Connect(nameSlider->BarFilled, &MainMenuManager::HandleNameSliderFilled);
  Connect(m_VRInput->OnCancel, &MainMenuManager::HandleOnCancel);
}

void MainMenuManager::Start() {
  // The panels and the input block keep the state the scene gave them.
  mainMenuLevel->SetActive(true);
  mainMenuState = "start";
  inputEnabled = true;
}

void MainMenuManager::Update() {
  // The player may pick up a pad or turn select by click on in the settings
  // while the line shows.
  if (!startHint || !startMenuFader->gameObject().activeInHierarchy()) return;
  startHint->SetText(BarHint(HeadsetDevice::button(), Settings::current().On(GazeSettings::SelectByClick())));
}

void MainMenuManager::StartLevel(int i) { StartRoutine(DoStartLevel(i)); }

void MainMenuManager::QuitGame() { QuitDialog::Request(); }

void MainMenuManager::EnableInput() {
  inputBlock->SetActive(false);
  inputEnabled = true;
}

void MainMenuManager::DisableInput() {
  inputBlock->SetActive(true);
  inputEnabled = false;
}

void MainMenuManager::HandleOnCancel() {
  // Back is dropped while a change is under way, so it cannot start a second one from a panel that
  // is already leaving.
  if (!inputEnabled) return;
  if (mainMenuState.empty()) return;
  if (mainMenuState == "start") {
    // Back again while the question is up takes it back.
    if (QuitDialog::Showing())
      QuitDialog::Cancel();
    else
      QuitGame();
  } else if (mainMenuState == "settings") {
    StartRoutine(SettingsBackButtonPressed());
  } else if (mainMenuState == "levelSelect") {
    StartRoutine(LevelSelectBackButtonPressed());
  } else if (mainMenuState == "name") {
    CloseNameKeyboard();
  }
  // "off": a level is running and the back button belongs to its pause.
}

void MainMenuManager::HandleStartSliderFilled() { StartRoutine(StartGamePressed()); }
void MainMenuManager::HandleSettingsSliderFilled() { StartRoutine(SettingsPressed()); }
void MainMenuManager::HandleLevelSelectBackButtonFilled() { StartRoutine(LevelSelectBackButtonPressed()); }
void MainMenuManager::HandleSettingsBackButtonFilled() { StartRoutine(SettingsBackButtonPressed()); }
void MainMenuManager::HandleNameSliderFilled() {
  if (inputEnabled) StartRoutine(Transition(settingsFader, nameKeyboardFader, "name", false));
}
void MainMenuManager::CloseNameKeyboard() {
  // The keyboard's Save and Cancel call this directly, not only the back button, so it checks the
  // state itself.
  if (!inputEnabled || mainMenuState != "name") return;
  // Back on the settings page that holds the name.
  StartRoutine(Transition(nameKeyboardFader, settingsFader, "settings", false, [this] {
    if (auto* menu = settingsFader->GetComponent<SettingsMenu>()) menu->ShowPageOf(nameSlider->gameObject());
  }));
}

Routine MainMenuManager::StartGamePressed() {
  return Transition(startMenuFader, levelSelectFader, "levelSelect", true);
}
Routine MainMenuManager::SettingsPressed() { return Transition(startMenuFader, settingsFader, "settings", false); }
Routine MainMenuManager::LevelSelectBackButtonPressed() {
  return Transition(levelSelectFader, startMenuFader, "start", false);
}
Routine MainMenuManager::SettingsBackButtonPressed() {
  return Transition(settingsFader, startMenuFader, "start", false);
}

// The state and the active panel change together after the wait, so until then mainMenuState still
// names the panel being left. `shown` has to run after SetActive(true) and before the fade in, so
// the panel appears with its content already right.
Routine MainMenuManager::Transition(PanelFader* from, PanelFader* to, const char* newState, bool clearBestTime,
                                    std::function<void()> shown) {
  DisableInput();
  if (clearBestTime) bestTime->SetText("");
  StartRoutine(from->FadeOut());
  // With fadeTime at 1 the old panel is switched off one second after its fade began, however long
  // that fade is set to take.
  co_await WaitForSeconds{fadeTime};
  from->gameObject().SetActive(false);
  mainMenuState = newState;
  to->gameObject().SetActive(true);
  if (shown) shown();
  StartRoutine(to->FadeIn());
  // Input returns as the new panel starts to fade in, not when it is fully visible.
  EnableInput();
}

Routine MainMenuManager::DoStartLevel(int levelNumber) {
  DisableInput();
  StartRoutine(levelSelectFader->FadeOut());
  co_await WaitForSeconds{fadeTime};
  mainMenuLevel->SetActive(false);
  mainMenuState = "off";
  // This lifts the input block again; it is the "off" state that keeps HandleOnCancel from acting
  // during the level.
  EnableInput();
  gameManager->StartLevel(levelNumber);
}

}  // namespace gf
