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
class GameManager;
class Text;

class MainMenuManager : public Component {
 public:
  std::string mainMenuState;  // empty until the first frame
  SelectionBar* startSlider = nullptr;
  SelectionBar* settingsSlider = nullptr;
  SelectionBar* levelSelectBackButton = nullptr;
  SelectionBar* settingsBackButton = nullptr;
  PanelFader* startMenuFader = nullptr;
  PanelFader* settingsFader = nullptr;
  PanelFader* levelSelectFader = nullptr;
  SelectionBar* nameSlider = nullptr;       // optional: on the settings panel, opens the name keyboard
  PanelFader* nameKeyboardFader = nullptr;  // with nameSlider
  float fadeTime = 1.f;
  GameManager* gameManager = nullptr;
  Text* bestTime = nullptr;
  GameObject* inputBlock = nullptr;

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

  template <class V>
  void Fields(V& v) {
    v("startSlider", startSlider, kRequired);
    v("settingsSlider", settingsSlider, kRequired);
    v("levelSelectBackButton", levelSelectBackButton, kRequired);
    v("settingsBackButton", settingsBackButton, kRequired);
    v("m_VRInput", m_VRInput, kRequired);
    v("startMenuFader", startMenuFader, kRequired);
    v("settingsFader", settingsFader, kRequired);
    v("levelSelectFader", levelSelectFader, kRequired);
    v("nameSlider", nameSlider);
    v("nameKeyboardFader", nameKeyboardFader);
    v("fadeTime", fadeTime);
    v("gameManager", gameManager, kRequired);
    v("bestTime", bestTime, kRequired);
    v("inputBlock", inputBlock, kRequired);
    v("mainMenuLevel", mainMenuLevel, kRequired);
  }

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

  HeadsetInput* m_VRInput = nullptr;
  bool inputEnabled = false;
  GameObject* mainMenuLevel = nullptr;
};

}  // namespace gf
