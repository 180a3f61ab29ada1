// LevelDetails: one level's number, name and gold, silver and bronze times.
//
// Sits on the root object of a level; the level roster (LevelManager) lists
// them in level order, and the score records file results under
// `levelNumber`, so the scene must give entry i of the roster levelNumber i+1.
// Plain data: it never acts on its own and no code writes it.
#pragma once

#include <string>

#include "engine/Component.h"

namespace gf {

class LevelDetails : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(int, levelNumber) = 0;
  GF_FIELD(float, goldTimeScore) = 0.f;    // seconds; at or below earns gold
  GF_FIELD(float, silverTimeScore) = 0.f;  // at or below (and above gold) earns silver
  GF_FIELD(float, bronzeTimeScore) = 0.f;  // at or below (and above silver) earns bronze
  GF_FIELD(std::string, levelName);        // what the start screen calls it; may be empty
  GF_FIELDS_END;
};

}  // namespace gf
