#include "play/LevelDetails.h"

namespace gf {}  // namespace gf
