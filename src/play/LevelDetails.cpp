#include "play/LevelDetails.h"

namespace gf {
// Registered with the scene loader once it lands; the type itself is header-only.
}  // namespace gf
