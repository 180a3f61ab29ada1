// AutopilotHook: where the built-in player plugs into the runners.
//
// The autopilot sets `step` once (a static initialiser in its own source
// file will do: the pointers are constant-initialised, so the order of
// start-up does not matter). While the autopilot is on (--autopilot, or a
// script's `autopilot on`), a runner calls step(t) before every
// Engine::Frame, with t the real time the frame's clock will read; the step
// plays like a person would, through HeadsetDevice and Input only. `reset`,
// if set, is called when the autopilot is switched on.
//
// With no autopilot linked in, switching it on warns once and the run goes
// on without it.
#pragma once

namespace gf {

struct AutopilotHook {
  using Step = void (*)(double realTime);
  static inline Step step = nullptr;
  static inline void (*reset)() = nullptr;
};

}  // namespace gf
