// RunComponents: the component types of the level run itself (the hub of a
// level and its time trial), registered for scene files under their class
// names. One call, made when a runtime is built for the game
// (game/GameRuntime.h); calling it again does nothing.
#pragma once

namespace gf {

void RegisterRunComponents();

}  // namespace gf
