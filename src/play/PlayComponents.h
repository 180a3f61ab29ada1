// PlayComponents: the component types of play (the level's pieces: its
// roster and details, the stopwatch, the collectibles), registered for scene
// files under their class names. One call, made when a runtime is built for
// the game (game/GameRuntime.h); calling it again does nothing.
#pragma once

namespace gf {

void RegisterPlayComponents();

}  // namespace gf
