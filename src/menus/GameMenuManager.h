// GameMenuManager: the in-level screens. It fills the start and finish
// screens' texts from the records and the level's medal times, fades those
// screens in and out, places the pause screen, and turns filled bars into
// flags the GameManager polls (finish screen) or into direct actions (pause
// screen).
//
// Owned by the scene; the fade routines it starts belong to it, not to the
// screens, so hiding a screen never cuts its fade short. It never waits for
// a fade and never clears a finish flag except through Reset.
#pragma once

#include <string>

#include "engine/Component.h"

namespace gf {

class LevelRun;
class LevelDetails;
class PanelFader;
class SelectionBar;
class Text;

class GameMenuManager : public Component {
 public:
  GF_FIELDS_BEGIN;
  GF_REQUIRED(Transform*, player) = nullptr;
  GF_REQUIRED(PanelFader*, startScreenFader) = nullptr;
  GF_REQUIRED(PanelFader*, finishScreenFader) = nullptr;
  GF_REQUIRED(GameObject*, finishCanvas) = nullptr;
  GF_REQUIRED(GameObject*, startCanvas) = nullptr;
  GF_REQUIRED(GameObject*, pauseCanvas) = nullptr;
  GF_REQUIRED(LevelRun*, gameManager) = nullptr;
  GF_REQUIRED(Text*, startHighScore) = nullptr;
  GF_REQUIRED(Text*, achievementTimesText) = nullptr;
  GF_REQUIRED(Text*, finishCurrentScore) = nullptr;
  GF_REQUIRED(Text*, finishHighScore) = nullptr;
  GF_REQUIRED(Text*, finishAchievementTimesText) = nullptr;
  GF_REQUIRED(SelectionBar*, startSlider) = nullptr;
  // Optional: the level's name on the start screen, and the medal the run
  // just earned on the finish screen.
  GF_FIELD(Text*, startLevelName) = nullptr;
  GF_FIELD(Text*, finishMedal) = nullptr;
  // Optional: "New best!" on the finish screen when the run was one.
  GF_FIELD(Text*, finishNewBest) = nullptr;
  // Optional: the flying lesson of a newcomer's first run of `lessonLevel`
  // (while its records hold no finish): a line on the start screen and one
  // in view for the first `lessonSeconds` of play.
  GF_FIELD(Text*, startLesson) = nullptr;
  GF_FIELD(Text*, playLesson) = nullptr;
  GF_FIELD(int, lessonLevel) = 1;
  GF_FIELD(float, lessonSeconds) = 8.f;

 private:
  GF_REQUIRED(SelectionBar*, replaySlider) = nullptr;
  GF_REQUIRED(SelectionBar*, goToMenuSlider) = nullptr;
  GF_REQUIRED(SelectionBar*, resumeSlider) = nullptr;
  GF_REQUIRED(SelectionBar*, pauseGoToMenuSlider) = nullptr;
  // The pause screen's restart bar; optional, older scenes have none.
  GF_FIELD(SelectionBar*, pauseRestartSlider) = nullptr;

 public:
  GF_FIELD(bool, replayBarFilled) = false;
  GF_FIELD(bool, GoToMenuBarFilled) = false;
  GF_FIELD(bool, finishBarFilled) = false;

  void UpdateScores(int levelNumber);
  // The finish screen names the medal of the run just recorded (a tier of
  // HighScoreManager::MedalFor), in its colour.
  void ShowRunMedal(int tier);
  void ShowNewBest(bool newBest);
  // The lesson's words for the button the player presses.
  static std::string LessonText();
  void FadeInStartCanvas();
  void FadeOutStartCanvas();
  void FadeInFinishCanvas();
  void FadeOutFinishCanvas();
  void ShowPauseCanvas();
  void HidePauseCanvas();
  // The start screen gone at once, its fade-out cut short: a pause or a
  // restart while it still fades out must not leave it half drawn over the
  // pause screen, nor let the old fade-out hide the next start screen.
  void HideStartCanvasNow();
  void Reset();

  void OnEnable() override;
  void Start() override;
  void Update() override;
  GF_FIELDS_END;

 private:
  void HandleReplayBarFilled();
  void HandleGoToMenuBarFilled();
  void HandleResumeBarFilled();
  void HandlePauseMenuBarFilled();
  void HandlePauseRestartBarFilled();

  LevelDetails* currentLevelDetails = nullptr;
  bool lessonRun_ = false;  // this run is the lesson's: decided as its start screen opens
};

}  // namespace gf
