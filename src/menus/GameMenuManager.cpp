#include "menus/GameMenuManager.h"

#include <fmt/format.h>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/render/Render.h"
#include "gaze/HeadsetDevice.h"
#include "gaze/PanelFader.h"
#include "gaze/SelectionBar.h"
#include "menus/Medals.h"
#include "menus/PressWords.h"
#include "play/HighScoreManager.h"
#include "play/LevelDetails.h"
#include "play/LevelManager.h"
#include "play/LevelRun.h"

namespace gf {

namespace {
std::string F2(float v) { return fmt::format("{:.2f}", v); }

std::string AchievementTimes(const LevelDetails& d) {
  return "Achievement Times\nGold: " + F2(d.goldTimeScore) + "\nSilver:  " + F2(d.silverTimeScore) +
         "\nBronze:  " + F2(d.bronzeTimeScore) + "\n";
}
}  // namespace

void GameMenuManager::OnEnable() {
  Connect(replaySlider->BarFilled, &GameMenuManager::HandleReplayBarFilled);
  Connect(goToMenuSlider->BarFilled, &GameMenuManager::HandleGoToMenuBarFilled);
  Connect(resumeSlider->BarFilled, &GameMenuManager::HandleResumeBarFilled);
  Connect(pauseGoToMenuSlider->BarFilled, &GameMenuManager::HandlePauseMenuBarFilled);
  if (pauseRestartSlider) Connect(pauseRestartSlider->BarFilled, &GameMenuManager::HandlePauseRestartBarFilled);
}

void GameMenuManager::Start() {
  startScreenFader->SetInvisible();
  finishScreenFader->SetInvisible();
}

void GameMenuManager::UpdateScores(int levelNumber) {
  // The medal times follow the level being run, whatever number is passed.
  currentLevelDetails = gameManager->levelRoster()->level[gameManager->levelNumber() - 1];
  const std::string medals = AchievementTimes(*currentLevelDetails);
  startHighScore->SetText("Current Highscore: " + F2(HighScoreManager::GetHighScore(levelNumber)));
  achievementTimesText->SetText(medals);
  finishCurrentScore->SetText("Current Time: " + F2(HighScoreManager::GetCurrentScore()));
  finishHighScore->SetText("Best Time: " + F2(HighScoreManager::GetHighScore(levelNumber)));
  finishAchievementTimesText->SetText(medals);
  // A newcomer's lesson until the level's first finish; a reset of the
  // scores brings it back with the rest. Decided here, as the start screen
  // opens and again once a run is recorded.
  lessonRun_ = gameManager->levelNumber() == lessonLevel && HighScoreManager::GetHighScore(lessonLevel) <= 0.f &&
               HighScoreManager::GetFinishes(lessonLevel) == 0;
  if (startLesson) startLesson->SetText(lessonRun_ ? LessonText() : "");
  if (startLevelName) {
    const LevelDetails& d = *currentLevelDetails;
    startLevelName->SetText("Level " + std::to_string(d.levelNumber) + (d.levelName.empty() ? "" : ": " + d.levelName));
  }
}

void GameMenuManager::ShowRunMedal(int tier) {
  if (!finishMedal) return;
  finishMedal->SetText(MedalName(tier));
  finishMedal->color = MedalColor(tier);
}

void GameMenuManager::ShowNewBest(bool newBest) {
  if (finishNewBest) finishNewBest->SetText(newBest ? "New best!" : "");
}

std::string GameMenuManager::LessonText() { return FlyLesson(HeadsetDevice::button()); }

void GameMenuManager::Update() {
  // The player may pick up a pad, or put it down, while the line shows.
  if (startLesson && lessonRun_ && startCanvas->activeInHierarchy()) startLesson->SetText(LessonText());
  if (!playLesson) return;
  // Once the start screen has gone, so the line is never drawn over it.
  const bool show = lessonRun_ && LevelRun::gameState() == LevelRun::kPlaying && !startCanvas->activeInHierarchy() &&
                    gameManager->runTime() < lessonSeconds;
  playLesson->SetText(show ? LessonText() : "");
}

void GameMenuManager::FadeInStartCanvas() {
  startCanvas->SetActive(true);
  StartRoutine(startScreenFader->FadeIn());
}

void GameMenuManager::FadeOutStartCanvas() { StartRoutine(startScreenFader->FadeOut()); }

void GameMenuManager::FadeInFinishCanvas() {
  finishCanvas->SetActive(true);
  StartRoutine(finishScreenFader->FadeIn());
}

void GameMenuManager::FadeOutFinishCanvas() { StartRoutine(finishScreenFader->FadeOut()); }

void GameMenuManager::ShowPauseCanvas() {
  // Along world +Z, not the view: the pause screen sits where the level's
  // layout expects it, whichever way the player happens to look.
  pauseCanvas->transform().SetPosition(player->position() + Vec3(0.f, 0.f, 10.f));
  pauseCanvas->SetActive(true);
}

void GameMenuManager::HidePauseCanvas() { pauseCanvas->SetActive(false); }

void GameMenuManager::HideStartCanvasNow() {
  // In play the start screen's fade-out is the only fade of this
  // component's that can be running (the finish screen comes after play).
  StopAllRoutines();
  startScreenFader->SetInvisible();
  startCanvas->SetActive(false);
}

void GameMenuManager::Reset() {
  replayBarFilled = false;
  GoToMenuBarFilled = false;
  finishBarFilled = false;
}

void GameMenuManager::HandleReplayBarFilled() {
  replayBarFilled = true;
  finishBarFilled = true;
}

void GameMenuManager::HandleGoToMenuBarFilled() {
  GoToMenuBarFilled = true;
  finishBarFilled = true;
}

void GameMenuManager::HandleResumeBarFilled() { gameManager->PauseGame(); }

void GameMenuManager::HandlePauseRestartBarFilled() { gameManager->RestartLevel(); }

void GameMenuManager::HandlePauseMenuBarFilled() {
  // Time must run again first, or the restart's fade and wait never end.
  Time::SetTimeScale(1.f);
  StartRoutine(gameManager->RestartGame());
  LevelRun::gameState() = LevelRun::kNoLevel;
}

}  // namespace gf
