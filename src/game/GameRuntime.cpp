#include "game/GameRuntime.h"

#include "board/BoardModule.h"
#include "engine/EngineModule.h"
#include "flight/FlightModule.h"
#include "game/RunComponents.h"
#include "gaze/GazeKit.h"
#include "gaze/GazeModule.h"
#include "menus/MenuModule.h"
#include "play/PlayModule.h"

namespace gf {

namespace {

// The level run's own layer: the hub of a level and its time trial, which
// drive flight and the menus; it declares no setting and keeps no system.
const Module& RunModule() {
  static const Module m{"game", [] { RegisterRunComponents(); }, nullptr};
  return m;
}

}  // namespace

std::span<const Module* const> GameModules() {
  static const Module* const modules[] = {&EngineModule(), &GazeModule(),  &FlightModule(), &PlayModule(),
                                          &MenuModule(),   &BoardModule(), &RunModule()};
  return modules;
}

void DeclareGameModules() { DeclareModules(GameModules()); }

std::unique_ptr<Runtime> MakeGameRuntime(uint64_t seed, bool headsetPresent) {
  DeclareGameModules();
  auto runtime = std::make_unique<Runtime>(seed);
  for (const Module* m : GameModules())
    if (m->attach) m->attach(*runtime);
  runtime->Get<GazeKit>().device.present = headsetPresent;
  return runtime;
}

}  // namespace gf
