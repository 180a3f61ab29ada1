// SettingStepper: one row of the settings panel. Filling `moreSlider` steps
// the setting named `key` up by its step, `lessSlider` down (both stop at the
// ends of the range); for an on/off setting either bar flips it. The new value
// is applied and saved at once, and `valueText` shows it ("80%", "On"). A
// text setting's row only shows its value ("Not set" for none): its bar
// opens the keyboard that edits it.
//
// Owned by the scene, on the row. It never keeps a value of its own: the
// engine's Settings are the only copy, so a row shown again reads what is
// there now. A scene naming an unknown key, or no moreSlider, does not load.
#pragma once

#include <string>

#include "engine/Component.h"

namespace gf {

class SelectionBar;
class Text;

class SettingStepper : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(std::string, key);                     // as in the settings file: "gazeFillTime"
  GF_FIELD(SelectionBar*, lessSlider) = nullptr;  // optional for on/off settings
  GF_FIELD(SelectionBar*, moreSlider) = nullptr;
  GF_FIELD(Text*, valueText) = nullptr;

  void OnEnable() override;
  GF_FIELDS_END;
  bool Validate(std::string& error);

 private:
  void HandleLessSliderFilled();
  void HandleMoreSliderFilled();
  void Step(int direction);
  void Show();
};

}  // namespace gf
