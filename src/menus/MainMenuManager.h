// MainMenuManager: the gaze-worked main menu. Moves between the start,
// settings and level-select panels with timed fades, remembers the current
// panel in `mainMenuState` ("start", "settings", "levelSelect", "name" for
// the name keyboard opened from the settings, "off"),
// turns the back button into a step back (or, on the start panel, into a
// request to quit), and hands a chosen level to GameManager::StartLevel.
//
// It owns the routines it starts, the panel faders' fades included. Once a
// level starts it idles in "off"; the way back is a scene reload, which
// builds a fresh menu. It never waits for a fade to end, only for `fadeTime`.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Routine.h"

namespace gf {

class SelectionBar;
class PanelFader;
class HeadsetInput;
class LevelRun;
class Text;

class MainMenuManager : public Component {
 public:
  std::string mainMenuState;  // empty until the first frame

  GF_FIELDS_BEGIN;
  GF_REQUIRED(SelectionBar*, startSlider) = nullptr;
  GF_REQUIRED(SelectionBar*, settingsSlider) = nullptr;
  GF_REQUIRED(SelectionBar*, levelSelectBackButton) = nullptr;
  GF_REQUIRED(SelectionBar*, settingsBackButton) = nullptr;

 private:
  GF_REQUIRED(HeadsetInput*, m_VRInput) = nullptr;

 public:
  GF_REQUIRED(PanelFader*, startMenuFader) = nullptr;
  GF_REQUIRED(PanelFader*, settingsFader) = nullptr;
  GF_REQUIRED(PanelFader*, levelSelectFader) = nullptr;
  GF_FIELD(SelectionBar*, nameSlider) = nullptr;       // optional: on the settings panel, opens the name keyboard
  GF_FIELD(PanelFader*, nameKeyboardFader) = nullptr;  // with nameSlider
  GF_FIELD(float, fadeTime) = 1.f;
  GF_REQUIRED(LevelRun*, gameManager) = nullptr;
  GF_REQUIRED(Text*, bestTime) = nullptr;
  GF_FIELD(Text*, startHint) = nullptr;  // optional: the start panel's line on working a bar
  GF_REQUIRED(GameObject*, inputBlock) = nullptr;

 private:
  GF_REQUIRED(GameObject*, mainMenuLevel) = nullptr;

 public:
  GF_FIELDS_END;

  void StartLevel(int i);
  Routine StartGamePressed();
  Routine SettingsPressed();
  Routine LevelSelectBackButtonPressed();
  Routine SettingsBackButtonPressed();
  // The name keyboard is done (saved or not): back to the settings panel.
  void CloseNameKeyboard();
  void QuitGame();
  void EnableInput();
  void DisableInput();
  void HandleLevelSelectBackButtonFilled();
  bool inputIsEnabled() const { return inputEnabled; }

  void OnEnable() override;
  void Start() override;
  void Update() override;

 private:
  Routine DoStartLevel(int levelNumber);
  // `shown` runs once `to` is active, before it fades in.
  Routine Transition(PanelFader* from, PanelFader* to, const char* newState, bool clearBestTime,
                     std::function<void()> shown = {});
  void HandleOnCancel();
  void HandleStartSliderFilled();
  void HandleSettingsSliderFilled();
  void HandleSettingsBackButtonFilled();
  void HandleNameSliderFilled();

  bool inputEnabled = false;
};

}  // namespace gf
