// Time: the game's clocks, advanced by the frame loop and read by everyone.
//
// `time`/`deltaTime` are scaled game time (they stand still at time scale 0);
// `unscaledTime`/`unscaledDeltaTime` are real time. Inside FixedUpdate
// `deltaTime` reads the fixed step length. Clocks are kept in double inside so
// an hour of play does not drift; the game reads 32-bit floats.
#pragma once

#include <cstdint>

namespace gf {

class Time {
 public:
  static float deltaTime() { return static_cast<float>(S().deltaTime); }
  static float time() { return static_cast<float>(S().time); }
  static double timePrecise() { return S().time; }
  static float unscaledDeltaTime() { return static_cast<float>(S().unscaledDelta); }
  static float unscaledTime() { return static_cast<float>(S().unscaledTime); }
  static double unscaledTimePrecise() { return S().unscaledTime; }
  static float fixedDeltaTime() { return static_cast<float>(S().fixedDelta); }
  static float timeScale() { return static_cast<float>(S().timeScale); }
  static void SetTimeScale(float scale);
  static int64_t frameCount() { return S().frame; }

  static constexpr double kMaxFrameDelta = 0.1;  // a stall is not a teleport

  // What unscaledTime will read once a frame of `realDelta` real seconds has
  // begun: runners hand it to whatever must act at the frame's own time (the
  // input script, the autopilot) before the frame runs.
  static double NextFrameTime(double realDelta);

  // Frame loop only. A frame begins in two parts: BeginFrame counts it and
  // advances the real clocks; AdvanceScaled, once input has been handled,
  // gives the scaled clocks the frame's share at the time scale input left.
  static void Reset();
  static void BeginFrame(double realDelta);
  static void AdvanceScaled();
  static void BeginFixedStep();
  static void EndFixedStep();
  static double& FixedAccumulator() { return S().accumulator; }

  // A runtime's clocks (engine/Runtime.h).
  struct State {
    double deltaTime = 0, time = 0, unscaledDelta = 0, unscaledTime = 0, fixedDelta = 0.02, timeScale = 1,
           accumulator = 0, frameDelta = 0;
    int64_t frame = 0;
  };

 private:
  friend class Runtime;
  // This thread's current runtime's clocks. The readers above run many times a frame,
  // so they reach the clocks through a pointer the runtime keeps, inline.
  static State& S() { return s_state ? *s_state : Fallback(); }
  static State& Fallback();  // no runtime is current: Runtime::current() says so
  static inline thread_local State* s_state = nullptr;
};

}  // namespace gf
