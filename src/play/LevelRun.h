// LevelRun: the level run as the layers below the game see it. The ship
// reads the run's phase (thrust only while a level is played), the
// collectibles report themselves to it, and the screens show its level and
// hand it the player's choices (start, pause, restart, back to the menu).
// The game's GameManager (game/GameManager.h) is the one that runs it; the
// scene's fields that point at it name this, so flight and menus never
// reach the layer that drives them.
//
// `gameState()` is the run's phase (kNoLevel 0, kPlaying 1, kFinished 2,
// the numbers the trace's `state` line shows), kept by the runtime as the
// game's system (GameState): it is the one piece of the game's state that
// outlives a scene reload.
#pragma once

#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/Runtime.h"

namespace gf {

class LevelManager;

// The game's state in a runtime (engine/Runtime.h), beside the scene.
class GameState : public System {
 public:
  int phase = 0;
};

class LevelRun : public Component {
 public:
  // The run's phases, as gameState() holds them.
  enum Phase : int { kNoLevel = 0, kPlaying = 1, kFinished = 2 };
  static int& gameState();

  virtual int levelNumber() const = 0;            // the level started last, from 1
  virtual LevelManager* levelRoster() const = 0;  // every level of the scene
  virtual float runTime() const = 0;              // the stopwatch of the run in play

  virtual void StartLevel(int levelNumber) = 0;
  virtual void PauseGame() = 0;  // toggles; ignored outside a level in play
  // Starts the paused level over at once (nothing unless one is paused).
  virtual void RestartLevel() = 0;
  // Back to the main menu; run as a routine of the caller's.
  virtual Routine RestartGame() = 0;

  virtual void AddCollectibleObject() = 0;
  virtual void ObjectCollected() = 0;
};

}  // namespace gf
