// LevelManager: the level roster. Entry i of `level` is level number i+1;
// a level is the subtree below its LevelDetails' object.
//
// Owned by the scene (on the GameManager object). It shows and hides levels
// by activating and deactivating their objects; it never creates or destroys
// one, and it never changes a child's own active flag when hiding a level.
#pragma once

#include <array>
#include <vector>

#include "engine/Component.h"

namespace gf {

class LevelDetails;

class LevelManager : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_REQUIRED(std::vector<LevelDetails*>, level);

  // Shows level i (1-based) with every object below it, so each collectible
  // is enabled, and registers, exactly once.
  void ActivateLevel(int i);
  // Hides level i (1-based) by its root alone.
  void DeactivateLevel(int i);
  // Medal times of roster position i (0-based, unlike the two above).
  std::array<float, 3> GetGoldSilverBronzeScores(int i) const;
  GF_FIELDS_END;
};

}  // namespace gf
