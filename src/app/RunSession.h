// RunSession: the one frame loop of every runner (headless, desktop window,
// browser). A runner supplies only a Platform (how it polls, renders and
// presents) and calls Step once a frame:
//
//   RunSession s;
//   if (int status = s.Start(options); status != kExitOk) return status;
//   while (s.Step(platform)) {}        // or once per browser animation frame
//   s.Finish();                        // `end`, unload, close
//
// Start: the input script (exit 2 on a bad line), the trace sink (exit 2),
// the records store, the seed, the simulated headset (present unless
// --no-headset), the gaze kit and the scene loader, then the scene (exit 3
// if it cannot be loaded, before any frame) and --start-level.
//
// Step, one frame:
//   1. the run ends here (false) at --frames, at --seconds, or when the game
//      has asked to quit;
//   2. the platform polls its input and says how much real time has passed
//      (false: the window was closed);
//   3. the frame's time is asked of Time (Time::NextFrameTime); a key the
//      script pressed last frame is released, the script's due commands run
//      in order (a `quit` traces `quit` and ends the run), then the autopilot
//      steps;
//   4. Engine::Frame (its own order is in engine/Engine.h);
//   5. --start-level once the scene has had its first frame; `state` is
//      traced when the game's phase changed;
//   6. the platform renders (false: the run ends after this frame, as after
//      a screenshot) and presents.
//
// Owned by one runner for one run. Never throws; messages go to stderr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/InputScript.h"
#include "app/Options.h"

namespace gf {

// What a runner brings to the frame loop.
class Platform {
 public:
  virtual ~Platform() = default;
  // Feeds this frame's input to HeadsetDevice and Input and sets `realDelta`
  // to the real seconds since the last frame; false ends the run.
  virtual bool Poll(double& realDelta) = 0;
  // Draws the frame that has just run; false ends the run after it.
  virtual bool Render() { return true; }
  virtual void Present() {}
};

class RunSession {
 public:
  RunSession();
  ~RunSession();
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  int Start(const RunOptions& options);
  bool Step(Platform& platform);  // one frame; false once the run is over
  void Finish();
  int64_t frames() const;
  bool autopilotOn() const;  // the built-in player flies the head

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The program's state as a fresh process has it before its first scene:
// seeded random, clocks, keys, the simulated headset, the game's phase, and
// the frame loop's gaze poller and scene loader. For the runners, and for
// tests and benchmarks that play the game in process.
void ResetProgramState(uint64_t seed, bool headsetPresent);

// Error lines of the program: "gazeflight: " and the message.
void PrintError(const std::string& message);

}  // namespace gf
