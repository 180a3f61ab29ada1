#include "gaze/GazeTarget.h"

#include "engine/SceneIO.h"
#include "gaze/Gaze.h"

namespace gf {

GF_COMPONENT(GazeTarget);

void GazeTarget::OnDisable() { Gaze::Forget(this); }

}  // namespace gf
