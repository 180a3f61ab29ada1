// GameRuntime: a runtime built for the game from its modules, one per
// layer, in dependency order: the engine, the gaze kit, flight, the level
// run, the menus and the board's rules. Each declares its component types
// and settings once for the process and attaches its systems (the gaze kit
// with the simulated headset present or not, the game's phase). The
// runners, the game's benchmarks and the tests build theirs here; dropping
// it ends the run's state whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "engine/Module.h"
#include "engine/Runtime.h"

namespace gf {

// The game's modules, in the order they are declared and attached.
std::span<const Module* const> GameModules();
// Declares every module of the game (component types, settings).
void DeclareGameModules();

std::unique_ptr<Runtime> MakeGameRuntime(uint64_t seed = 12345, bool headsetPresent = true);

}  // namespace gf
