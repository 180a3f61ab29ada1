/*
 * Finds the GameManager by tag on each call, caching no pointer a scene reload could leave stale.
 */
#include "play/GameManager.h"

#include "engine/Scene.h"

namespace gf {
void GameManager::StartLevel(int) {}
GameManager* GameManager::Find() {
  GameObject* o = Scene::FindWithTag("GameManager");
  return o ? o->GetComponent<GameManager>() : nullptr;
}
}  // namespace gf
