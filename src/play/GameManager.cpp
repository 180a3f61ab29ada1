#include "play/GameManager.h"

namespace gf {
void GameManager::StartLevel(int) {}
}  // namespace gf
