#include "game/GameManager.h"

#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/render/Render.h"
#include "flight/CameraController.h"
#include "game/TimeTrial.h"
#include "gaze/HeadsetInput.h"
#include "gaze/ScreenFader.h"
#include "gaze/SelectionBar.h"
#include "menus/GameMenuManager.h"
#include "play/Board.h"
#include "play/GameTimer.h"
#include "play/HighScoreManager.h"
#include "play/LevelManager.h"

namespace gf {

GameManager* GameManager::Find() {
  GameObject* o = Scene::FindWithTag("GameManager");
  return o ? o->GetComponent<GameManager>() : nullptr;
}

float GameManager::runTime() const { return gameTimer->time; }

void GameManager::OnEnable() {
  Connect(m_VRInput->OnCancel, &GameManager::PauseGame);
  Connect(m_VRInput->OnFocusLost, &GameManager::HandleFocusLost);
}

void GameManager::Start() {
  cameraStartPosition = cameraDummy->position();
  cameraStartRotation = cameraDummy->eulerAngles();
  velocityMarkerParent->SetActive(false);
}

void GameManager::Update() {
  if (Input::GetKeyDown("p")) PauseGame();
  if (Input::GetKeyDown("r")) RestartLevel();
}

void GameManager::StartLevel(int levelNumber) {
  // A number from outside the roster (a typo on the command line, a level
  // card for a level the scene lacks) must not index past it.
  if (levelNumber < 1 || levelNumber > static_cast<int>(levelManager->level.size())) {
    Debug::Warning("there is no level " + std::to_string(levelNumber) + " to start; the scene has " +
                   std::to_string(levelManager->level.size()));
    return;
  }
  objectsToCollect = 0;
  objectsCollected = 0;
  currentLevel = levelNumber;
  levelManager->ActivateLevel(levelNumber);
  gameState() = kNoLevel;
  StartRoutine(GameLoop());
  cameraFade->FadeIn(false);
  cameraDummy->SetPosition(cameraStartPosition);
  cameraDummy->SetRotation(math::Euler(cameraStartRotation));
}

Routine GameManager::GameLoop() {
  co_await StartRoutine(RoundStarting());
  co_await StartRoutine(RoundPlaying());
  co_await StartRoutine(RoundEnding());
}

Routine GameManager::RoundStarting() {
  gameMenuManager->UpdateScores(currentLevel);
  gameMenuManager->FadeInStartCanvas();
  objectsToCollectText->gameObject().SetActive(false);
  timerText->gameObject().SetActive(false);
  // The bar is emptied as the wait begins, so a replay needs a fresh fill.
  co_await StartRoutine(gameMenuManager->startSlider->WaitUntilFilled());
  gameMenuManager->FadeOutStartCanvas();
  gameState() = kPlaying;
}

Routine GameManager::RoundPlaying() {
  GUIArrows->SetActive(false);
  cameraController->StartMoving();
  objectsToCollectText->gameObject().SetActive(true);
  timerText->gameObject().SetActive(true);
  gameTimer->StartTimer();
  if (timeTrial) timeTrial->BeginRun(currentLevel);
  velocityMarkerParent->SetActive(true);
  while (gameState() == kPlaying) co_await NextFrame{};
  if (timeTrial) timeTrial->EndPlay();
  cameraFade->FadeOut(false);
  gameTimer->StopTimer();
  timeScore = gameTimer->time;
  co_await WaitForSeconds{2.f};
  velocityMarkerParent->SetActive(false);
  objectsToCollectText->gameObject().SetActive(false);
  timerText->gameObject().SetActive(false);
  gameState() = kFinished;
}

Routine GameManager::RoundEnding() {
  EvaluateScore();
  gameTimer->ResetTimer();
  cameraController->StopMoving();
  cameraController->MoveToFinishPerspective();
  cameraFade->FadeIn(false);
  gameMenuManager->FadeInFinishCanvas();
  GUIArrows->SetActive(true);
  levelManager->DeactivateLevel(currentLevel);
  while (!gameMenuManager->finishBarFilled) co_await NextFrame{};
  if (gameMenuManager->replayBarFilled) {
    gameMenuManager->FadeOutFinishCanvas();
    cameraFade->FadeOut(false);
    co_await WaitForSeconds{2.f};
    gameMenuManager->Reset();
    // Starts a new loop from inside this one; the old loop just runs out.
    StartLevel(currentLevel);
  }
  if (gameMenuManager->GoToMenuBarFilled) GoToMenu();
}

void GameManager::GoToMenu() {
  gameState() = kNoLevel;
  StartRoutine(RestartGame());
}

Routine GameManager::RestartGame() {
  cameraFade->FadeOut(false);
  co_await WaitForSeconds{1.f};
  SceneManager::LoadScene(sceneToLoad);
}

void GameManager::ShowCount() {
  objectsToCollectText->SetText(std::to_string(objectsCollected) + "/" + std::to_string(objectsToCollect));
}

void GameManager::AddCollectibleObject() {
  ++objectsToCollect;
  ShowCount();
}

void GameManager::ObjectCollected() {
  ++objectsCollected;
  ShowCount();
  if (timeTrial) timeTrial->Pickup(objectsCollected, objectsCollected >= objectsToCollect);
  if (objectsCollected >= objectsToCollect) gameState() = kFinished;
}

void GameManager::EvaluateScore() {
  const bool newBest = HighScoreManager::NewHighScore(timeScore, *levelManager->level[currentLevel - 1]);
  // In this same frame, so the best time and its ghost are committed together.
  if (timeTrial) timeTrial->RunFinished(timeScore, newBest);
  if (newBest)
    if (Board* board = Board::Find()) board->RunBecameBest(currentLevel);
  if (newBest) {
    Debug::Log("new high score");
    audioSource->clip = victorySound;
    audioSource->Play();
  }
  gameMenuManager->UpdateScores(currentLevel);
  gameMenuManager->ShowNewBest(newBest);
  gameMenuManager->ShowRunMedal(HighScoreManager::MedalFor(timeScore, *levelManager->level[currentLevel - 1]));
}

// The count and the stopwatch hang in the view, so they would draw over the
// pause screen's bars: they step aside while it is up.
void GameManager::ShowHud(bool shown) {
  objectsToCollectText->gameObject().SetActive(shown);
  timerText->gameObject().SetActive(shown);
}

void GameManager::RestartLevel() {
  if (gameState() != kPlaying || gameIsRunning) return;
  // The round loop and the start bar's wait go.
  StopAllRoutines();
  gameIsRunning = true;
  Time::SetTimeScale(1.f);
  gameMenuManager->HidePauseCanvas();
  gameTimer->ResetTimer();
  cameraController->StopMoving();
  velocityMarkerParent->SetActive(false);
  if (timeTrial) timeTrial->Abandon();
  // The start screen may still be fading out (a restart just after the
  // start): left running, that fade would hide the new start screen.
  gameMenuManager->HideStartCanvasNow();
  // Off and on again, so every collectible, taken or not, registers once.
  levelManager->DeactivateLevel(currentLevel);
  StartLevel(currentLevel);
}

// Raised while the frame's input is polled, so the pause holds this very
// frame still: none of the time away reaches the stopwatch.
void GameManager::HandleFocusLost() {
  if (gameState() == kPlaying && gameIsRunning) PauseGame();
}

void GameManager::PauseGame() {
  if (gameState() != kPlaying) return;
  if (gameIsRunning) {
    gameIsRunning = false;
    Time::SetTimeScale(0.f);
    gameMenuManager->HideStartCanvasNow();  // a fade-out held still would sit over the pause screen
    gameMenuManager->ShowPauseCanvas();
    GUIArrows->SetActive(true);
    ShowHud(false);
  } else {
    gameIsRunning = true;
    Time::SetTimeScale(1.f);
    gameMenuManager->HidePauseCanvas();
    GUIArrows->SetActive(false);
    ShowHud(true);
  }
}

}  // namespace gf
