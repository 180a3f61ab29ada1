// Medals as the menus show them: a tier's name and colour, for the finish
// screen and the level-select cards. Tiers are HighScoreManager's: 3 gold,
// 2 silver, 1 bronze, anything else none.
#pragma once

#include "engine/Math.h"

namespace gf {

inline const char* MedalName(int tier) {
  switch (tier) {
    case 3: return "Gold";
    case 2: return "Silver";
    case 1: return "Bronze";
    default: return "No medal";
  }
}

inline Color MedalColor(int tier) {
  switch (tier) {
    case 3: return {1.00f, 0.80f, 0.25f, 1.f};
    case 2: return {0.80f, 0.84f, 0.90f, 1.f};
    case 1: return {0.85f, 0.52f, 0.28f, 1.f};
    default: return {0.62f, 0.66f, 0.74f, 1.f};
  }
}

}  // namespace gf
