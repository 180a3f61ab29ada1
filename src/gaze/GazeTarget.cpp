/*
 * Passes a target being disabled to Gaze::Forget, ending its gaze.
 */
#include "gaze/GazeTarget.h"

#include "gaze/Gaze.h"

namespace gf {

void GazeTarget::OnDisable() { Gaze::Forget(this); }

}  // namespace gf
