// The player's records: best time, medal tier and last run, straight over
// the preferences store.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/Trace.h"
#include "engine/prefs/Prefs.h"
#include "play/HighScoreManager.h"
#include "play/LevelDetails.h"

namespace gf {
namespace {

// A level's details as a scene gives them (components are not copied, so
// each call fills one of a few kept ones).
const LevelDetails& Level(int number) {
  // Slots are reused by number modulo 16, so Level(7) and Level(23) would return the same object
  // and the later call would change what the earlier reference shows. The number must not be
  // negative, as it would index before the array.
  static LevelDetails kept[16];
  LevelDetails& d = kept[number % 16];
  d.levelNumber = number;
  // The times and tiers expected in kRuns and in the tests below depend on these limits. A time
  // equal to a limit still earns that medal.
  d.goldTimeScore = 30.f;
  d.silverTimeScore = 45.f;
  d.bronzeTimeScore = 60.f;
  return d;
}

class HighScoreManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { Prefs::OpenInMemory(); }
  void TearDown() override {
    // The sink may be a stream local to a test, so it is detached before a later test can write to
    // it.
    Trace::SetSink(nullptr);
    Prefs::OpenInMemory();
  }
};

struct RunCase {
  const char* name;
  bool hasBest;  // whether "highScoreLevel7" is stored at all
  float storedBest;
  // Zero means no tier is stored at all, since the test skips writing it.
  int storedTier;
  float score;
  bool newBest;
  float best;
  // 3 is gold, 2 silver, 1 bronze and 0 no medal.
  int tier;
};

// Best time and tier are judged separately. In StoredZeroCountsAsNoRecord, 90 s becomes the new
// best because the stored 0 is no time to beat, yet tier 2 stays although 90 s earns no medal.
const RunCase kRuns[] = {
    {"FirstFinishIsABestWhateverItsTime", false, 0.f, 0, 70.f, true, 70.f, 0},
    {"FirstGoldFinish", false, 0.f, 0, 25.f, true, 25.f, 3},
    {"TimeEqualToGoldEarnsGold", false, 0.f, 0, 30.f, true, 30.f, 3},
    {"TimeEqualToSilverEarnsSilver", true, 50.f, 1, 45.f, true, 45.f, 2},
    {"StoredZeroCountsAsNoRecord", true, 0.f, 2, 90.f, true, 90.f, 2},
    {"EqualToStoredBestIsNoNewBest", true, 40.f, 2, 40.f, false, 40.f, 2},
    {"FasterRunRaisesTheTier", true, 58.f, 1, 44.f, true, 44.f, 2},
    {"SlowerThanBronzeKeepsTheTier", true, 40.f, 2, 90.f, false, 40.f, 2},
    // A slower replay must not take away a medal the best time still holds.
    {"SlowerBronzeRunKeepsGold", true, 25.f, 3, 55.f, false, 25.f, 3},
    {"SlowerSilverRunKeepsGold", true, 28.f, 3, 44.f, false, 28.f, 3},
};

TEST_F(HighScoreManagerTest, NewHighScoreRecordsEachRun) {
  for (const RunCase& c : kRuns) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole table, so each row needs its own empty store. Otherwise
    // FirstGoldFinish would start with the 70 s best of the row before it.
    Prefs::OpenInMemory();
    // A value no row uses as its score, so the check on the last run proves it was overwritten.
    Prefs::SetFloat("currentScore", 123.f);
    if (c.hasBest) Prefs::SetFloat("highScoreLevel7", c.storedBest);
    if (c.storedTier) Prefs::SetInt("progressLevel7", c.storedTier);

    EXPECT_EQ(HighScoreManager::NewHighScore(c.score, Level(7)), c.newBest);
    EXPECT_FLOAT_EQ(HighScoreManager::GetHighScore(7), c.best);
    EXPECT_EQ(HighScoreManager::GetLevelProgress(7), c.tier);
    EXPECT_FLOAT_EQ(HighScoreManager::GetCurrentScore(), c.score);
    EXPECT_EQ(HighScoreManager::GetHighScore(1), 0.f);  // other levels untouched
    EXPECT_EQ(HighScoreManager::GetLevelProgress(1), 0);
  }
}

TEST_F(HighScoreManagerTest, GoldThenSlowerBronzeKeepsBothRecordsConsistent) {
  const LevelDetails& level = Level(2);
  EXPECT_TRUE(HighScoreManager::NewHighScore(28.f, level));
  EXPECT_FALSE(HighScoreManager::NewHighScore(55.f, level));
  EXPECT_FLOAT_EQ(HighScoreManager::GetHighScore(2), 28.f);
  EXPECT_EQ(HighScoreManager::GetLevelProgress(2), 3);
  EXPECT_FLOAT_EQ(HighScoreManager::GetCurrentScore(), 55.f);
}

TEST_F(HighScoreManagerTest, WritesLastRunThenTierThenBestUnderTheLevelNumber) {
  std::ostringstream trace;
  Trace::SetSink(&trace);
  // 29.5 s on an empty store earns gold and sets a best, so all three keys get written.
  HighScoreManager::NewHighScore(29.5f, Level(12));
  Trace::SetSink(nullptr);
  const std::string t = trace.str();
  const auto current = t.find("\"key\":\"currentScore\"");
  const auto tier = t.find("\"key\":\"progressLevel12\"");
  const auto best = t.find("\"key\":\"highScoreLevel12\"");
  // npos is the largest size_t, so without these checks a missing later key would pass the order
  // comparisons.
  ASSERT_NE(current, std::string::npos) << t;
  ASSERT_NE(tier, std::string::npos) << t;
  ASSERT_NE(best, std::string::npos) << t;
  EXPECT_LT(current, tier);
  EXPECT_LT(tier, best);
}

TEST_F(HighScoreManagerTest, ResetScoresClearsLevelsBelowTheCountAndKeepsTheLastRun) {
  // Both ends of the range 0 to 99, one level inside it, and 100 as the first level
  // ResetScores(100) must leave alone.
  for (int n : {0, 1, 50, 99, 100}) {
    Prefs::SetFloat(HighScoreManager::HighScoreKey(n), 10.f + n);
    HighScoreManager::SetLevelProgress(2, n);
    HighScoreManager::CountAttempt(n);
    HighScoreManager::CountFinish(n);
    Prefs::SetBlob(HighScoreManager::GhostKey(n), "run");
    Prefs::SetBlob(HighScoreManager::RivalGhostKey(n), "friend's run");
  }
  Prefs::SetFloat("currentScore", 42.f);

  // A count of zero or below covers no level.
  HighScoreManager::ResetScores(0);
  HighScoreManager::ResetScores(-3);
  EXPECT_EQ(HighScoreManager::GetLevelProgress(1), 2);  // nothing deleted

  HighScoreManager::ResetScores(100);
  for (int n : {0, 1, 50, 99}) {
    EXPECT_EQ(HighScoreManager::GetHighScore(n), 0.f) << n;
    EXPECT_EQ(HighScoreManager::GetLevelProgress(n), 0) << n;
    EXPECT_FALSE(Prefs::HasKey(HighScoreManager::HighScoreKey(n))) << n;
    // The time trial's counts and ghosts go with them.
    for (const std::string& key : {HighScoreManager::AttemptsKey(n), HighScoreManager::FinishesKey(n),
                                   HighScoreManager::GhostKey(n), HighScoreManager::RivalGhostKey(n)})
      EXPECT_FALSE(Prefs::HasKey(key)) << key;
  }
  EXPECT_FLOAT_EQ(HighScoreManager::GetHighScore(100), 110.f);  // 0..99, not 1..100
  EXPECT_EQ(HighScoreManager::GetAttempts(100), 1);
  EXPECT_EQ(HighScoreManager::GetLevelProgress(100), 2);
  EXPECT_FLOAT_EQ(HighScoreManager::GetCurrentScore(), 42.f);
}

TEST_F(HighScoreManagerTest, SetLevelProgressTakesProgressFirstAndOverwrites) {
  HighScoreManager::SetLevelProgress(3, 4);
  // Unlike NewHighScore, this setter may lower a tier, here from 3 to 1. With the arguments
  // swapped, level 3 would hold 4 and the last check would fail.
  HighScoreManager::SetLevelProgress(1, 4);
  EXPECT_EQ(HighScoreManager::GetLevelProgress(4), 1);
  EXPECT_EQ(HighScoreManager::GetLevelProgress(3), 0);
}

}  // namespace
}  // namespace gf
