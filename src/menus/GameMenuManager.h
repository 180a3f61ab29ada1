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

class GameManager;
class LevelDetails;
class PanelFader;
class SelectionBar;
class Text;

class GameMenuManager : public Component {
 public:
  Transform* player = nullptr;
  PanelFader* startScreenFader = nullptr;
  PanelFader* finishScreenFader = nullptr;
  GameObject* finishCanvas = nullptr;
  GameObject* startCanvas = nullptr;
  GameObject* pauseCanvas = nullptr;
  GameManager* gameManager = nullptr;
  Text* startHighScore = nullptr;
  Text* achievementTimesText = nullptr;
  Text* finishCurrentScore = nullptr;
  Text* finishHighScore = nullptr;
  Text* finishAchievementTimesText = nullptr;
  SelectionBar* startSlider = nullptr;
  // Optional: the level's name on the start screen, and the medal the run
  // just earned on the finish screen.
  Text* startLevelName = nullptr;
  Text* finishMedal = nullptr;
  // Optional: "New best!" on the finish screen when the run was one.
  Text* finishNewBest = nullptr;
  // Optional: the flying lesson of a newcomer's first run of `lessonLevel`
  // (while its records hold no finish): a line on the start screen and one
  // in view for the first `lessonSeconds` of play.
  Text* startLesson = nullptr;
  Text* playLesson = nullptr;
  int lessonLevel = 1;
  float lessonSeconds = 8.f;

 private:
  SelectionBar* replaySlider = nullptr;
  SelectionBar* goToMenuSlider = nullptr;
  SelectionBar* resumeSlider = nullptr;
  SelectionBar* pauseGoToMenuSlider = nullptr;
  // The pause screen's restart bar; optional, older scenes have none.
  SelectionBar* pauseRestartSlider = nullptr;

 public:
  bool replayBarFilled = false;
  bool GoToMenuBarFilled = false;
  bool finishBarFilled = false;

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

  template <class V>
  void Fields(V& v) {
    v("player", player, kRequired);
    v("startScreenFader", startScreenFader, kRequired);
    v("finishScreenFader", finishScreenFader, kRequired);
    v("finishCanvas", finishCanvas, kRequired);
    v("startCanvas", startCanvas, kRequired);
    v("pauseCanvas", pauseCanvas, kRequired);
    v("gameManager", gameManager, kRequired);
    v("startHighScore", startHighScore, kRequired);
    v("achievementTimesText", achievementTimesText, kRequired);
    v("finishCurrentScore", finishCurrentScore, kRequired);
    v("finishHighScore", finishHighScore, kRequired);
    v("finishAchievementTimesText", finishAchievementTimesText, kRequired);
    v("startSlider", startSlider, kRequired);
    v("startLevelName", startLevelName);
    v("finishMedal", finishMedal);
    v("finishNewBest", finishNewBest);
    v("startLesson", startLesson);
    v("playLesson", playLesson);
    v("lessonLevel", lessonLevel);
    v("lessonSeconds", lessonSeconds);
    v("replaySlider", replaySlider, kRequired);
    v("goToMenuSlider", goToMenuSlider, kRequired);
    v("resumeSlider", resumeSlider, kRequired);
    v("pauseGoToMenuSlider", pauseGoToMenuSlider, kRequired);
    v("pauseRestartSlider", pauseRestartSlider);
    v("replayBarFilled", replayBarFilled);
    v("GoToMenuBarFilled", GoToMenuBarFilled);
    v("finishBarFilled", finishBarFilled);
  }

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
