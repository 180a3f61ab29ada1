// Placeholder: the level-play controller lands with the level run.
#pragma once

#include "engine/Component.h"

namespace gf {

class GameManager : public Component {
 public:
  static inline int gameState = 0;
  void StartLevel(int levelNumber);
  // The scene's GameManager (on the active object tagged "GameManager"), or null.
  static GameManager* Find();
  template <class V>
  void Fields(V&) {}
};

}  // namespace gf
