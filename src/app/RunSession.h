// RunSession: the one frame loop of every runner (headless, desktop window,
// browser). A runner supplies only a Platform (how it polls, renders and
// presents) and calls Step once a frame:
//
//   RunSession s;
//   if (int status = s.Start(options, platform); status != kExitOk) return status;
//   while (s.Step(platform)) {}        // or once per browser animation frame
//   return s.Finish();                 // `end`, unload, close; the exit status
//
// Start: the run's own runtime (game/GameRuntime.h: the seed, the gaze kit,
// the simulated headset, present unless --no-headset), the input script
// (exit 2 on a bad line), the trace sink (exit 2), the records store and
// settings, the platform's devices (Platform::Open), then the scene (exit 3
// if it cannot be loaded, before any frame) and --start-level. The runtime
// is current from Start until the session is dropped, which drops it whole.
//
// Step, one frame:
//   1. the run ends here (false) at --frames, at --seconds, when the game
//      has asked to quit, or when a shutdown signal came (traced as
//      `signal` with its name);
//   2. the platform polls its input and says how much real time has passed
//      (false: the window was closed);
//   3. the frame's time is asked of Time (Time::NextFrameTime); a key the
//      script pressed last frame is released, the script's due commands run
//      in order (a `quit` traces `quit` and ends the run), then the autopilot
//      steps;
//   4. Engine::Frame (its own order is in engine/Engine.h);
//   5. --start-level once the scene has had its first frame; `state` is
//      traced when the game's phase changed;
//   6. the trace's lines of the frame are written out (a failed write ends
//      the run with exit status 4);
//   7. the platform renders (false: the run ends after this frame, as after
//      a screenshot) and presents.
//
// Finish returns the run's exit status: 128 + the signal's number after a
// shutdown signal, else 4 when the trace could not be written, else what a
// runner gave Fail (a screenshot that could not be saved), else 0.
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
  // Once the run's runtime exists and before its scene loads: devices the
  // runtime should own (the window's sound) are opened here.
  virtual void Open() {}
  // Feeds this frame's input to HeadsetDevice and Input and sets `realDelta`
  // to the real seconds since the last frame; false ends the run.
  virtual bool Poll(double& realDelta) = 0;
  // Draws the frame that has just run; false ends the run after it.
  virtual bool Render() { return true; }
  virtual void Present() {}
  // The player asked to share the best run of `level` (the finish screen's
  // Share bar), whose ghost code is `code`: hand it on as this platform can
  // and say, in a few words for the screen, what became of it. Without a
  // clipboard, it names the command that prints the code.
  virtual std::string Share(int level, const std::string& code);
};

class RunSession {
 public:
  RunSession();
  ~RunSession();
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  int Start(const RunOptions& options, Platform& platform);
  bool Step(Platform& platform);  // one frame; false once the run is over
  int Finish();
  void Fail(int status);  // the run ends badly; the first status given stays
  int64_t frames() const;
  bool autopilotOn() const;  // the built-in player flies the head

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Error lines of the program: "gazeflight: " and the message.
void PrintError(const std::string& message);

}  // namespace gf
