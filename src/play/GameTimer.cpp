#include "play/GameTimer.h"

#include <fmt/format.h>

#include "engine/Time.h"
#include "engine/render/Render.h"

namespace gf {

void GameTimer::ResetTimer() {
  time = 0.f;
  elapsed_ = 0.0;
  isCounting = false;
}

void GameTimer::Update() {
  if (!isCounting) return;
  if (static_cast<float>(elapsed_) != time) elapsed_ = time;  // `time` was set from outside
  elapsed_ += Time::deltaTime();
  time = static_cast<float>(elapsed_);
  // Paused, the time stands still and so does its text: format it again
  // only when the time moved, or when something else wrote the label.
  if (time == shownTime_ && timerText == shownOn_ && timerText->text() == shownText_) return;
  shownTime_ = time;
  shownOn_ = timerText;
  shownText_ = fmt::format("{:.2f}", time);
  timerText->SetText(shownText_);
}

}  // namespace gf
