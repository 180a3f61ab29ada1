// GameRuntime: a runtime built for the game from its modules, one per
// layer: the engine, the gaze kit, flight, play, the menus, the board's
// rules and the level run. That is the layers' own order but for flight,
// which stands on play and is declared before it so the settings keep the
// order the file, the table and the flags always listed them in (flight
// attaches no system, so nothing else follows the list). Each declares its component types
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
