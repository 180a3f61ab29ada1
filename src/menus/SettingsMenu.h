// SettingsMenu: the settings panel's reset bar. Filling it clears every
// stored best time and medal (not the last run's time); the bar is the only
// guard, as on the real panel.
#pragma once

#include "engine/Component.h"

namespace gf {

class SelectionBar;

class SettingsMenu : public Component {
 public:
  SelectionBar* resetScoresSlider = nullptr;

  void OnEnable() override;
  void OnDisable() override;

  template <class V>
  void Fields(V& v) {
    v("resetScoresSlider", resetScoresSlider);
  }

 private:
  void HandleResetScoresBarFilled();
};

}  // namespace gf
