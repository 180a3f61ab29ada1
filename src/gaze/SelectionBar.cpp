#include "gaze/SelectionBar.h"

#include "gaze/HeadsetDevice.h"

#include "engine/Time.h"
#include "engine/Trace.h"
#include "engine/audio/Audio.h"
#include "engine/prefs/Settings.h"
#include "engine/render/Render.h"
#include "gaze/GazeModule.h"
#include "gaze/GazeTarget.h"
#include "gaze/HeadsetInput.h"
#include "gaze/PanelFader.h"

namespace gf {

float SelectionBar::fillTime() const {
  const PlayerSettings& s = Settings::current();
  const SettingKey& fill = GazeSettings::GazeFillTime();
  return s.On(GazeSettings::SelectByClick()) ? 0.f : duration * (s.Get(fill) / fill.byDefault);
}

bool SelectionBar::gazeable() const { return !panel || panel->IsVisible(); }

bool SelectionBar::shown() const { return !panel || (panel->gameObject().activeInHierarchy() && panel->alpha() > 0.f); }

void SelectionBar::Awake() { target_ = GetComponent<GazeTarget>(); }

void SelectionBar::OnEnable() {
  const HeadsetInput* in = input ? input : HeadsetInput::instance();
  wasHeld_ = in && in->IsTouchpadHeld();
  pressCounts_ = false;
}

void SelectionBar::OnDisable() {
  // A bar shown again later starts from empty, and a hold that spanned the
  // switch does not count as a release it still waits for.
  Empty();
  needsRelease_ = false;
}

void SelectionBar::Update() {
  const HeadsetInput* in = input ? input : HeadsetInput::instance();
  bool held = in && in->IsTouchpadHeld();
  if (in && in->pressedThisFrame() && in->releasedThisFrame()) {
    // A tap, or a release and a fresh press, within one frame: a new hold
    // either way, and a tap is a whole selection for a player who selects
    // by click.
    wasHeld_ = false;
    needsRelease_ = false;
    Empty();
    if (!held && fillTime() <= 0.f) held = true;
  }
  // A press made while the panel fades in counts, from the moment the panel
  // is fully there; one made before anything showed never does.
  if (held && !wasHeld_) pressCounts_ = shown();
  if (!held) pressCounts_ = false;
  wasHeld_ = held;
  const bool gazed = target_ && target_->isOver() && gazeable();
  if (!held || !gazed || !pressCounts_) {
    needsRelease_ = false;
    Empty();
    return;
  }
  if (needsRelease_) return;  // already fired for this hold

  if (elapsed_ == 0.0 && tick)
    if (auto* source = GetComponent<AudioSource>()) {
      source->clip = tick;
      source->Play();
    }
  elapsed_ += Time::unscaledDeltaTime();
  const float need = fillTime();
  fill_ = need > 0.f ? static_cast<float>(elapsed_ / need) : 1.f;
  if (fill_ < 1.f) {
    Show();
    return;
  }
  filled_ = true;
  ++fills_;
  needsRelease_ = true;
  Empty();
  if (Trace::enabled()) Trace::Emit("barFilled", "\"path\":" + Trace::Quote(gameObject().Path()));
  HeadsetDevice::AskPulse(0.5f, 0.04f);
  BarFilled.Raise();
}

Routine SelectionBar::WaitUntilFilled() {
  filled_ = false;
  while (!filled_) co_await NextFrame{};
}

void SelectionBar::Empty() {
  elapsed_ = 0.0;
  fill_ = 0.f;
  Show();
}

void SelectionBar::Show() {
  if (fillImage) fillImage->fillAmount = fill_;
}

}  // namespace gf
