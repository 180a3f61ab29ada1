#include "play/LevelDetails.h"

#include "engine/SceneIO.h"

namespace gf {

GF_COMPONENT(LevelDetails);

}  // namespace gf
