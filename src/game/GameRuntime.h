// GameRuntime: a runtime built for the game. Every module's component types
// are registered (one call each), and the gaze kit (GazeKit, with the
// simulated headset present or not) and the game's phase (GameState) are
// attached as its systems. The runners, the game's benchmarks and the tests
// build theirs here; dropping it ends the run's state whole.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Runtime.h"

namespace gf {

// The component types of the engine, the gaze kit, play, flight and menus.
void RegisterGameComponents();

std::unique_ptr<Runtime> MakeGameRuntime(uint64_t seed = 12345, bool headsetPresent = true);

}  // namespace gf
