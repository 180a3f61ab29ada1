// GameManager: the hub of a level. It starts a level by number, counts its
// collectibles, runs the round loop (start screen, play, finish screen),
// hands the finish time to the records, toggles pause and goes back to the
// menu by reloading the scene.
//
// Owned by the scene: exactly one, on an object tagged "GameManager" that
// also carries the audio source the collectibles play their sounds on.
// The layers it drives see it as their LevelRun (play/LevelRun.h), which
// holds the run's phase.
// It never creates or destroys objects and sets the time scale only to
// pause (0) and resume (1).
#pragma once

#include <string>

#include "engine/Math.h"
#include "engine/Routine.h"
#include "play/LevelRun.h"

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

class GameManager : public LevelRun {
 public:
  GF_FIELDS_BEGIN;
  GF_FIELD(int, score) = 0;  // configuration only
  GF_FIELD(float, timeScore) = 0.f;
  GF_FIELD(int, objectsToCollect) = 0;
  GF_FIELD(int, objectsCollected) = 0;
  GF_FIELD(int, currentLevel) = 0;
  GF_FIELD(std::string, sceneToLoad);
  GF_FIELD(const AudioClip*, victorySound) = nullptr;
  int levelNumber() const override { return currentLevel; }
  LevelManager* levelRoster() const override { return levelManager; }
  float runTime() const override;

 private:
  GF_REQUIRED(AudioSource*, audioSource) = nullptr;
  GF_REQUIRED(GameObject*, velocityMarkerParent) = nullptr;
  GF_REQUIRED(Transform*, cameraDummy) = nullptr;
  GF_REQUIRED(HeadsetInput*, m_VRInput) = nullptr;
  GF_REQUIRED(ScreenFader*, cameraFade) = nullptr;
  GF_REQUIRED(CameraController*, cameraController) = nullptr;

 public:
  GF_REQUIRED(LevelManager*, levelManager) = nullptr;

 private:
  GF_REQUIRED(GameMenuManager*, gameMenuManager) = nullptr;
  // Configuration only, never read: held as a plain component so the level
  // run does not depend on the main menu.
  GF_FIELD(Component*, mainMenuManager) = nullptr;
  GF_REQUIRED(GameTimer*, gameTimer) = nullptr;
  GF_REQUIRED(GameObject*, GUIArrows) = nullptr;
  GF_REQUIRED(Text*, objectsToCollectText) = nullptr;
  GF_REQUIRED(Text*, timerText) = nullptr;
  // The ghost, the splits and the per-level counts; optional, a scene
  // without it plays the level run alone.
  GF_FIELD(TimeTrial*, timeTrial) = nullptr;
  GF_FIELD(Vec3, cameraStartPosition){0.f};
  GF_FIELD(Vec3, cameraStartRotation){0.f};
  GF_FIELD(bool, gameIsRunning) = true;

 public:
  void StartLevel(int levelNumber) override;
  // The scene's GameManager (on the active object tagged "GameManager"), or null.
  static GameManager* Find();
  void AddCollectibleObject() override;
  void ObjectCollected() override;
  void EvaluateScore();
  Routine RestartGame() override;
  void PauseGame() override;
  // Pauses a level in play (never resumes one): the player is not looking.
  void HandleFocusLost();
  // Starts the paused level over at once: time runs again, the start screen
  // comes up with the count and the stopwatch at 0, and the scene stays.
  // Does nothing unless a level is being played and is paused.
  void RestartLevel() override;

  void OnEnable() override;
  void Start() override;
  void Update() override;

  bool isRunning() const { return gameIsRunning; }
  GF_FIELDS_END;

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
