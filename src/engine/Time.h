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
  static float deltaTime() { return static_cast<float>(s_deltaTime); }
  static float time() { return static_cast<float>(s_time); }
  static double timePrecise() { return s_time; }
  static float unscaledDeltaTime() { return static_cast<float>(s_unscaledDelta); }
  static float unscaledTime() { return static_cast<float>(s_unscaledTime); }
  static double unscaledTimePrecise() { return s_unscaledTime; }
  static float fixedDeltaTime() { return static_cast<float>(s_fixedDelta); }
  static float timeScale() { return static_cast<float>(s_timeScale); }
  static void SetTimeScale(float scale);
  static int64_t frameCount() { return s_frame; }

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
  static double& FixedAccumulator() { return s_accumulator; }

 private:
  static inline double s_deltaTime = 0, s_time = 0, s_unscaledDelta = 0,
                       s_unscaledTime = 0, s_fixedDelta = 0.02, s_timeScale = 1,
                       s_accumulator = 0, s_frameDelta = 0;
  static inline int64_t s_frame = 0;
};

}  // namespace gf
