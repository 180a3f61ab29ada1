/*
 * Advances the current runtime's clocks: BeginFrame, then AdvanceScaled, then fixed steps, which
 * borrow deltaTime until EndFixedStep restores the frame's.
 */
#include "engine/Time.h"

#include <algorithm>

#include "engine/Runtime.h"
#include "engine/Trace.h"

namespace gf {

Time::State& Time::Fallback() { return Runtime::current().time; }

void Time::SetTimeScale(float scale) {
  // A negative or NaN scale becomes 0, and an unchanged one leaves no trace event.
  const double s = std::max(0.0, static_cast<double>(scale));
  if (s == S().timeScale) return;
  S().timeScale = s;
  Trace::TimeScale(static_cast<float>(s));
}

void Time::Reset() { S() = {}; }

// Must clamp as BeginFrame does: a 0.5 s stall adds 0.1 s in both.
double Time::NextFrameTime(double realDelta) { return S().unscaledTime + std::clamp(realDelta, 0.0, kMaxFrameDelta); }

void Time::BeginFrame(double realDelta) {
  State& c = S();
  const double dt = std::clamp(realDelta, 0.0, kMaxFrameDelta);
  ++c.frame;
  c.unscaledDelta = dt;
  c.unscaledTime += dt;
}

void Time::AdvanceScaled() {
  State& c = S();
  c.frameDelta = c.unscaledDelta * c.timeScale;
  c.deltaTime = c.frameDelta;
  c.time += c.frameDelta;
  c.accumulator += c.frameDelta;
}

void Time::BeginFixedStep() {
  State& c = S();
  c.deltaTime = c.fixedDelta;
  c.accumulator -= c.fixedDelta;
}

void Time::EndFixedStep() { S().deltaTime = S().frameDelta; }

}  // namespace gf
