#include "play/LevelManager.h"

#include "play/LevelDetails.h"

namespace gf {

namespace {
void CollectSubtree(GameObject* o, std::vector<GameObject*>& out) {
  out.push_back(o);
  for (GameObject* c : o->children()) CollectSubtree(c, out);
}
}  // namespace

void LevelManager::ActivateLevel(int i) {
  GameObject& root = level[i - 1]->gameObject();
  root.SetActive(true);
  // Collectibles taken in the last run are inactive by their own flag; a
  // parent comes before its children, so each one is enabled exactly once.
  std::vector<GameObject*> all;
  CollectSubtree(&root, all);
  for (GameObject* o : all) o->SetActive(true);
}

void LevelManager::DeactivateLevel(int i) { level[i - 1]->gameObject().SetActive(false); }

std::array<float, 3> LevelManager::GetGoldSilverBronzeScores(int i) const {
  const LevelDetails& d = *level[i];
  return {d.goldTimeScore, d.silverTimeScore, d.bronzeTimeScore};
}

}  // namespace gf
