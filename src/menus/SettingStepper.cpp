/*
 * Steps one named setting when a bar fills and shows the result. Both handlers go through Step,
 * which reads the current value from Settings, works out the next one, passes it to
 * Settings::Change and redraws the row.
 */
#include "menus/SettingStepper.h"

#include "engine/prefs/Settings.h"
#include "engine/render/Render.h"
#include "gaze/SelectionBar.h"

namespace gf {

bool SettingStepper::Validate(std::string& error) {
  if (!Settings::Find(key) && !Settings::FindText(key)) {
    error = "key: no setting is called \"" + key + "\"";
    return false;
  }
  if (!moreSlider) {
    error = "moreSlider: a row needs at least the bar that steps it up";
    return false;
  }
  return true;
}

void SettingStepper::OnEnable() {
  if (lessSlider) Connect(lessSlider->BarFilled, &SettingStepper::HandleLessSliderFilled);
  if (moreSlider) Connect(moreSlider->BarFilled, &SettingStepper::HandleMoreSliderFilled);
  Show();
}

void SettingStepper::HandleLessSliderFilled() { Step(-1); }
void SettingStepper::HandleMoreSliderFilled() { Step(+1); }

void SettingStepper::Step(int direction) {
  const Settings::Key* k = Settings::Find(key);
  if (!k) return;  // a text setting: its bar opens its keyboard (MainMenuManager)
  const float now = Settings::Get(Settings::current(), *k);
  // An on/off setting ignores the direction: 1 - 0 gives 1, and 1 - 1 gives 0. For a choice from 0
  // to 2 with step 1 and no lessSlider, stepping up from 2 gives 3, which wraps to 0.
  float next = k->isBool ? 1.f - now : now + static_cast<float>(direction) * k->step;
  // A choice on one bar goes round its names.
  if (k->isChoice() && !lessSlider && next > k->max) next = k->min;
  Settings::Change(key, next);
  // Show reads the value back from Settings, so the row displays what was kept rather than `next`.
  Show();
}

void SettingStepper::Show() {
  if (!valueText) return;
  if (const Settings::TextKey* t = Settings::FindText(key)) {
    const std::string& value = Settings::current().Text(*t);
    valueText->SetText(value.empty() ? "Not set" : value);
    return;
  }
  const Settings::Key* k = Settings::Find(key);
  if (k) valueText->SetText(Settings::Format(*k, Settings::Get(Settings::current(), *k)));
}

}  // namespace gf
