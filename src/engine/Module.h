// Module: what one layer brings to the game, declared in one place in that
// layer (src/flight/FlightModule.cpp, ...). A runtime built for the game is
// composed from the modules in one list (game/GameRuntime.cpp).
//
//   declare   once for the process, before any run starts: the layer's
//             component types, settings keys, sounds and meshes
//             (registries that are written once, then only read, on any
//             thread)
//   attach    each runtime built for the game: the layer's systems
#pragma once

#include <initializer_list>
#include <span>

namespace gf {

class Runtime;

struct Module {
  const char* name;
  void (*declare)();
  void (*attach)(Runtime& runtime);  // null: the layer keeps no system of its own
};

// Declares each module in the order given; a module declared before is
// declared again harmlessly (each declaration is made once).
inline void DeclareModules(std::span<const Module* const> modules) {
  for (const Module* m : modules)
    if (m->declare) m->declare();
}
inline void DeclareModules(std::initializer_list<const Module*> modules) {
  DeclareModules(std::span<const Module* const>(modules.begin(), modules.size()));
}

}  // namespace gf
