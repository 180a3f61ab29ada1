#include "play/LevelDetails.h"

#include "engine/SceneIO.h"

namespace gf {}  // namespace gf
