#include "play/GameTimer.h"

#include <fmt/format.h>

#include "engine/Render.h"
#include "engine/SceneIO.h"
#include "engine/Time.h"

namespace gf {

GF_COMPONENT(GameTimer);

void GameTimer::ResetTimer() {
  time = 0.f;
  isCounting = false;
}

void GameTimer::Update() {
  if (!isCounting) return;
  time += Time::deltaTime();
  timerText->SetText(fmt::format("{:.2f}", time));
}

}  // namespace gf
