// RunSession: what the headless and desktop runners share around their frame
// loops, so both start, feed scripted input and end the same way.
//
//   RunSession s;
//   if (int status = s.Start(options); status != kExitOk) return status;
//   loop: if (!s.BeforeFrame(frameTime)) break;   // script and autopilot
//         Engine::Frame(dt);  s.AfterFrame();      // traces phase changes
//   s.Finish(frames);                              // `end`, unload, close
//
// Start: the input script (exit 2 on a bad line), the trace sink (exit 2),
// the records store, the seed, the simulated headset (present unless
// --no-headset), the gaze kit and the scene loader, then the scene (exit 3
// if it cannot be loaded, before any frame) and --start-level. BeforeFrame
// takes `frameTime`, the real time the coming frame's clock will read: a key
// pressed by the script is released again a frame later, due commands run in
// order, then the autopilot steps. It returns false (after tracing `quit`)
// when the script says quit.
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

class RunSession {
 public:
  RunSession();
  ~RunSession();
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  int Start(const RunOptions& options);
  bool BeforeFrame(double frameTime);
  void AfterFrame();
  void Finish(int64_t frames);

  void SetAutopilot(bool on);
  bool autopilotOn() const;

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
