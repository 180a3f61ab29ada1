// SettingsMenu: the settings panel's reset of the scores. Filling the reset
// bar asks first: the bar is hidden and `confirmation` shown, a question with
// a bar that resets (`confirmResetSlider`) and one that keeps the scores
// (`cancelResetSlider`). Confirming clears every stored best time and medal
// (not the last run's time) and shows `resetDone`; either answer brings the
// reset bar back. Leaving the panel drops an open question.
//
// More settings than one page holds: filling `pageSlider` hides the rows of
// `firstPage` and shows `secondPage`, and filling it again goes back;
// `pageLabel` names the page the bar leads to. The panel always opens on its
// first page.
//
// Owned by the scene, on the settings panel. A scene without `confirmation`
// resets as soon as the reset bar fills, the bar being the only guard.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

namespace gf {

class GameObject;
class SelectionBar;
class Text;

class SettingsMenu : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_REQUIRED(SelectionBar*, resetScoresSlider) = nullptr;
  GF_FIELD(GameObject*, confirmation) = nullptr;          // optional: the question and its two bars
  GF_FIELD(SelectionBar*, confirmResetSlider) = nullptr;  // in `confirmation`
  GF_FIELD(SelectionBar*, cancelResetSlider) = nullptr;   // in `confirmation`
  GF_FIELD(GameObject*, resetDone) = nullptr;             // optional: "the scores were reset"
  GF_FIELD(SelectionBar*, pageSlider) = nullptr;          // optional: turns to the other page
  GF_FIELD(Text*, pageLabel) = nullptr;                   // optional: the page's bar's words
  GF_FIELD(std::vector<GameObject*>, firstPage);          // the rows shown when the panel opens
  GF_FIELD(GameObject*, secondPage) = nullptr;            // the rows behind the page bar
  GF_FIELD(std::string, toSecondPage) = "More settings";  // the bar's words on each page
  GF_FIELD(std::string, toFirstPage) = "Back to page 1";

  void OnEnable() override;
  void OnDisable() override;
  GF_FIELDS_END;
  bool Validate(std::string& error);

  // Turns to the page that holds `row` (a row's object, or anything in it).
  void ShowPageOf(const GameObject& row);

 private:
  void HandleResetScoresBarFilled();
  void HandleConfirmResetBarFilled();
  void HandleCancelResetBarFilled();
  void HandlePageBarFilled();
  void Ask(bool open);
  void ShowPage(bool second);
  bool onSecondPage_ = false;
};

}  // namespace gf
