// GameManager: the hub of a level. It starts a level by number, counts its
// collectibles, runs the round loop (start screen, play, finish screen),
// hands the finish time to the records, toggles pause and goes back to the
// menu by reloading the scene.
//
// Owned by the scene: exactly one, on an object tagged "GameManager" that
// also carries the audio source the collectibles play their sounds on.
// `gameState()` is the run's phase (kNoLevel 0, kPlaying 1, kFinished 2,
// the numbers the trace's `state` line shows), kept by the runtime as the
// game's system (GameState): it is the one piece of the game's state that
// outlives a scene reload.
// It never creates or destroys objects and sets the time scale only to
// pause (0) and resume (1).
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Routine.h"
#include "engine/Runtime.h"

namespace gf {

class AudioClip;
class AudioSource;
class CameraController;
class GameMenuManager;
class GameTimer;
class HeadsetInput;
class LevelManager;
class ScreenFader;
class Text;
class TimeTrial;

// The game's state in a runtime (engine/Runtime.h), beside the scene.
class GameState : public System {
 public:
  int phase = 0;
};

class GameManager : public Component {
 public:
  int score = 0;  // configuration only
  float timeScore = 0.f;
  // The run's phases, as gameState() holds them.
  enum Phase : int { kNoLevel = 0, kPlaying = 1, kFinished = 2 };
  static int& gameState();
  int objectsToCollect = 0;
  int objectsCollected = 0;
  int currentLevel = 0;
  std::string sceneToLoad;
  const AudioClip* victorySound = nullptr;
  float runTime() const;  // the stopwatch of the run in play

 private:
  AudioSource* audioSource = nullptr;
  GameObject* velocityMarkerParent = nullptr;
  Transform* cameraDummy = nullptr;
  HeadsetInput* m_VRInput = nullptr;
  ScreenFader* cameraFade = nullptr;
  CameraController* cameraController = nullptr;

 public:
  LevelManager* levelManager = nullptr;

 private:
  GameMenuManager* gameMenuManager = nullptr;
  // Configuration only, never read: held as a plain component so the level
  // run does not depend on the main menu.
  Component* mainMenuManager = nullptr;
  GameTimer* gameTimer = nullptr;
  GameObject* GUIArrows = nullptr;
  Text* objectsToCollectText = nullptr;
  Text* timerText = nullptr;
  // The ghost, the splits and the per-level counts; optional, a scene
  // without it plays the level run alone.
  TimeTrial* timeTrial = nullptr;
  Vec3 cameraStartPosition{0.f};
  Vec3 cameraStartRotation{0.f};
  bool gameIsRunning = true;

 public:
  void StartLevel(int levelNumber);
  // The scene's GameManager (on the active object tagged "GameManager"), or null.
  static GameManager* Find();
  void AddCollectibleObject();
  void ObjectCollected();
  void EvaluateScore();
  Routine RestartGame();
  void PauseGame();
  // Pauses a level in play (never resumes one): the player is not looking.
  void HandleFocusLost();
  // Starts the paused level over at once: time runs again, the start screen
  // comes up with the count and the stopwatch at 0, and the scene stays.
  // Does nothing unless a level is being played and is paused.
  void RestartLevel();

  void OnEnable() override;
  void Start() override;
  void Update() override;

  bool isRunning() const { return gameIsRunning; }

  template <class V>
  void Fields(V& v) {
    v("score", score);
    v("timeScore", timeScore);
    v("objectsToCollect", objectsToCollect);
    v("objectsCollected", objectsCollected);
    v("currentLevel", currentLevel);
    v("sceneToLoad", sceneToLoad);
    v("victorySound", victorySound);
    v("audioSource", audioSource, kRequired);
    v("velocityMarkerParent", velocityMarkerParent, kRequired);
    v("cameraDummy", cameraDummy, kRequired);
    v("m_VRInput", m_VRInput, kRequired);
    v("cameraFade", cameraFade, kRequired);
    v("cameraController", cameraController, kRequired);
    v("levelManager", levelManager, kRequired);
    v("gameMenuManager", gameMenuManager, kRequired);
    v("mainMenuManager", mainMenuManager);
    v("gameTimer", gameTimer, kRequired);
    v("GUIArrows", GUIArrows, kRequired);
    v("objectsToCollectText", objectsToCollectText, kRequired);
    v("timerText", timerText, kRequired);
    v("timeTrial", timeTrial);
    v("cameraStartPosition", cameraStartPosition);
    v("cameraStartRotation", cameraStartRotation);
    v("gameIsRunning", gameIsRunning);
  }

 private:
  Routine GameLoop();
  Routine RoundStarting();
  Routine RoundPlaying();
  Routine RoundEnding();
  void GoToMenu();
  void ShowCount();
  void ShowHud(bool shown);
};

}  // namespace gf
