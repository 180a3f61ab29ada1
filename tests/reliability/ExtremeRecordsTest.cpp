// Records when the numbers are extreme: a run that lasts hours, and a run
// over in a few frames. Either way the stored time is the run's time (the
// best time, the last time and the medal agree with what the stopwatch
// measured), so the records screen and the level cards show the truth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "InProcessGame.h"
#include "ReliabilityKit.h"
#include "play/GhostRun.h"
#include "play/LevelManager.h"
#include "play/TriggerObject.h"

namespace gf::reliability {
namespace {

// Plays level 1 of the prepared scene: the autopilot starts it, the ship
// then drifts with the touchpad up for `drift` seconds, and the autopilot
// finishes it. Returns the seconds of play the level took.
double PlayLevelOneWithADrift(double drift) {
  Autopilot::instance().Restart();
  for (int i = 0; i < 90 * 60 && GameManager::gameState() != 1; ++i) Frame(true);
  EXPECT_EQ(GameManager::gameState(), 1) << "the autopilot did not start level 1";
  double played = 0;
  HeadsetDevice::SetTouchpad(false);
  for (int64_t i = 0; played < drift; ++i) {
    Frame(false);
    played += Time::deltaTime();
  }
  Autopilot::instance().Restart();
  for (int i = 0; i < 90 * 600 && GameManager::gameState() == 1; ++i) {
    Frame(true);
    played += Time::deltaTime();
  }
  EXPECT_EQ(GameManager::gameState(), 2) << "the autopilot did not finish level 1";
  for (int i = 0; i < 90 * 5 && !Prefs::HasKey("currentScore"); ++i) Frame(true);
  return played;
}

TEST(ExtremeRecords, RunOfHoursIsRecordedAsTheTimeItTook) {
  const double drift = EnvNumber("GF_LONG_RUN_SECONDS", kSanitized ? 3600 : 3 * 3600);
  StartGame(3);
  const double played = PlayLevelOneWithADrift(drift);
  const float last = Prefs::GetFloat("currentScore");
  EXPECT_EQ(Prefs::GetFloat("highScoreLevel1"), last) << "a first finish is the best time";
  EXPECT_EQ(Prefs::GetInt("progressLevel1"), 0) << "hours are slower than bronze: no medal";
  std::printf("[ reliability ] a run of %.2f s was recorded as %.2f s\n", played, last);
  EXPECT_NEAR(last, played, played * 1e-3);
  // Past the ghost's half hour the time is kept and its ghost is let go: an
  // empty ghost says the best time has none, and nothing is held in memory.
  EXPECT_TRUE(Prefs::HasKey("ghostLevel1"));
  EXPECT_EQ(Prefs::GetBlob("ghostLevel1"), "");
  StopGame();
}

TEST(ExtremeRecords, RunOfAFewFramesIsRecordedAndCountsAsABestTime) {
  StartGame(4);
  Autopilot::instance().Restart();
  for (int i = 0; i < 90 * 60 && GameManager::gameState() != 1; ++i) Frame(true);
  ASSERT_EQ(GameManager::gameState(), 1);
  // Every pick-up of the level is brought to the ship: they are all taken
  // in the next physics step.
  GameObject* ship = Scene::FindWithTag("Player");
  ASSERT_NE(ship, nullptr);
  int moved = 0;
  for (const auto& o : SceneManager::current()->objects())
    if (o->activeInHierarchy() && o->GetComponent<TriggerObject>()) {
      o->transform().SetPosition(ship->transform().position());
      ++moved;
    }
  ASSERT_GT(moved, 0);
  int frames = 0;
  for (; frames < 90 && GameManager::gameState() == 1; ++frames) Frame(false);
  ASSERT_EQ(GameManager::gameState(), 2);
  for (int i = 0; i < 90 * 5 && !Prefs::HasKey("currentScore"); ++i) Frame(false);

  const float last = Prefs::GetFloat("currentScore");
  std::printf("[ reliability ] a run of %d frames was recorded as %g s\n", frames, last);
  EXPECT_GT(last, 0.f) << "a stored 0 reads as no record at all";
  EXPECT_LE(last, static_cast<float>(frames * kFrame) + 1e-4f);
  EXPECT_EQ(Prefs::GetFloat("highScoreLevel1"), last);
  EXPECT_EQ(Prefs::GetInt("progressLevel1"), 3);
  GhostRun ghost;  // a flight of a step or two is still a ghost of that time
  std::string why;
  EXPECT_TRUE(GhostRun::Decode(Prefs::GetBlob("ghostLevel1"), ghost, why)) << why;
  EXPECT_EQ(ghost.finishTime, last);
  StopGame();
}

// Every level of the roster, the last one included, keeps its records under
// its own number: level 10 is not level 1 with a 0 after it.
TEST(ExtremeRecords, EachLevelOfTheRosterRecordsUnderItsOwnNumber) {
  StartGame(5);
  GameManager* gm = GameManager::Find();
  ASSERT_NE(gm, nullptr);
  ASSERT_NE(gm->levelManager, nullptr);
  const int levels = static_cast<int>(gm->levelManager->level.size());
  ASSERT_GE(levels, 10);
  for (const int n : {1, levels}) {
    StartGame(5);
    GameManager::Find()->StartLevel(n);
    Autopilot::instance().Restart();
    for (int i = 0; i < 90 * 900 && !Prefs::HasKey("currentScore"); ++i) Frame(true);
    ASSERT_TRUE(Prefs::HasKey("currentScore")) << "level " << n << " was not finished";
    const auto all = Prefs::All();
    const std::string best = "highScoreLevel" + std::to_string(n), medal = "progressLevel" + std::to_string(n);
    const std::string attempts = "attemptsLevel" + std::to_string(n), finishes = "finishesLevel" + std::to_string(n);
    for (const auto& [key, value] : all)
      EXPECT_TRUE(key == "currentScore" || key == best || key == medal || key == attempts || key == finishes)
          << "level " << n << " wrote " << key;
    EXPECT_TRUE(Prefs::HasKey("ghostLevel" + std::to_string(n))) << "level " << n;
    EXPECT_EQ(Prefs::GetFloat(best), Prefs::GetFloat("currentScore"));
  }
  StopGame();
}

}  // namespace
}  // namespace gf::reliability
