#include "gaze/UiSounds.h"

#include "engine/audio/Audio.h"
#include "gaze/Gaze.h"
#include "gaze/GazeTarget.h"
#include "gaze/SelectionBar.h"

namespace gf {

void UiSounds::OnEnable() {
  bar_ = nullptr;
  filling_ = false;
}

void UiSounds::Play(AudioSource* cue) {
  if (cue && cue->isActiveAndEnabled()) cue->Play();
}

void UiSounds::StopFill() {
  if (filling_ && fill) fill->Stop();
  filling_ = false;
}

void UiSounds::Update() {
  // The bar looked at before may have fired and been switched off with its
  // panel in the same frame: its count still tells.
  if (bar_ && bar_->fillCount() != fills_) {
    StopFill();
    Play(confirm);
    fills_ = bar_->fillCount();
  }
  GazeTarget* target = Gaze::current();
  SelectionBar* bar = target ? target->GetComponent<SelectionBar>() : nullptr;
  if (bar && (!bar->isActiveAndEnabled() || !bar->gazeable())) bar = nullptr;
  if (bar != bar_) {
    StopFill();
    bar_ = bar;
    fills_ = bar ? bar->fillCount() : 0;
    if (bar) Play(hover);
  }
  if (!bar_) return;
  if (bar_->fill() > 0.f && !filling_) {
    if (fill && fill->clip && bar_->fillTime() > 0.f) fill->pitch = fill->clip->length() / bar_->fillTime();
    Play(fill);
    filling_ = true;
  } else if (bar_->fill() == 0.f && filling_) {
    StopFill();
  }
}

}  // namespace gf
