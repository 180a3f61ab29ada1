// FlightComponents: the component types of flight, registered for scene
// files under their class names. One call, made when a runtime is built for
// the game (game/GameRuntime.h); calling it again does nothing.
#pragma once

namespace gf {

void RegisterFlightComponents();

}  // namespace gf
