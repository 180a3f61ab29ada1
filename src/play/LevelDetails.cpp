#include "play/LevelDetails.h"

#include "engine/scene/SceneIO.h"

namespace gf {}  // namespace gf
