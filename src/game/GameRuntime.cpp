#include "game/GameRuntime.h"

#include "board/BoardModule.h"
#include "engine/EngineModule.h"
#include "flight/FlightModule.h"
#include "gaze/GazeKit.h"
#include "gaze/GazeModule.h"
#include "menus/MenuModule.h"
#include "play/PlayModule.h"

namespace gf {

std::span<const Module* const> GameModules() {
  static const Module* const modules[] = {&EngineModule(), &GazeModule(), &FlightModule(),
                                          &PlayModule(),   &MenuModule(), &BoardModule()};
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
