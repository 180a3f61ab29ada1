#include "engine/Time.h"

#include <algorithm>

#include "engine/Trace.h"

namespace gf {

void Time::SetTimeScale(float scale) {
  const double s = std::max(0.0, static_cast<double>(scale));
  if (s == s_timeScale) return;
  s_timeScale = s;
  Trace::TimeScale(static_cast<float>(s));
}

void Time::Reset() {
  s_deltaTime = s_time = s_unscaledDelta = s_unscaledTime = 0;
  s_accumulator = s_frameDelta = 0;
  s_timeScale = 1;
  s_fixedDelta = 0.02;
  s_frame = 0;
}

double Time::NextFrameTime(double realDelta) {
  return s_unscaledTime + std::clamp(realDelta, 0.0, kMaxFrameDelta);
}

void Time::BeginFrame(double realDelta) {
  const double dt = std::clamp(realDelta, 0.0, kMaxFrameDelta);
  ++s_frame;
  s_unscaledDelta = dt;
  s_unscaledTime += dt;
}

void Time::AdvanceScaled() {
  s_frameDelta = s_unscaledDelta * s_timeScale;
  s_deltaTime = s_frameDelta;
  s_time += s_frameDelta;
  s_accumulator += s_frameDelta;
}

void Time::BeginFixedStep() {
  s_deltaTime = s_fixedDelta;
  s_accumulator -= s_fixedDelta;
}

void Time::EndFixedStep() { s_deltaTime = s_frameDelta; }

}  // namespace gf
