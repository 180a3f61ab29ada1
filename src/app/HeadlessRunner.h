// HeadlessRunner: the game without a window or sound device, on a virtual
// clock, for tests, CI and the autopilot.
//
// Start-up: the records store, the seed, the simulated headset, the gaze kit
// and the scene loader, then the scene (exit 3 if it cannot be loaded, before
// any frame) and --start-level. Then frames of exactly 1/fps real seconds
// each until --frames or --seconds is reached, a script's `quit`, or the
// game asks to quit (with neither limit nor script, that is the only end).
// Each frame is RunSession::Step on the virtual clock. At
// the end: the `end` line, the store is closed, exit 0.
//
// Deterministic: the same scene, script and seed give the same trace byte for
// byte; nothing in the trace comes from the wall clock or from addresses.
// Never throws.
#pragma once

#include "app/Options.h"

namespace gf {

int RunHeadless(const RunOptions& options);

}  // namespace gf
