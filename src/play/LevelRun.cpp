/*
 * Finds the phase through whichever runtime is current at the call.
 */
#include "play/LevelRun.h"

namespace gf {

int& LevelRun::gameState() { return Runtime::current().Get<GameState>().phase; }

}  // namespace gf
