// The in-level screens: their texts, the finish flags, the pause screen's
// placement and its two bars.
#include <gtest/gtest.h>

#include "EventAccess.h"

#include "engine/Time.h"
#include "engine/prefs/Prefs.h"
#include "game/LevelRig.h"
#include "play/HighScoreManager.h"

namespace gf {
namespace {

using testkit::LevelRig;

// Checks the in-level screens on a LevelRig built anew in each test. Bars are filled through the
// rig and the back button is raised as an event; results are read from label texts, flags, the
// time scale and which canvases are active. The game state and the preferences outlive a rig, so
// the fixture resets both before and after each test, which keeps records and a running level from
// leaking into the next one.
class GameMenuManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Prefs::OpenInMemory();
    GameManager::gameState() = 0;
  }
  void TearDown() override {
    GameManager::gameState() = 0;
    Prefs::OpenInMemory();
  }
};

TEST_F(GameMenuManagerTest, ScreensStartInvisible) {
  LevelRig rig;
  Engine::Frame(1.0 / 90);
  EXPECT_EQ(rig.startCanvas->GetComponent<CanvasGroup>()->alpha, 0.f);
  EXPECT_EQ(rig.finishCanvas->GetComponent<CanvasGroup>()->alpha, 0.f);
}

TEST_F(GameMenuManagerTest, UpdateScoresShowsZeroRecordsAndTheMedalTimesOfTheCurrentLevel) {
  LevelRig rig(3, 30.f, 45.f, 60.f);
  rig.gm->currentLevel = 1;
  rig.menus->UpdateScores(1);
  // Compared as a whole string, so the double spaces and the final line break are part of what is
  // expected.
  const std::string medals = "Achievement Times\nGold: 30.00\nSilver:  45.00\nBronze:  60.00\n";
  EXPECT_EQ(rig.startHighScore->text(), "Current Highscore: 0.00");
  EXPECT_EQ(rig.startMedals->text(), medals);
  EXPECT_EQ(rig.finishCurrent->text(), "Current Time: 0.00");
  EXPECT_EQ(rig.finishBest->text(), "Best Time: 0.00");
  EXPECT_EQ(rig.finishMedals->text(), medals);

  // Levels are numbered from 1 but stored from 0, so level[0] holds the records that
  // UpdateScores(1) shows. The slower run comes second on purpose: the current time becomes 31.25
  // while the best stays 28.50. With the faster run last, both labels would show the same number.
  HighScoreManager::NewHighScore(28.5f, *rig.levels->level[0]);
  HighScoreManager::NewHighScore(31.25f, *rig.levels->level[0]);
  rig.menus->UpdateScores(1);
  EXPECT_EQ(rig.startHighScore->text(), "Current Highscore: 28.50");
  EXPECT_EQ(rig.finishCurrent->text(), "Current Time: 31.25");
  EXPECT_EQ(rig.finishBest->text(), "Best Time: 28.50");

  // The records follow the number passed; the medal times follow currentLevel.
  rig.menus->UpdateScores(2);
  EXPECT_EQ(rig.finishBest->text(), "Best Time: 0.00");
  EXPECT_EQ(rig.finishMedals->text(), medals);
}

TEST_F(GameMenuManagerTest, FinishBarsSetTheirFlagsAndResetClearsThem) {
  struct Case {
    const char* name;
    // A pointer to member lets the table name a bar before the rig exists; `rig.*c.bar` resolves
    // it later.
    SelectionBar* LevelRig::*bar;
    bool replay, menu;
  };
  const Case cases[] = {{"replay", &LevelRig::replayBar, true, false}, {"menu", &LevelRig::finishMenuBar, false, true}};
  LevelRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelRig::Fill(rig.*c.bar);
    EXPECT_EQ(rig.menus->replayBarFilled, c.replay);
    EXPECT_EQ(rig.menus->GoToMenuBarFilled, c.menu);
    // Set by either bar: this flag says that a choice was made, the other two say which.
    EXPECT_TRUE(rig.menus->finishBarFilled);
    rig.menus->Reset();
    // Both cases share one rig, so a replay flag left set would fail the menu case that follows.
    EXPECT_FALSE(rig.menus->replayBarFilled || rig.menus->GoToMenuBarFilled || rig.menus->finishBarFilled);
  }
}

TEST_F(GameMenuManagerTest, BarsAreNotHeardWhileTheManagerIsDisabled) {
  LevelRig rig;
  rig.gmObject->SetActive(false);
  LevelRig::Fill(rig.replayBar);
  EXPECT_FALSE(rig.menus->finishBarFilled);
}

TEST_F(GameMenuManagerTest, PauseScreenSitsTenUnitsAlongWorldZWhereverThePlayerLooks) {
  LevelRig rig;
  rig.player->transform().SetLocalPosition(Vec3(3.f, -2.f, 5.f));
  // Facing backwards tells the two possible placements apart: along world Z the screen lands at 5
  // + 10 = 15, along the player's view it would land at 5 - 10 = -5.
  rig.player->transform().SetLocalRotation(math::Euler(0.f, 180.f, 0.f));
  rig.menus->ShowPauseCanvas();
  EXPECT_TRUE(rig.pauseCanvas->activeSelf());
  const Vec3 p = rig.pauseCanvas->transform().position();
  EXPECT_NEAR(p.x, 3.f, 1e-5f);
  EXPECT_NEAR(p.y, -2.f, 1e-5f);
  EXPECT_NEAR(p.z, 15.f, 1e-5f);
  rig.menus->HidePauseCanvas();
  EXPECT_FALSE(rig.pauseCanvas->activeSelf());
}

// Pauses a level in play the way the player does, through the back button.
void PauseDuringPlay(LevelRig& rig) {
  // State 1 is play. It is set by hand because no level is started here, and a pause is not taken
  // outside play.
  GameManager::gameState() = 1;
  test::Raise(rig.input->OnCancel);
  ASSERT_EQ(Time::timeScale(), 0.f);
  ASSERT_TRUE(rig.pauseCanvas->activeSelf());
}

TEST_F(GameMenuManagerTest, ResumeBarResumesPlay) {
  LevelRig rig;
  PauseDuringPlay(rig);
  LevelRig::Fill(rig.resumeBar);
  EXPECT_EQ(Time::timeScale(), 1.f);
  EXPECT_FALSE(rig.pauseCanvas->activeSelf());
  EXPECT_FALSE(rig.arrows->activeSelf());
}

TEST_F(GameMenuManagerTest, PauseMenuBarRestoresTimeLeavesPlayAndReloadsAfterOneSecond) {
  LevelRig rig;
  std::vector<std::string> loads;
  SceneManager::SetLoader([&](const std::string& name, std::string& error) -> std::unique_ptr<Scene> {
    loads.push_back(name);
    error = "not in this test";
    return nullptr;
  });
  PauseDuringPlay(rig);
  LevelRig::Fill(rig.pauseMenuBar);
  EXPECT_EQ(Time::timeScale(), 1.f);
  EXPECT_EQ(GameManager::gameState(), 0);

  test::Raise(rig.shipTarget->OnDoubleClick);  // outside play: no pause
  EXPECT_EQ(Time::timeScale(), 1.f);

  // 0.9 s and then 0.2 s bracket the one-second delay: nothing is requested by 0.9 s, and exactly
  // one load of the rig's scene by 1.1 s.
  testkit::Advance(0.9);
  EXPECT_TRUE(loads.empty());
  testkit::Advance(0.2);
  EXPECT_EQ(loads, std::vector<std::string>{"rig"});
  // The loader refers to the local `loads`, so it must be removed before that vector goes away.
  SceneManager::SetLoader(nullptr);
}

}  // namespace
}  // namespace gf
