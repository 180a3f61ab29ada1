// SettingsMenu: the settings panel's reset of the scores. Filling the reset
// bar asks first: the bar is hidden and `confirmation` shown, a question with
// a bar that resets (`confirmResetSlider`) and one that keeps the scores
// (`cancelResetSlider`). Confirming clears every stored best time and medal
// (not the last run's time) and shows `resetDone`; either answer brings the
// reset bar back. Leaving the panel drops an open question.
//
// Owned by the scene, on the settings panel. A scene without `confirmation`
// resets as soon as the reset bar fills, the bar being the only guard.
#pragma once

#include "engine/Component.h"

namespace gf {

class GameObject;
class SelectionBar;

class SettingsMenu : public Component {
 public:
  SelectionBar* resetScoresSlider = nullptr;
  GameObject* confirmation = nullptr;          // optional: the question and its two bars
  SelectionBar* confirmResetSlider = nullptr;  // in `confirmation`
  SelectionBar* cancelResetSlider = nullptr;   // in `confirmation`
  GameObject* resetDone = nullptr;             // optional: "the scores were reset"

  void OnEnable() override;
  void OnDisable() override;

  template <class V>
  void Fields(V& v) {
    v("resetScoresSlider", resetScoresSlider, kRequired);
    v("confirmation", confirmation);
    v("confirmResetSlider", confirmResetSlider);
    v("cancelResetSlider", cancelResetSlider);
    v("resetDone", resetDone);
  }

  bool Validate(std::string& error);

 private:
  void HandleResetScoresBarFilled();
  void HandleConfirmResetBarFilled();
  void HandleCancelResetBarFilled();
  void Ask(bool open);
};

}  // namespace gf
